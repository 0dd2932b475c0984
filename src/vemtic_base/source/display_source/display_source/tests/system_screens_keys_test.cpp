// Which key or action a touch on each screen gives: keypad buttons, function-key cells of the
// terminal picture, the test-system zone and buttons, and the keypad forms.
#include <gtest/gtest.h>

#include "system_screens_fixture.h"

namespace screens_test {
namespace {

using vemtic::display::keypad_state;

constexpr int kStartup = 1, kDownload = 2, kAnsi = 3, kPextal = 4, kWnx = 5, kPsOnline = 6;

struct KeyCase {
  int layout;
  int visual_mode;
  uint32_t expanded, second_set;  // keypad state before the pass
  double x, y;                    // touch in page units
  uint32_t key_code;
  char key_char;
  uint32_t expanded_after, second_set_after;
  int testsystem_starts;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) {
  return out << "layout " << c.layout << " mode " << c.visual_mode << " keypad " << c.expanded << "/"
             << c.second_set << " at (" << c.x << ", " << c.y << ")";
}

const char kF1 = TranslatedKey(58, 0), kF1Shift = TranslatedKey(58, 4);

const KeyCase kKeyCases[] = {
    // Layout 1, compact column (after program start).
    {1, kAnsi, 0, 0, 930, 640, 23, 0, 0, 0, 0},   // instrument: "t"
    {1, kAnsi, 0, 0, 930, 528, 0, 0, 1, 0, 0},    // keypad button: full keypad next pass
    {1, kAnsi, 0, 0, 930, 416, 9, 0, 0, 0, 0},    // volume +
    {1, kAnsi, 0, 0, 930, 304, 15, 0, 0, 0, 0},   // volume -
    {1, kAnsi, 0, 0, 930, 192, 4, 0, 0, 0, 0},    // brightness +
    {1, kAnsi, 0, 0, 930, 80, 8, 0, 0, 0, 0},     // brightness -
    {1, kAnsi, 0, 0, 50, 60, 0, kF1, 0, 0, 0},    // picture under translate (0, 24), scale 1.39
    {1, kAnsi, 0, 0, 50, 24 + 3 * 111.2 + 50, 0, kF1Shift, 0, 0, 0},
    {1, kAnsi, 0, 0, 50, 10, 0, 0, 0, 0, 0},      // below the picture: nothing
    // Layout 1, full keypad.
    {1, kAnsi, 1, 0, 692, 682, 0, 0, 0, 0, 0},    // next: back to the compact column
    {1, kAnsi, 1, 0, 777, 682, 36, 0, 1, 0, 0},   // "7"
    {1, kAnsi, 1, 0, 927, 602, 35, 0, 1, 0, 0},   // "6"
    {1, kAnsi, 1, 0, 852, 442, 55, 0, 1, 0, 0},   // "."
    {1, kAnsi, 1, 0, 927, 442, 19, 0, 1, 0, 0},   // "P"
    {1, kAnsi, 1, 0, 777, 362, 16, 0, 1, 0, 0},   // "+/-"
    {1, kAnsi, 1, 0, 927, 362, 5, 0, 1, 0, 0},    // "E"
    {1, kAnsi, 1, 0, 777, 202, 7, 0, 1, 0, 0},    // tool
    {1, kAnsi, 1, 0, 852, 202, 22, 0, 1, 0, 0},   // machine
    {1, kAnsi, 1, 0, 900, 122, 40, 0, 1, 0, 0},   // ENTER, 215 wide
    {1, kAnsi, 1, 0, 777, 42, 80, 0, 1, 0, 0},    // "<"
    {1, kAnsi, 1, 0, 852, 42, 0, 0, 1, 0, 1},     // gear: test system
    {1, kAnsi, 1, 0, 927, 42, 79, 0, 1, 0, 0},    // ">"
    {1, kAnsi, 1, 0, 50, 82 + 50, 0, kF1, 1, 0, 0},  // picture under translate (0, 82), scale 1.15
    // Layout 2.
    {2, kAnsi, 0, 0, 532, 922, 36, 0, 0, 0, 0},   // "7"
    {2, kAnsi, 0, 0, 682, 682, 19, 0, 0, 0, 0},   // "P"
    {2, kAnsi, 0, 0, 682, 602, 5, 0, 0, 0, 0},    // "E"
    {2, kAnsi, 0, 0, 282, 922, 8, 0, 0, 0, 0},    // brightness -
    {2, kAnsi, 0, 0, 432, 842, 9, 0, 0, 0, 0},    // volume +
    {2, kAnsi, 0, 0, 400, 682, 40, 0, 0, 0, 0},   // ENTER
    {2, kAnsi, 0, 0, 282, 602, 80, 0, 0, 0, 0},   // "<"
    {2, kAnsi, 0, 0, 357, 602, 0, 0, 0, 0, 1},    // gear
    {2, kAnsi, 0, 0, 432, 602, 79, 0, 0, 0, 0},   // ">"
    {2, kAnsi, 0, 0, 40, 40, 0, kF1, 0, 0, 0},    // picture scaled 1.12 from the origin
    // Layout 3, both sets.
    {3, kAnsi, 0, 0, 677, 443, 39, 0, 0, 0, 0},   // "0"
    {3, kAnsi, 0, 0, 757, 169, 38, 0, 0, 0, 0},   // "9"
    {3, kAnsi, 0, 0, 677, 100, 55, 0, 0, 0, 0},   // "."
    {3, kAnsi, 0, 0, 757, 100, 16, 0, 0, 0, 0},   // "+/-"
    {3, kAnsi, 0, 0, 677, 32, 80, 0, 0, 0, 0},    // "<"
    {3, kAnsi, 0, 0, 757, 32, 0, 0, 0, 1, 0},     // next: second set
    {3, kAnsi, 0, 1, 677, 100, 22, 0, 0, 1, 0},   // machine
    {3, kAnsi, 0, 1, 757, 100, 0, 0, 0, 1, 1},    // gear
    {3, kAnsi, 0, 1, 677, 32, 5, 0, 0, 1, 0},     // "E"
    {3, kAnsi, 0, 1, 757, 32, 0, 0, 0, 0, 0},     // next: back to the first set
    {3, kAnsi, 0, 0, 40, 40, 0, kF1, 0, 0, 0},    // bottom left cell: F1
    {3, kAnsi, 0, 0, 40, 280, 0, kF1Shift, 0, 0, 0},  // three rows higher: F1, second level
    {3, kAnsi, 0, 0, 600, 440, 0, TranslatedKey(115, 4), 0, 0, 0},  // top right cell: F24
    {3, kAnsi, 0, 0, 360, 100, 0, TranslatedKey(104, 0), 0, 0, 0},  // row 1, column 4: F13
    {3, kAnsi, 0, 0, 200, 180, 0, TranslatedKey(110, 0), 0, 0, 0},  // row 2, column 2: F19
    // Invalid-state screens: the picture scaled, function keys only.
    {4, kAnsi, 0, 0, 37, 37, 0, kF1, 0, 0, 0},
    {5, kAnsi, 0, 0, 30, 30, 0, kF1, 0, 0, 0},
    {6, kAnsi, 0, 0, 50, 50, 0, kF1, 0, 0, 0},
    {6, kAnsi, 0, 0, 50, 700, 0, 0, 0, 0, 0},      // above the scaled picture
    // Start-up screens: the test-system zone; function keys only on layouts 4 to 6 in start-up mode.
    {1, kStartup, 0, 0, 880, 300, 0, 0, 0, 0, 1},
    {1, kDownload, 0, 0, 880, 300, 0, 0, 0, 0, 1},
    {1, kStartup, 0, 0, 50, 60, 0, 0, 0, 0, 0},
    {2, kStartup, 0, 0, 600, 300, 0, 0, 0, 0, 1},
    {3, kStartup, 0, 0, 700, 10, 0, 0, 0, 0, 1},
    {3, kStartup, 0, 0, 40, 40, 0, 0, 0, 0, 0},
    {4, kStartup, 0, 0, 37, 37, 0, kF1, 0, 0, 0},
    {4, kDownload, 0, 0, 37, 37, 0, 0, 0, 0, 0},
    {4, kStartup, 0, 0, 700, 250, 0, 0, 0, 0, 1},
    {5, kStartup, 0, 0, 30, 30, 0, kF1, 0, 0, 0},
    {5, kDownload, 0, 0, 30, 30, 0, 0, 0, 0, 0},
    {5, kStartup, 0, 0, 400, 400, 0, 0, 0, 0, 1},
    {6, kStartup, 0, 0, 50, 50, 0, kF1, 0, 0, 0},
    {6, kDownload, 0, 0, 50, 50, 0, 0, 0, 0, 0},
    {6, kDownload, 0, 0, 700, 600, 0, 0, 0, 0, 1},
    // The undefined and PS-online modes fall back to the first start-up screen on any layout.
    {3, kPsOnline, 0, 0, 700, 10, 0, 0, 0, 0, 0},
    {1, kPsOnline, 0, 0, 880, 300, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 880, 300, 0, 0, 0, 0, 1},
    // Pextal page: no key anywhere.
    {1, kPextal, 0, 0, 50, 60, 0, 0, 0, 0, 0},
    {3, kPextal, 0, 0, 700, 10, 0, 0, 0, 0, 0},
    // START/STOP screen on every layout.
    {3, kWnx, 0, 0, 90, 295, 85, 0, 0, 0, 0},     // START: "*"
    {3, kWnx, 0, 0, 90, 180, 42, 0, 0, 0, 0},     // STOP: backspace
    {3, kWnx, 0, 0, 90, 65, 55, 0, 0, 0, 0},      // "."
    {3, kWnx, 0, 0, 710, 295, 39, 0, 0, 0, 0},    // "0"
    {3, kWnx, 0, 0, 555, 180, 35, 0, 0, 0, 0},    // "6"
    {3, kWnx, 0, 0, 400, 65, 31, 0, 0, 0, 0},     // "2"
    {3, kWnx, 0, 0, 710, 120, 40, 0, 0, 0, 0},    // enter, 205 high
    {3, kWnx, 0, 0, 100, 420, 0, 0, 0, 0, 0},     // the terminal strip has no keys
    {1, kWnx, 0, 0, 245, 295, 36, 0, 0, 0, 0},    // "7"
    {5, kWnx, 0, 0, 245, 65, 30, 0, 0, 0, 0},     // "1"
};

class ScreenKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScreenKeys, TouchGivesItsKeyOrAction) {
  const KeyCase& c = GetParam();
  ScreenFixture f(c.layout);
  keypad_state().expanded = c.expanded;
  keypad_state().second_set = c.second_set;
  const ScreenPass pass = f.DrawTouched(c.visual_mode, c.x, c.y);
  EXPECT_EQ(pass.key_code, c.key_code);
  EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(pass.key_char)),
            static_cast<int>(static_cast<unsigned char>(c.key_char)));
  EXPECT_EQ(keypad_state().expanded, c.expanded_after);
  EXPECT_EQ(keypad_state().second_set, c.second_set_after);
  EXPECT_EQ(monitor_log().testsystem_starts, c.testsystem_starts);
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenKeys, ::testing::ValuesIn(kKeyCases));

TEST(ScreenKeys, NoTouchNoKeyOnAnyScreen) {
  for (int layout = 1; layout <= 6; ++layout) {
    for (int mode = 0; mode <= 7; ++mode) {
      ScreenFixture f(layout);
      const ScreenPass pass = f.Draw(mode);
      EXPECT_EQ(pass.key_code, 0u) << layout << " " << mode;
      EXPECT_EQ(pass.key_char, 0) << layout << " " << mode;
      EXPECT_EQ(monitor_log().testsystem_starts, 0) << layout << " " << mode;
      EXPECT_EQ(monitor_log().translations, 0) << layout << " " << mode;
    }
  }
}

// A page scaled onto a larger surface: the touch goes through the page transform.
TEST(ScreenKeys, TouchFollowsThePageScaling) {
  ScreenFixture f(1, 1024, 768);
  EXPECT_EQ(f.DrawTouched(kAnsi, 930, 640).key_code, 23u);
  EXPECT_EQ(f.DrawTouched(kAnsi, 930, 416).key_code, 9u);
  EXPECT_EQ(f.DrawTouched(kAnsi, 50, 60).key_char, kF1);
  EXPECT_EQ(f.DrawTouched(kAnsi, 880, 416).key_code, 0u);  // left of the column
}

// The keypad form changes from the pass after the one whose button was touched.
TEST(ScreenKeys, KeypadFormSwitchesOnTheNextPass) {
  ScreenFixture f(1);
  f.DrawTouched(kAnsi, 930, 528);
  EXPECT_EQ(keypad_state().expanded, 1u);
  EXPECT_FALSE(f.fb->Showed("7")) << "the touched pass still shows the compact column";
  f.Draw(kAnsi);
  EXPECT_TRUE(f.fb->Showed("7"));
  EXPECT_TRUE(f.fb->Showed("E  N  T  E  R"));
  f.DrawTouched(kAnsi, 692, 682);
  EXPECT_EQ(keypad_state().expanded, 0u);
  EXPECT_TRUE(f.fb->Showed("7"));
  f.Draw(kAnsi);
  EXPECT_FALSE(f.fb->Showed("7"));
  EXPECT_TRUE(f.fb->Showed("+"));

  ScreenFixture g(3);
  g.DrawTouched(kAnsi, 757, 32);
  EXPECT_TRUE(g.fb->Showed("<"));
  g.Draw(kAnsi);
  EXPECT_FALSE(g.fb->Showed("<"));
  EXPECT_TRUE(g.fb->Showed("E"));
}

}  // namespace
}  // namespace screens_test
