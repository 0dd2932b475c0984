// Screen layouts, terminal visual modes and the key table of the built-in screens.
#include <gtest/gtest.h>

#include "display_source/GraphicController.h"
#include "display_source/monitor_services.h"
#include "graphic_controller_fixture.h"

namespace vemtic::display::test {
namespace {

// Checks the plain decisions behind the built-in screens with tables of inputs and results: which
// page layout fits a surface, which visual mode follows from system state and terminal mode, and
// which character a key code gives. Most cases call free functions directly; only the frame buffer
// test builds a controller. The tests that register monitor services change state shared by the
// process, so they must put the empty services back before they end.
struct LayoutCase {
  double width, height;
  bool rotated;
  int32_t layout, page_width, page_height;
};

// The layout is chosen by width * 100 / height, truncated, after a rotated surface has its sides
// swapped. 768 x 1024 gives 75 and layout 2; 800 x 1280 gives 62 and layout 6. Ratios outside the
// narrow bands fall back to layout 1, so 1679 x 1000 (167) is still layout 3 while 1680 x 1000
// (168) is not.
TEST(ScreenLayout, FollowsTheSurfaceRatio) {
  const LayoutCase cases[] = {
      {800, 480, false, 3, 800, 480},    // ratio 166
      {1280, 800, false, 4, 800, 500},   // 160
      {1024, 768, false, 1, 960, 720},   // 133: the default
      {640, 480, false, 1, 960, 720},    // 133
      {480, 800, false, 5, 480, 800},    // 60
      {768, 1024, false, 2, 720, 960},   // 75
      {800, 1280, false, 6, 800, 1280},  // 62.5 truncated
      {480, 800, true, 3, 800, 480},     // turned: read as 800 x 480
      {800, 480, true, 5, 480, 800},
      {1280, 800, true, 6, 800, 1280},
      // Edges of each band.
      {740, 1000, false, 2, 720, 960},
      {769, 1000, false, 2, 720, 960},   // 76.9 truncates to 76
      {770, 1000, false, 1, 960, 720},
      {739, 1000, false, 1, 960, 720},
      {1650, 1000, false, 3, 800, 480},
      {1679, 1000, false, 3, 800, 480},
      {1680, 1000, false, 1, 960, 720},
      {1590, 1000, false, 4, 800, 500},
      {1619, 1000, false, 4, 800, 500},
      {1620, 1000, false, 1, 960, 720},
      {1589, 1000, false, 1, 960, 720},
      {590, 1000, false, 5, 480, 800},
      {589, 1000, false, 1, 960, 720},
      {639, 1000, false, 6, 800, 1280},
      {640, 1000, false, 1, 960, 720},
      // Fractions of a pixel are dropped before the ratio is taken.
      {800.9, 480.9, false, 3, 800, 480},
      // No height: the default instead of a division by zero.
      {800, 0, false, 1, 960, 720},
      {0, 0, false, 1, 960, 720},
      {0, 800, true, 1, 960, 720},
  };
  for (const LayoutCase& c : cases) {
    // For 0 x 800 rotated the swap makes the height 0, so the zero check has to look at the sides
    // after turning.
    const ScreenLayout got = DetectScreenLayout(c.width, c.height, c.rotated);
    EXPECT_EQ(got.number, c.layout) << c.width << " x " << c.height << (c.rotated ? " rotated" : "");
    EXPECT_EQ(got.page_width, c.page_width) << c.width << " x " << c.height;
    EXPECT_EQ(got.page_height, c.page_height) << c.width << " x " << c.height;
  }
}

struct SurfaceCase {
  int width, height;
  bool portrait;
  int32_t layout;
};

// Same choice, but with the size and rotation taken from the controller's own surface. 480 x 800
// gives layout 5 upright and layout 3 with the portrait option, because it is then read as 800 x
// 480.
TEST(ScreenLayout, OfTheContainersFrameBuffer) {
  const SurfaceCase cases[] = {
      {800, 480, false, 3},
      {1280, 800, false, 4},
      {768, 1024, false, 2},
      {480, 800, false, 5},
      {480, 800, true, 3},  // the portrait option turns the frame buffer
      {640, 480, false, 1},
  };
  for (const SurfaceCase& c : cases) {
    ControllerFixture f(c.width, c.height, PostScript::RenderingEngineType::CairoFb, c.portrait);
    ASSERT_NE(f.controller, nullptr);
    EXPECT_EQ(f.controller->GetScreenLayout().number, c.layout) << c.width << " x " << c.height;
  }
}

// One system state and the mode it gives on a terminal other than WNX; the WNX result is the same
// for every state and needs no column.
struct ModeCase {
  int32_t state;
  int32_t other_terminal;  // visual mode for terminal mode 4
};

// States up to data received give startup, a running project psonline and the two don't-disturb
// states ansiterm. Everything else gives download, including numbers that are no listed state,
// such as 25 and -1.
TEST(TerminalVisualMode, FromStateAndTerminal) {
  const ModeCase cases[] = {
      {SYSSTATE_INIT, kVisualStartup},
      {SYSSTATE_CONNECTING, kVisualStartup},
      {SYSSTATE_CONNECTING_IP1, kVisualStartup},
      {SYSSTATE_CONNECTING_IP3, kVisualStartup},
      {SYSSTATE_CONNECTING_USER, kVisualStartup},
      {SYSSTATE_CONNECTED, kVisualStartup},
      {SYSSTATE_DATA_RECEIVED, kVisualStartup},
      {SYSSTATE_DATA_DOWNLOAD, kVisualDownload},
      {SYSSTATE_DATA_WAITING, kVisualDownload},
      {SYSSTATE_PS_PREPARE, kVisualDownload},
      {SYSSTATE_PS_RUN, kVisualPsOnline},
      {SYSSTATE_PS_EXIT, kVisualDownload},
      {SYSSTATE_CLEAR_SCREEN, kVisualDownload},
      {SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD, kVisualAnsiTerm},
      {SYSSTATE_DONT_DISTURB_VISUALISATION, kVisualAnsiTerm},
      {SYSSTATE_LOAD_NEW_PS_PROJECT, kVisualDownload},
      {SYSSTATE_POWER_DOWN, kVisualDownload},
      {SYSSTATE_ALERT, kVisualDownload},
      {25, kVisualDownload},
      {-1, kVisualDownload},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(TerminalVisualMode(c.state, kTerminalModeDownload), c.other_terminal) << "state " << c.state;
    // Terminal mode 0 must be treated just like the download terminal mode.
    EXPECT_EQ(TerminalVisualMode(c.state, 0), c.other_terminal) << "state " << c.state;
    // The WNX terminal shows its START/STOP screen in every state, a running project included.
    EXPECT_EQ(TerminalVisualMode(c.state, kTerminalModeWnx), kVisualWnxTerm) << "state " << c.state;
  }
}

// The pextal page replaces ansiterm only: a waiting download still shows the download screen, and
// the WNX terminal mode still wins over both.
TEST(TerminalVisualMode, PextalFamilyShowsItsPage) {
  MonitorEmulationServices services;
  services.is_pextal_type = [] { return 1u; };
  monitor_register_services(services);
  EXPECT_EQ(TerminalVisualMode(SYSSTATE_DONT_DISTURB_VISUALISATION, 4), kVisualPextal);
  EXPECT_EQ(TerminalVisualMode(SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD, 0), kVisualPextal);
  EXPECT_EQ(TerminalVisualMode(SYSSTATE_DATA_WAITING, 4), kVisualDownload);
  EXPECT_EQ(TerminalVisualMode(SYSSTATE_DONT_DISTURB_VISUALISATION, kTerminalModeWnx), kVisualWnxTerm);
  // Takes the callback away again, as later tests would otherwise get pextal where they expect
  // ansiterm; the next check shows that the answer is asked for anew and not remembered.
  monitor_register_services(MonitorEmulationServices{});
  EXPECT_EQ(TerminalVisualMode(SYSSTATE_DONT_DISTURB_VISUALISATION, 4), kVisualAnsiTerm);
}

// The names are indexed by mode number, 0 to 6. A number on either side gives an empty string, not
// a null pointer, so callers can print it as it is.
TEST(TerminalVisualMode, Names) {
  const char* const expected[] = {"undefined", "startup", "download", "ansiterm", "pextal", "wnxterm", "psonline"};
  for (int32_t mode = 0; mode <= 6; ++mode) EXPECT_STREQ(TerminalVisualModeName(mode), expected[mode]);
  EXPECT_STREQ(TerminalVisualModeName(7), "");
  EXPECT_STREQ(TerminalVisualModeName(-1), "");
}

// Zero means no character. The rows include gaps inside the table (6, 41, 84) as well as the codes
// just outside its ends, 3 and 86.
TEST(KeyTable, UsageCodesToCharacters) {
  const struct {
    uint32_t code;
    char key;
  } cases[] = {
      {4, 'a'},  {5, 'b'},  {7, 'd'},  {8, 'e'},   {9, 'f'},  {15, 'l'}, {16, 'm'}, {19, 'p'}, {22, 's'},
      {23, 't'}, {30, '1'}, {31, '2'}, {32, '3'},  {33, '4'}, {34, '5'}, {35, '6'}, {36, '7'}, {37, '8'},
      {38, '9'}, {39, '0'}, {40, 13},  {42, 8},    {55, '.'}, {79, 'r'}, {80, 'q'}, {85, '*'},
      // Codes without a character, and codes outside 4 .. 85.
      {6, 0},    {41, 0},   {43, 0},   {78, 0},    {81, 0},   {84, 0},   {3, 0},    {86, 0},   {255, 0},
      {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyCodeToChar(c.code), c.key) << "key code " << c.code;
}

// Any code other than 0 decides alone, even when it has no character: code 86 with 'z' ready gives
// 0, not 'z'. The ready character passes through only with code 0.
TEST(KeyTable, KeyCodeWinsOverTheReadyCharacter) {
  const struct {
    uint32_t code;
    char ready;
    char key;
  } cases[] = {
      {0, 0, 0}, {0, 'x', 'x'}, {0, 27, 27}, {80, 'x', 'q'}, {80, 0, 'q'}, {3, 'x', 0}, {86, 'z', 0}, {6, 'y', 0},
  };
  // The ready character is printed as a number because some rows hold 0 or 27, which would not be
  // readable in a failure message.
  for (const auto& c : cases) EXPECT_EQ(ScreenKey(c.code, c.ready), c.key) << c.code << " / " << int(c.ready);
}

}  // namespace
}  // namespace vemtic::display::test
