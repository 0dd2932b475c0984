// The screen dump on the real legacy engine: dump files in a temporary root, decoded with
// python3-pil.
#include "vemtic_source/screendump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "display_source/GraphicController.h"
#include "display_std_lib/command_runner.h"
#include "filestore_test/store_fixture.h"
#include "graphic/graph_screen.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_source/ffs.h"

using terminal_test::Screen;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

namespace {

// Runs at static initialisation, before the tests start. GoogleTest takes ownership of the
// environment, so the pointer is never deleted here.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);
// 1078 bytes more than the 640 * 480 = 307200 pixels. The size is the same for every capture in
// these tests, although the image is run-length coded.
constexpr uint32_t kDumpBytes = 308278;

// FakeSettings is a plain function without state of its own, so its answer lives at file scope.
// Set both variables before constructing a screendump.
std::vector<uint8_t> g_settings;
errorcode_t g_settings_rc = 0;
// On an error code neither data nor length is touched. Otherwise length tells how many bytes were
// copied, so a vector of two bytes plays a record that is too short.
errorcode_t FakeSettings(RuntimeContainer*, uint8_t* data, uint16_t max_len, uint16_t* length) {
  if (g_settings_rc != 0) return g_settings_rc;
  size_t n = std::min<size_t>(g_settings.size(), max_len);
  std::copy(g_settings.begin(), g_settings.begin() + n, data);
  *length = static_cast<uint16_t>(n);
  return 0;
}

class ScreendumpTest : public ::testing::Test {
 protected:
  // The settings are globals and outlive a test, so they are put back here. With {1, 0, 0} the
  // constructor writes the file itself.
  void SetUp() override {
    dir_ = UseStoreBelow(screen_.root.path());
    g_settings = {1, 0, 0};
    g_settings_rc = 0;
  }
  // Runs before the members are destroyed, so the directory is reset while the temporary root
  // still exists.
  void TearDown() override {
    (void)ffs_set_download_dir("");  // an empty directory is always taken
  }
  // On a POSIX file system the backslash is an ordinary character of the file name, not a
  // separator.
  std::string DumpName(int n) { return dir_ + ".\\Screendump_" + std::to_string(n) + ".bmp"; }
  // Gives the engine's own pixels, not a copy: writes through the pointer change the visible page.
  // The result stays null if the engine sets no pointer.
  uint8_t* ShowPage() {
    uint8_t* pixels = nullptr;
    graph_get_show_page(&pixels, screen_.screen());
    return pixels;
  }

  Screen screen_;
  std::string dir_;
};

TEST_F(ScreendumpTest, FileDecodesToTheVisiblePage) {
  uint8_t* page = ShowPage();
  ASSERT_NE(page, nullptr);
  for (uint32_t y = 0; y < 480; ++y) {
    // Runs of eight equal pixels give the coder something to pack, while the row term makes a
    // flipped or shifted image differ. The largest value is 639 / 8 + 479 / 3 = 79 + 159 = 238, so
    // nothing wraps.
    for (uint32_t x = 0; x < 640; ++x) page[y * 640 + x] = static_cast<uint8_t>((x / 8 + y / 3) % 256);
  }
  // Copied before the dump exists, because its destructor erases the page.
  const std::string expected(reinterpret_cast<const char*>(page), 640 * 480);
  {
    // The constructor does the whole job here: the request and the final position are already set
    // before any update().
    screendump dump(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings);
    EXPECT_EQ(dump.get_request(), kTermRequestPrevious);
    EXPECT_EQ(dump.send_position(), kDumpBytes);
  }
  const std::string first = DumpName(1);
  EXPECT_EQ(ReadFile(first).size(), kDumpBytes);
  const std::string indices = screen_.root.path() + "/indices.raw";
  // A failed Python assert gives a non-zero exit, which makes r.ok() false and prints the tuple of
  // the assert. For mode P, tobytes() returns one palette index per pixel from the top row down,
  // the same layout as the page.
  auto r = vemtic::Commands().Run(
      {"/usr/bin/python3", "-c",
       "import sys\n"
       "from PIL import Image\n"
       "im = Image.open(sys.argv[1])\n"
       "assert im.format == 'BMP' and im.mode == 'P' and im.size == (640, 480), (im.format, im.mode, im.size)\n"
       "assert im.info.get('compression') == 1, im.info\n"
       "assert len(im.getpalette()) == 768\n"
       "open(sys.argv[2], 'wb').write(im.tobytes())\n",
       first, indices},
      std::chrono::milliseconds(20000));
  ASSERT_TRUE(r.ok()) << r.output;
  // The destructor erased the pages; the file keeps what was visible.
  EXPECT_TRUE(ReadFile(indices) == expected);
  // Number 1 is taken by now, so the next free number is used and the first file is not
  // overwritten.
  screendump second(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings);
  EXPECT_EQ(ReadFile(DumpName(2)).size(), kDumpBytes);
}

TEST_F(ScreendumpTest, InvalidSettingsWriteNothing) {
  // The first case has good bytes but a failing call, the second a successful call with two bytes
  // instead of three. Both must end the terminal with an empty capture.
  struct Case {
    std::vector<uint8_t> settings;
    errorcode_t rc;
  } cases[] = {{{1, 0, 0}, 0x4D000015}, {{1, 0}, 0}};
  for (const Case& c : cases) {
    g_settings = c.settings;
    g_settings_rc = c.rc;
    screendump dump(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings);
    EXPECT_EQ(dump.get_request(), kTermRequestPrevious);
    EXPECT_EQ(dump.capture_size(), 0u);
  }
  EXPECT_FALSE(std::ifstream(DumpName(1)).good());
}

// The checks on 100 and 101 hold only if kScreendumpMaxFiles is 100: the last allowed file stays
// untouched and no further name is tried.
TEST_F(ScreendumpTest, AllNamesTaken) {
  for (int n = 1; n <= kScreendumpMaxFiles; ++n) WriteFile(DumpName(n), "old");
  ASSERT_TRUE(screen_.messages->open());
  // Takes out records left by earlier steps, so the single record expected below belongs to the
  // dump.
  screen_.messages->Records();
  screendump dump(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings);
  EXPECT_EQ(dump.get_request(), kTermRequestPrevious);
  // With no file to write, the capture still counts as sent to its end, so nothing remains to be
  // sent.
  EXPECT_EQ(dump.send_position(), dump.capture_size());
  EXPECT_EQ(ReadFile(DumpName(1)), "old");
  EXPECT_EQ(ReadFile(DumpName(100)), "old");
  EXPECT_FALSE(std::ifstream(DumpName(101)).good());
  const auto records = screen_.messages->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, kScreendumpNoFreeName);
}

// An engine larger than the display: the image is cut at the end of the buffer sized for
// 640 x 480, and the file holds exactly that buffer.
TEST(ScreendumpLarge, CaptureStaysInItsBuffer) {
  // This test does not use the fixture, so it sets the directory and the settings itself and
  // resets the directory at its end.
  Screen large(800, 600);
  const std::string dir = UseStoreBelow(large.root.path());
  g_settings = {1, 0, 0};
  g_settings_rc = 0;
  // Neighbours always differ: the run-length code is longer than the pixels themselves.
  uint8_t* page = nullptr;
  graph_get_show_page(&page, large.screen());
  ASSERT_NE(page, nullptr);
  // The step of 7 modulo 251 can never give the same value twice in a row, even at the wrap: pixel
  // 35 is 245 and pixel 36 is 252 % 251 = 1.
  for (uint32_t i = 0; i < 800 * 600; ++i) page[i] = static_cast<uint8_t>(i * 7 % 251);
  {
    screendump dump(nullptr, nullptr, nullptr, nullptr, large.container.get(), FakeSettings);
    EXPECT_EQ(dump.capture_size(), kDumpBytes);
    EXPECT_NE(dump.capture()[kDumpBytes - 1], 0) << "the image fills the buffer to its end";
    EXPECT_EQ(dump.capture()[0], 'B');
  }
  EXPECT_EQ(ReadFile(dir + ".\\Screendump_1.bmp").size(), kDumpBytes);
  (void)ffs_set_download_dir("");  // an empty directory is always taken
}

// A first settings byte of 0 keeps the capture in memory and writes no file; update() then sends
// it.
TEST_F(ScreendumpTest, WaitingCaptureIsSentByUpdate) {
  g_settings = {0, 0, 0};
  screendump dump(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings);
  EXPECT_FALSE(std::ifstream(DumpName(1)).good());
  EXPECT_EQ(dump.capture_size(), kDumpBytes);
  EXPECT_EQ(dump.capture()[0], 'B');
  EXPECT_EQ(dump.capture()[1], 'M');
  // Without an output stream the terminal is finished at once.
  dump.clear_request();
  dump.update();
  EXPECT_EQ(dump.get_request(), kTermRequestFinished);

  std::istringstream in;
  std::ostringstream out;
  screendump sending(&in, &out, nullptr, nullptr, screen_.container.get(), FakeSettings);
  sending.clear_request();
  // Each update() sends one byte, so three calls give B, M and the third byte of the capture.
  for (int i = 0; i < 3; ++i) sending.update();
  EXPECT_EQ(out.str(), std::string("BM") + static_cast<char>(sending.capture()[2]));
  EXPECT_EQ(sending.get_request(), 0u);
  // A byte arriving in the middle of sending ends the dump and asks for the previous terminal.
  sending.put_char('x');
  EXPECT_EQ(sending.get_request(), kTermRequestPrevious);
}

// The progress bar shows on the visible page in both colour modes.
TEST_F(ScreendumpTest, ProgressBarIsVisible) {
  for (uint32_t palette256 : {1u, 0u}) {
    if (auto* g = vemtic::display::GraphicController::Of(*screen_.container)) g->SetPaletteMode(palette256);
    g_settings = {0, 0, 0};
    std::istringstream in;
    std::ostringstream out;
    screendump sending(&in, &out, nullptr, nullptr, screen_.container.get(), FakeSettings);
    sending.clear_request();
    uint8_t* page = ShowPage();
    ASSERT_NE(page, nullptr);
    // Filled after construction, so that only what update() draws differs from 0x04.
    std::memset(page, 0x04, 640 * 480);
    // 2 % of the capture: the bar is drawn at each 500th byte.
    for (uint32_t i = 0; i < kDumpBytes / 50 + 1; ++i) sending.update();
    const size_t changed = 640 * 480 - static_cast<size_t>(std::count(page, page + 640 * 480, 0x04));
    EXPECT_GT(changed, 0u) << "palette256 " << palette256;
  }
}

TEST_F(ScreendumpTest, DestructorErasesThePages) {
  g_settings = {0, 0, 0};
  // Marks one pixel on each of the five pages, at x 360, y 1. The check below asks only that the
  // mark is gone, not which colour replaced it.
  for (uint32_t n = 0; n < 5; ++n) screen_.page(n)[1000] = 77;
  { screendump dump(nullptr, nullptr, nullptr, nullptr, screen_.container.get(), FakeSettings); }
  for (uint32_t n = 0; n < 5; ++n) EXPECT_NE(screen_.page(n)[1000], 77) << "page " << n;
}

}  // namespace
