// Drawing passes of the built-in screens: when they draw, the touch they take, the frame they
// hand to the host and the graphics state they leave behind.
#include <gtest/gtest.h>

#include "display_std_lib/logging.h"
#include "graphic_controller_fixture.h"

namespace vemtic::display::test {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// Runs drawing passes on a cairo frame buffer and checks their effects outside the picture:
// touches taken from the container's queue, frames recorded by the host, the graphics state and
// the log. Here the state machine is walked to a running project first, and a pass must then do
// nothing at all. In the other tests a pass takes at most one press, hands over one frame and puts
// the graphics state back.
TEST(DrawScreens, RunningProjectOwnsTheScreen) {
  ControllerFixture f(96, 64, PostScript::RenderingEngineType::CairoFb);
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE, SYSSTATE_PS_RUN});
  f.container->PushMouseEvent(PS_MOUSE_DOWN, 5, 6);
  for (int32_t mode : {kTerminalModeDownload, kTerminalModeWnx}) {
    EXPECT_EQ(f.controller->DrawDisplayPostscriptProject(mode), 0);
  }
  EXPECT_TRUE(f.host.rgb.empty());
  EXPECT_EQ(f.container->MouseQueueSize(), 1u);  // the touch stays for the project
}

TEST(DrawScreens, EachPassTakesOneTouchAndHandsOneFrame) {
  ControllerFixture f(96, 64, PostScript::RenderingEngineType::CairoFb);
  // Press, release, press: the first pass takes the leading press, and the second finds the
  // release in front and takes nothing, so two events remain after both.
  f.container->PushMouseEvent(PS_MOUSE_DOWN, 5, 6);
  f.container->PushMouseEvent(PS_MOUSE_UP, 5, 6);
  f.container->PushMouseEvent(PS_MOUSE_DOWN, 7, 8);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  ASSERT_EQ(f.host.rgb.size(), 1u);
  EXPECT_EQ(f.host.rgb[0], (std::vector<uint32_t>{96, 64}));
  // The press is taken; the release in front of the next press stays (only presses are taken).
  EXPECT_EQ(f.container->MouseQueueSize(), 2u);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  EXPECT_EQ(f.container->MouseQueueSize(), 2u);
  EXPECT_EQ(f.host.rgb.size(), 2u);
  // A refused frame goes out as the legacy page.
  f.host.refuse_rgb = true;
  // The host still records the refused RGB frame; what counts here is that exactly one legacy page
  // follows it.
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  EXPECT_EQ(f.host.legacy.size(), 1u);
}

TEST(DrawScreens, GraphicsStateOfTheFrameBufferIsRestored) {
  ControllerFixture f(96, 64, PostScript::RenderingEngineType::CairoFb);
  PS* ps = f.controller->GetCairoBackend();
  // Matrix, colour and line width are moved away from their defaults, so a pass that merely reset
  // the state would fail as well.
  ps->setupscreen(1, 2, 1, 96, 64);
  ps->initmatrix(1, 2, 1);
  ps->translate(3, 4);
  ps->setrgbcolor(0, 1, 0);
  ps->setlinewidth(2.5);
  double before[6];
  ps->currentmatrix(before);
  for (int32_t mode : {kTerminalModeDownload, kTerminalModeWnx, 0}) {
    f.controller->DrawDisplayPostscriptProject(mode);
    double after[6];
    ps->currentmatrix(after);
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(after[k], before[k]) << "matrix entry " << k;
    // The colour reads back packed as 0xRRGGBB, so pure green is 0x00FF00.
    EXPECT_EQ(ps->currentcolor(nullptr), 0x00FF00u);
    double width = 0;
    ps->currentlinewidth(&width);
    EXPECT_DOUBLE_EQ(width, 2.5);
  }
}

TEST(DrawScreens, VisualModeChangesAreLoggedOnce) {
  ControllerFixture f(96, 64, PostScript::RenderingEngineType::CairoFb);
  // Has to exist before the first pass, since the startup line is logged by that pass only.
  Capture capture(Severity::info);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  EXPECT_EQ(capture.Count(Severity::info, "new terminal_visual_mode=1 (startup)"), 1u);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeWnx);
  EXPECT_EQ(capture.Count(Severity::info, "new terminal_visual_mode=5 (wnxterm)"), 1u);
  // The terminal mode passed in stays the same as at the start; it is the system state that now
  // turns startup into download.
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_DATA_DOWNLOAD});
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  EXPECT_EQ(capture.Count(Severity::info, "new terminal_visual_mode=2 (download)"), 1u);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  // The shared prefix counts every change: startup, wnxterm and download make 3, and this repeated
  // pass adds none.
  EXPECT_EQ(capture.Count(Severity::info, "new terminal_visual_mode="), 3u);
}

}  // namespace
}  // namespace vemtic::display::test
