// Touches on the built-in screens come back from a drawing pass as the terminal's key.
#include <gtest/gtest.h>

#include "display_source/monitor_services.h"
#include "display_source/system_screens.h"
#include "graphic_controller_fixture.h"

namespace vemtic::display::test {
namespace {

// A 960 x 720 surface shows the page of layout 1 unscaled.
constexpr int kWidth = 960;
constexpr int kHeight = 720;

// Queues a press at a page point the way the monitor emulation queues a touch (y from the
// bottom of the surface), then runs one drawing pass.
char TouchAndDraw(ControllerFixture& f, double x, double y, int32_t terminal_mode) {
  double dx = 0, dy = 0;
  PS* ps = f.controller->GetCairoBackend();
  double saved[6];
  ps->currentmatrix(saved);
  ps->setupscreen(1, 2, 1, kWidth, kHeight);
  ps->initmatrix(1, 2, 1);
  ps->transform(x, y, &dx, &dy);
  ps->setmatrix(saved);
  f.container->PushMouseEvent(PS_MOUSE_DOWN, static_cast<int>(dx), kHeight - static_cast<int>(dy));
  return f.controller->DrawDisplayPostscriptProject(terminal_mode);
}

struct KeyCase {
  double x, y;  // page point
  char key;
};

TEST(ScreenKeys, StartStopScreen) {
  const KeyCase cases[] = {
      {90, 295, '*'},   // START
      {90, 180, 8},     // STOP: backspace
      {90, 65, '.'},
      {245, 295, '7'},
      {710, 295, '0'},
      {400, 180, '5'},
      {555, 65, '3'},
      {710, 120, 13},   // the tall enter button
      {900, 700, 0},    // beside every button
  };
  ControllerFixture f(kWidth, kHeight, PostScript::RenderingEngineType::CairoFb);
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TouchAndDraw(f, c.x, c.y, kTerminalModeWnx), c.key) << c.x << ", " << c.y;
    EXPECT_EQ(f.container->MouseQueueSize(), 0u);
  }
  // Without a touch no key.
  EXPECT_EQ(f.controller->DrawDisplayPostscriptProject(kTerminalModeWnx), 0);
}

TEST(ScreenKeys, TerminalKeypadSwitchesBetweenItsForms) {
  keypad_state() = KeypadState{};
  ControllerFixture f(kWidth, kHeight, PostScript::RenderingEngineType::CairoFb);
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_CLEAR_SCREEN});
  ASSERT_EQ(sysstate_get(), SYSSTATE_DONT_DISTURB_VISUALISATION);
  // The compact column after program start.
  EXPECT_EQ(TouchAndDraw(f, 930, 640, 4), 't');
  EXPECT_EQ(TouchAndDraw(f, 930, 416, 4), 'f');
  EXPECT_EQ(TouchAndDraw(f, 930, 80, 4), 'e');
  EXPECT_EQ(TouchAndDraw(f, 930, 528, 4), 0);  // the keypad button switches form
  EXPECT_EQ(keypad_state().expanded, 1u);
  const KeyCase full[] = {
      {777, 42, 'q'},   // "<"
      {927, 42, 'r'},   // ">"
      {850, 122, 13},   // ENTER
      {777, 682, '7'},
      {927, 442, 'p'},
  };
  for (const KeyCase& c : full) EXPECT_EQ(TouchAndDraw(f, c.x, c.y, 4), c.key) << c.x << ", " << c.y;
  EXPECT_EQ(TouchAndDraw(f, 692, 682, 4), 0);  // next: back to the column
  EXPECT_EQ(keypad_state().expanded, 0u);
  EXPECT_EQ(TouchAndDraw(f, 930, 640, 4), 't');
  keypad_state() = KeypadState{};
}

TEST(ScreenKeys, FunctionKeysOfTheTerminalPictureAreTranslated) {
  MonitorEmulationServices services;
  services.translate_char = [](uint8_t code, uint8_t modifier) -> uint8_t {
    return code == 58 ? (modifier == 4 ? 'F' : 'f') : 0;
  };
  monitor_register_services(services);
  keypad_state() = KeypadState{};
  ControllerFixture f(kWidth, kHeight, PostScript::RenderingEngineType::CairoFb);
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_CLEAR_SCREEN});
  // Layout 1 shows the picture with offset 2 under translate(0, 24) and scale 1.39: the F1
  // cell's centre is at picture (42, 42), the same cell three rows up at (42, 282).
  EXPECT_EQ(TouchAndDraw(f, 42 * 1.39, 24 + 42 * 1.39, 4), 'f');
  EXPECT_EQ(TouchAndDraw(f, 42 * 1.39, 24 + 282 * 1.39, 4), 'F');
  monitor_register_services(MonitorEmulationServices{});
}

TEST(ScreenKeys, DownloadPanelRowsReachTheController) {
  ControllerFixture f(kWidth, kHeight, PostScript::RenderingEngineType::CairoFb);
  for (int i = 0; i < 30; ++i) f.controller->AddDownloadScreenValue(2, ("line " + std::to_string(i)).c_str(), i);
  f.controller->DrawDisplayPostscriptProject(kTerminalModeDownload);
  // Layout 1's panel is 400 high: (400 - 25) / 17 - 1 rows.
  EXPECT_EQ(f.controller->GetVisibleDownloadRows(), 21);
}

}  // namespace
}  // namespace vemtic::display::test
