// The shared frame buffer: newest frame wins, each frame presented once, the 133 ms wait and
// the early wake-up, the shared-memory object, and a real presentation into a window.
#include <sys/mman.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "shared_framebuffer/shared_framebuffer.h"
#include "vemtic_test/stepping_clock.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/frame_pattern.h"
#include "wayland_test/test_compositor.h"
#include "wayland_window/wayland_window.h"

namespace {

using std::chrono::milliseconds;
using VemticApp::SharedFramebuffer;
using Wait = vemtic::test::SteppingClock::Wait;
using Waits = std::vector<Wait>;

// With four-byte pixels a test frame is 8 x 4 x 4 = 128 bytes, small enough to compare whole.
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 4;

// Every pixel has the same value, so comparing whole vectors tells which frame was shown, and a
// mixture of two frames equals neither.
std::vector<uint32_t> Frame(uint32_t value) { return std::vector<uint32_t>(kWidth * kHeight, value); }

// Records what the buffer presents.
struct Screen {
  // Guards shown: the presenter may run on another thread than the one that calls Count().
  std::mutex lock;
  std::vector<std::vector<uint32_t>> shown;
  milliseconds draw_time{0};
  // Raised before the draw sleep, while shown grows only after it. Between the two a test knows
  // that a presentation is under way but not finished.
  std::atomic<int> started{0};  // presentations begun
  // The returned function keeps a pointer to this Screen, which must outlive the buffer. In the
  // fixture it does, as screen_ is a member and the buffers are locals of the test bodies.
  SharedFramebuffer::Presenter Presenter() {
    return [this](const uint32_t* pixels, uint32_t w, uint32_t h) {
      started.fetch_add(1);
      // Sleeps before the pixels are read, so a put that overwrote them during the draw would show
      // up in the recorded frame.
      std::this_thread::sleep_for(draw_time);
      std::lock_guard<std::mutex> g(lock);
      // Copies the pixels, so what was recorded stays as it was when a later put reuses the
      // memory.
      shown.emplace_back(pixels, pixels + static_cast<size_t>(w) * h);
    };
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return shown.size();
  }
};

class SharedFramebufferTest : public testing::Test {
 protected:
  // Declared first, so it is set up before any test body builds a buffer and asks for the object's
  // name.
  vemtic::test::TempRoot root_;  // a private object name
  Screen screen_;
};

TEST_F(SharedFramebufferTest, OnlyTheNewerOfTwoFramesIsPresentedAndOnlyOnce) {
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  ASSERT_TRUE(fb.Usable());
  const auto first = Frame(0x11111111), second = Frame(0x22222222);
  EXPECT_TRUE(fb.PutFrame(first.data(), kWidth, kHeight));
  // Accepted although the first frame was never shown: a waiting frame is replaced, not queued,
  // and the put does not block on it.
  EXPECT_TRUE(fb.PutFrame(second.data(), kWidth, kHeight));
  EXPECT_TRUE(fb.PresentFrame(true));
  ASSERT_EQ(screen_.Count(), 1u);
  EXPECT_EQ(screen_.shown[0], second);
  // Right after a presentation, without a new frame: nothing.
  EXPECT_FALSE(fb.PresentFrame(true));
  EXPECT_EQ(screen_.Count(), 1u);
}

TEST_F(SharedFramebufferTest, WithoutAFrameThePassWaits133MsAndPresentsNothing) {
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  vemtic::test::SteppingClock clock;
  // Declared after the clock it refers to, so it is destroyed before it.
  vemtic::ScopedClock use(clock);
  EXPECT_FALSE(fb.PresentFrame(true));
  // One wait, asked for 133 ms and run to its end; the flag is true when a frame cuts the wait
  // short, as in the next test.
  EXPECT_EQ(clock.Waits(), (Waits{{133, false}}));
  EXPECT_EQ(screen_.Count(), 0u);
}

TEST_F(SharedFramebufferTest, FrameThatArrivesDuringTheWaitEndsItAtOnce) {
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  const auto frame = Frame(0x33333333);
  std::thread renderer([&] {
    // The delay lets the main thread reach its wait first; a frame that is already there would not
    // test the wake-up.
    std::this_thread::sleep_for(milliseconds(20));
    fb.PutFrame(frame.data(), kWidth, kHeight);
  });
  vemtic::test::SteppingClock clock;
  clock.AwaitEvents(true);
  vemtic::ScopedClock use(clock);
  EXPECT_TRUE(fb.PresentFrame(true));
  EXPECT_EQ(clock.Waits(), (Waits{{133, true}}));
  // Joined ahead of the ASSERT, which may leave the test early: destroying a thread that is still
  // joinable ends the program.
  renderer.join();
  ASSERT_EQ(screen_.Count(), 1u);
  EXPECT_EQ(screen_.shown[0], frame);
}

TEST_F(SharedFramebufferTest, PresentFalseLeavesTheFrameForTheNextPass) {
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  const auto frame = Frame(0x44444444);
  fb.PutFrame(frame.data(), kWidth, kHeight);
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock use(clock);
  // Returns false although a frame is waiting, and does not wait either; the pass below shows that
  // the frame was kept.
  EXPECT_FALSE(fb.PresentFrame(false));
  EXPECT_EQ(clock.Waits(), Waits{});
  EXPECT_EQ(screen_.Count(), 0u);
  EXPECT_TRUE(fb.PresentFrame(true));
  ASSERT_EQ(screen_.Count(), 1u);
  EXPECT_EQ(screen_.shown[0], frame);
}

TEST_F(SharedFramebufferTest, PutDuringAPresentationWaitsForTheSwap) {
  // Set before the presenter thread exists, so that thread reads it without a lock.
  screen_.draw_time = milliseconds(60);
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  const auto first = Frame(0x55555555), second = Frame(0x66666666);
  fb.PutFrame(first.data(), kWidth, kHeight);
  std::atomic<bool> put_done{false};
  size_t shown_when_put_returned = 0;
  std::thread presenter([&] { fb.PresentFrame(true); });
  // Wait until the presentation is under way (a loaded machine may start the thread late).
  while (screen_.started.load() == 0) std::this_thread::sleep_for(milliseconds(1));
  // Issued while the presenter sleeps in its 60 ms draw. A put that did not block would return
  // with nothing recorded yet, and the count below would be 0.
  fb.PutFrame(second.data(), kWidth, kHeight);
  shown_when_put_returned = screen_.Count();
  put_done = true;
  presenter.join();
  EXPECT_EQ(shown_when_put_returned, 1u);  // the put could only copy after the swap
  // The first frame was presented intact; the second waits for the next pass.
  EXPECT_EQ(screen_.shown[0], first);
  // The blocked put was delayed, not dropped: its frame is pending once the first presentation is
  // over.
  EXPECT_TRUE(fb.PresentFrame(true));
  EXPECT_EQ(screen_.shown[1], second);
}

TEST_F(SharedFramebufferTest, FrameOfAnotherSizeIsRefused) {
  vemtic::log::Capture log;
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  // Four pixels do fill a 2x2 frame, so the refusal comes from the size differing from the
  // buffer's 8x4.
  const std::vector<uint32_t> small(4, 0x77777777);
  EXPECT_FALSE(fb.PutFrame(small.data(), 2, 2));
  EXPECT_FALSE(fb.PutFrame(nullptr, kWidth, kHeight));
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::warning, "frame of 2x2 refused"));
  // Neither refused put may leave a frame pending.
  EXPECT_FALSE(fb.PresentFrame(true));
  EXPECT_EQ(screen_.Count(), 0u);
}

TEST_F(SharedFramebufferTest, SharedMemoryIsPrivateSizedZeroedAndRemoved) {
  const std::string name = SharedFramebuffer::ObjectName();
  EXPECT_EQ(name, vemtic::settings::QueueName("/sharedfb"));
  EXPECT_NE(name, "/sharedfb");  // the test's private prefix
  // Linux shows POSIX shared memory objects as files here; the name brings its own leading slash.
  const std::string file = "/dev/shm" + name;
  {
    SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kWidth * kHeight * 4));
    // The mask drops the file type bits, leaving read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(vemtic::test::ReadFile(file), std::string(kWidth * kHeight * 4, '\0'));
    const auto frame = Frame(0x01020304);
    fb.PutFrame(frame.data(), kWidth, kHeight);
    // The pixel 0x01020304 lies in memory lowest byte first, as 04 03 02 01. It is in the object
    // right after the put, before any presentation.
    EXPECT_EQ(vemtic::test::ReadFile(file).substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  }
  // Leaving the block destroyed the buffer, and its destructor has to remove the object's name.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SharedFramebufferTest, UnusableSharedMemoryPresentsNothingButStillPacesThePass) {
  vemtic::log::Capture log;
  // Must come before the buffer is built, since its constructor opens the object under this
  // prefix.
  vemtic::settings::SetQueuePrefix("no/such/dir/");  // a name shm_open refuses
  SharedFramebuffer fb(kWidth, kHeight, screen_.Presenter());
  EXPECT_FALSE(fb.Usable());
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "shm_open failed"));
  const auto frame = Frame(1);
  EXPECT_FALSE(fb.PutFrame(frame.data(), kWidth, kHeight));
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock use(clock);
  EXPECT_FALSE(fb.PresentFrame(true));
  // The full wait is kept even without memory, so a loop that calls PresentFrame does not spin.
  EXPECT_EQ(clock.Waits(), (Waits{{133, false}}));
  EXPECT_EQ(screen_.Count(), 0u);
}

TEST_F(SharedFramebufferTest, PresentsIntoTheWindow) {
  vemtic::test::TestCompositor compositor;
  // Unequal sides, so that swapped width and height would be noticed.
  constexpr uint32_t w = 40, h = 30;
  wayland_objects window{};
  ASSERT_TRUE(wl_init(window));
  ASSERT_TRUE(wl_get_window_handle(window, w, h));
  ASSERT_TRUE(wl_bind_context(window));
  ASSERT_TRUE(wl_opengl_init(&window));
  {
    SharedFramebuffer fb(w, h, &window);
    const auto frame = vemtic::test::QuadrantFrame(w, h);
    // The put comes from another thread, but the presentation below stays on this one, where the
    // window's context was bound.
    std::thread renderer([&] { fb.PutFrame(frame.data(), w, h); });
    renderer.join();
    // Taken before presenting, so commits made during the window's setup cannot satisfy the wait
    // below.
    const int commits = compositor.Commits();
    EXPECT_TRUE(fb.PresentFrame(true));
    ASSERT_TRUE(vemtic::test::TestCompositor::WaitUntil([&] { return compositor.Commits() > commits; }, 3000));
    int shown_w = 0, shown_h = 0;
    auto shown = compositor.LastFrame(&shown_w, &shown_h);
    EXPECT_EQ(shown_w, static_cast<int>(w));
    EXPECT_EQ(shown_h, static_cast<int>(h));
    EXPECT_EQ(vemtic::test::Opaque(shown), vemtic::test::Opaque(frame));
  }
  // The buffer holds a pointer to the window, so its block ends before the teardown, which undoes
  // the setup in reverse.
  opengl_cleanup(&window);
  wl_destroy_window(window);
  wl_terminate(window);
}

}  // namespace
