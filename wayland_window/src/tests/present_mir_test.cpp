// Presentation on a real compositor: Mir's kiosk shell, headless on a virtual X server.
// One compositor serves the whole program (it takes seconds to stop).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/frame_pattern.h"
#include "wayland_test/mir_session.h"
#include "wayland_window/wayland_window.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

constexpr int kWidth = 1024;  // the compositor's output
constexpr int kHeight = 768;

// The compositor's output as frame pixels (rows top first), from a grim screenshot.
std::vector<uint32_t> ScreenPixels(const vemtic::test::MirSession& mir, const vemtic::test::TempDir& dir) {
  const std::string png = dir / "screen.png", raw = dir / "screen.rgba";
  if (!mir.Screenshot(png)) return {};
  vemtic::ProcessCommandRunner runner;
  if (!runner.Run({"convert", png, "-depth", "8", "rgba:" + raw}, std::chrono::milliseconds(20000)).ok()) return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = vemtic::test::Bgra(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]);
  }
  return out;
}

size_t Mismatches(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(PresentOnMir, FramesShowFullScreenAsPut) {
  vemtic::test::MirSession mir;
  ASSERT_TRUE(mir.ok()) << mir.error();
  vemtic::test::TempDir dir;
  Capture log;

  wayland_objects w{};
  ASSERT_TRUE(wl_init(w));
  EXPECT_NE(w.shell, nullptr);
  EXPECT_NE(w.seat, nullptr);
  ASSERT_TRUE(wl_get_window_handle(w, kWidth, kHeight));
  ASSERT_TRUE(wl_bind_context(w));
  ASSERT_TRUE(wl_opengl_init(&w));

  // What GL drew is exactly the frame; what the compositor shows is the same picture.
  const auto frame = vemtic::test::QuadrantFrame(kWidth, kHeight);
  opengl_draw_texture(&w, frame.data(), kWidth, kHeight);
  EXPECT_EQ(Mismatches(vemtic::test::ReadBack(kWidth, kHeight), frame), 0u);
  ASSERT_TRUE(wl_swap_buffer(w));
  wl_display_roundtrip(w.display);
  std::vector<uint32_t> screen;
  for (int attempt = 0; attempt < 5; ++attempt) {  // the compositor shows it on its next repaint
    screen = ScreenPixels(mir, dir);
    if (Mismatches(screen, frame) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Mismatches(screen, frame), 0u);

  // Hidden, the picture leaves the screen; shown again, a new frame appears.
  wl_hide(w);
  wl_show(w);
  EXPECT_NE(w.egl_context, nullptr);
  opengl_cleanup(&w);  // the old context's objects are gone with it
  ASSERT_TRUE(wl_opengl_init(&w));
  std::vector<uint32_t> second(frame.rbegin(), frame.rend());  // upside down and mirrored
  opengl_draw_texture(&w, second.data(), kWidth, kHeight);
  ASSERT_TRUE(wl_swap_buffer(w));
  wl_display_roundtrip(w.display);
  for (int attempt = 0; attempt < 5; ++attempt) {
    screen = ScreenPixels(mir, dir);
    if (Mismatches(screen, second) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Mismatches(screen, second), 0u);

  opengl_cleanup(&w);
  EXPECT_TRUE(wl_destroy_window(w));
  EXPECT_TRUE(wl_terminate(w));
  EXPECT_EQ(log.Count(Severity::error, ""), 0u);
}

}  // namespace
