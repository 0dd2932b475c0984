// The monitor image record: the download file store's record in the terminals' 300-byte
// layout, and the image's parts reaching the character terminals through the provider.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphic/graph_font.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/tek_codec.h"
#include "vemtic_source/tekterm.h"

namespace terminal_test {
namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// One Intel HEX record.
std::string Record(uint32_t address, int type, const std::vector<uint8_t>& data) {
  char text[16];
  std::string line = ":";
  uint32_t sum = static_cast<uint32_t>(data.size()) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF, type);
  line += text;
  for (uint8_t b : data) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
    sum += b;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + text + "\r\n";
}

// Bytes at an image address as HEX text (segment record first).
std::string At(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::string text = Record(0, 2, {static_cast<uint8_t>(address >> 12), static_cast<uint8_t>(address >> 4)});
  for (size_t off = 0; off < bytes.size(); off += 16) {
    const size_t n = std::min<size_t>(16, bytes.size() - off);
    text += Record((address & 0xF) + static_cast<uint32_t>(off), 0,
                   std::vector<uint8_t>(bytes.begin() + off, bytes.begin() + off + n));
  }
  return text;
}

std::vector<uint8_t> Header(char letter, const char* name, uint32_t value24) {
  std::vector<uint8_t> h(16, 0);
  h[0] = static_cast<uint8_t>(letter);
  for (int k = 0; k < 8 && name[k]; ++k) h[2 + k] = static_cast<uint8_t>(name[k]);
  h[12] = static_cast<uint8_t>(value24 >> 16), h[13] = static_cast<uint8_t>(value24 >> 8);
  h[14] = static_cast<uint8_t>(value24);
  return h;
}

void Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct ImageTest : ::testing::Test {
  ImageTest() {
    dir = s.root.path() + "/prj";
    EXPECT_EQ(ffs_mkdir_path(dir.c_str()), 0u);
  }
  ~ImageTest() override { monitor_image_release(&record); }
  // A terminal controller whose character terminals get the parts of the kept images.
  std::unique_ptr<TermCtrl> Controller(const MonitorImageRecord* image, std::ostream* out) {
    TermCtrlTerminalFactory terminals;
    terminals.image_parts = monitor_image_parts;
    return std::make_unique<TermCtrl>(nullptr, out, nullptr, nullptr, nullptr, image, s.container.get(), terminals);
  }
  Screen s;
  std::string dir;
  MonitorImageRecord record{};
};

TEST_F(ImageTest, PartsOfTheProjectImageReachTheTerminals) {
  // A national table for designator "A" (0x23 shown as 0x9C), the fall-back init part with
  // its 24-bit value, and a pictures part.
  std::vector<uint8_t> national = Header('T', "NATI", 0);
  std::vector<uint8_t> entry(42, 0);
  entry[0] = 'A';
  entry[1] = 0;
  entry[2] = 0x9C, entry[3] = 0x23;
  national.insert(national.end(), entry.begin(), entry.end());
  Write(dir + "/nati.hex", At(0x13560, national));
  Write(dir + "/init.s", At(0x13800, Header('I', "INIT", 0x000123)));
  Write(dir + "/pikt.s", At(0x20000, Header('P', "PIKT", 0x000456)));
  ASSERT_EQ(monitor_image_init(s.container.get(), dir, &record), 0u);

  const MonitorImageLayout layout = monitor_image_layout(record);
  EXPECT_EQ(layout.national.type, 'T');
  EXPECT_EQ(layout.national.data, 0x13570);
  EXPECT_EQ(layout.init.type, 'I');
  EXPECT_EQ(layout.init.value24, 0x123u);
  EXPECT_STREQ(layout.init.name, "INIT");
  EXPECT_EQ(layout.pictures.data, 0x20010);
  EXPECT_EQ(layout.fonts[0].type, 0xFF);
  EXPECT_EQ(layout.keys.data, -1);
  // The fields come back unchanged.
  const RomImageRecord back = monitor_image_unpack(record);
  EXPECT_EQ(back.init.value24, 0x123u);
  EXPECT_EQ(back.national.data, 0x13570);
  EXPECT_FALSE(back.pictures_trailer.valid);

  std::ostringstream out;
  const auto ctrl = Controller(&record, &out);
  auto& ansi = static_cast<ansiterm&>(*ctrl->current());
  int32_t table[256];
  int32_t flag = 7;
  ansi.national_table('A', table, &flag);
  EXPECT_EQ(table[0x23], 0x9C);
  EXPECT_EQ(flag, 0);
  ansi.national_table('B', table, &flag);
  EXPECT_EQ(table[0x23], 0x23);

  // The Tektronix terminal tells the init part's value in its reports 3 and 11.
  tekterm tek(nullptr, &out, &record, nullptr, s.container.get());
  for (char b : std::string("\x1bIQ3\x1bIQ;")) tek.put_char(static_cast<uint8_t>(b));
  EXPECT_EQ(out.str(), tek_encode_int(0x123) + tek_encode_int(0) + "\r" + tek_encode_int(0x123) +
                           tek_encode_int(0) + "\r");

  // A record the store never built offers no parts.
  MonitorImageRecord other{};
  const auto bare_ctrl = Controller(&other, &out);
  auto& bare = static_cast<ansiterm&>(*bare_ctrl->current());
  bare.national_table('A', table, &flag);
  EXPECT_EQ(table[0x23], 0x23);
}

TEST_F(ImageTest, KeyTablesAndFontsOfTheImageAreInstalled) {
  // The key-table part: table k, position i holds k * 36 + i + 1.
  std::vector<uint8_t> keys = Header('X', "TAST", 0);
  for (int i = 0; i < 144; ++i) keys.push_back(static_cast<uint8_t>(i + 1));
  Write(dir + "/keys.s", At(0x134C0, keys));
  // A fonts part in its fall-back place: the first font's header and two glyphs.
  std::vector<uint8_t> font = Header('Z', "TFONT1", 0);
  font.resize(16 + 2 * 20, 0xAA);
  Write(dir + "/font.h86", At(0x10000, font));
  for (int k = 0; k < 4; ++k) keyboard_table_set(k, nullptr);
  ASSERT_EQ(monitor_image_init(s.container.get(), dir, &record), 0u);
  const auto table = keyboard_table_get(0);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[60], 2) << "key code 60 is position 1";
  ASSERT_TRUE(keyboard_table_get(3));
  EXPECT_EQ((*keyboard_table_get(3))[16], 3 * 36 + 36);
  // The first font joined the legacy font list under its own name, with every code.
  graph_font_t* loaded = nullptr;
  ASSERT_EQ(graph_font_load("TFONT1", 1, nullptr, 0, 0, &loaded), 0u);
  EXPECT_EQ(loaded->first, 0);
  EXPECT_EQ(loaded->last, 0xFF);
  EXPECT_EQ(monitor_image_layout(record).fonts[0].type, 'Z');
  for (int k = 0; k < 4; ++k) keyboard_table_set(k, nullptr);
}

TEST_F(ImageTest, BrokenHexLeavesEveryPartAbsent) {
  Write(dir + "/nati.hex", At(0x13560, Header('T', "NATI", 0)));
  Write(dir + "/zz.s", ":0400000501020304EE\r\n");
  EXPECT_EQ(monitor_image_init(s.container.get(), dir, &record), kRomHexBadType);
  const MonitorImageLayout layout = monitor_image_layout(record);
  EXPECT_EQ(layout.national.type, 0xFF);
  EXPECT_EQ(layout.national.data, -1);
  std::ostringstream out;
  const auto ctrl = Controller(&record, &out);
  auto& ansi = static_cast<ansiterm&>(*ctrl->current());
  int32_t table[256];
  ansi.national_table('A', table, nullptr);
  EXPECT_EQ(table[0x23], 0x23);
}

}  // namespace
}  // namespace terminal_test
