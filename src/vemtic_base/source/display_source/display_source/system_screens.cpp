// The screens themselves: start-up with the connection status and the Download panel, the
// terminal keypads, the invalid-state notice, the Pextal page and the START/STOP keypad.
#include "display_source/system_screens.h"


#include "display_source/monitor_services.h"
#include "system_screens_paint.h"
#include "vemtic_engine/PS.h"

namespace vemtic::display {

// The static is created on the first call and returned by reference, so a button's change outlives
// the pass and shows on the next terminal screen of whichever controller draws one.
KeypadState& keypad_state() {
  static KeypadState state;
  return state;
}

namespace screens {
namespace {

// ---- start-up screens ----

struct StartupLayout {
  bool picture_offset;
  bool picture_keys;  // layouts 4 to 6: the picture takes function keys, and only in start-up mode
  // Only layouts 1 to 3 use picture_x and picture_y; the branch for layouts 4 to 6 applies the
  // scale alone, so an offset entered there would have no effect.
  double picture_x, picture_y, picture_scale;
  double column_x;
  double icon_y[5];
  // Touch area that starts the test system. It lies over the status column: in layout 1 it begins
  // at x 800, which is column_x, and at y 160, which is the lowest icon_y. Move the three
  // together.
  double zone[4];
  double panel[4];
  // Squeezes the Download panel horizontally. In layout 5 the panel width of 337 becomes 337 *
  // 0.95 = 320.15, so it ends about where the status column starts (320).
  double panel_scale_x;
};

// Indexed by layout number minus 1, so the order of the rows matters. Row 0 also serves visual
// modes that have no screen of their own.
constexpr StartupLayout kStartup[6] = {
    {true, false, 0, 24, 1.39, 800, {480, 400, 320, 240, 160}, {800, 160, 160, 400}, {0, 160, 720, 400}, 1.0},
    {true, false, 0, 211, 1.12, 560, {580, 500, 420, 340, 260}, {560, 260, 160, 400}, {0, 260, 550, 400}, 1.0},
    {false, false, 0, 0, 1.0, 640, {360, 280, 200, 120, 40}, {640, 0, 160, 480}, {0, 90, 630, 300}, 1.0},
    {false, true, 0, 0, 0.93, 640, {370, 290, 210, 130, 50}, {640, 0, 160, 500}, {0, 90, 630, 320}, 1.0},
    {false, true, 0, 0, 0.75, 320, {520, 440, 360, 280, 200}, {320, 160, 160, 480}, {0, 160, 337, 480}, 0.95},
    {false, true, 0, 0, 1.25, 640, {800, 700, 600, 500, 400}, {640, 360, 160, 560}, {0, 360, 640, 560}, 1.0},
};

// Draws the picture first, then the status column, then the panel. Layouts 1 to 3 show the picture
// in both modes but take no keys from it; layouts 4 to 6 omit it in download mode, and key_char
// then stays as the caller set it.
void StartupScreen(Painter& paint, const StartupLayout& layout, int32_t visual_mode) {
  PS& ps = paint.ps();
  if (!layout.picture_keys) {
    // The guard's scope ends with the picture, because the status column and the panel are given
    // in unscaled page coordinates.
    StateGuard keep(ps);
    // Translating before scaling keeps the offset in page units. In layout 1 a picture point at y
    // 100 lands at 24 + 100 * 1.39 = 163.
    ps.translate(layout.picture_x, layout.picture_y);
    ps.scale(layout.picture_scale, layout.picture_scale);
    paint.TerminalPicture(layout.picture_offset);
  } else if (visual_mode == kVisualStartup) {
    StateGuard keep(ps);
    ps.scale(layout.picture_scale, layout.picture_scale);
    paint.pass().key_char = paint.TerminalPictureWithKeys(layout.picture_offset);
  }
  paint.StatusColumn(layout.column_x, layout.icon_y);
  // The call's result is ignored and drawing continues, so the panel still appears in the pass
  // that starts the test system.
  if (paint.TouchTest(layout.zone[0], layout.zone[1], layout.zone[2], layout.zone[3])) {
    monitor_internal_testsystem();
  }
  StateGuard keep(ps);
  if (layout.panel_scale_x != 1.0) ps.scale(layout.panel_scale_x, 1.0);
  paint.DownloadPanel(layout.panel[0], layout.panel[1], layout.panel[2], layout.panel[3]);
}

// ---- keypad buttons ----

enum class Action { kKey, kExpandKeypad, kCompactKeypad, kToggleSecondSet, kTestSystem };

// A label or an icon drawn in white on a button.
struct Glyph {
  const char* text;  // null: the icon
  Icon icon;
  double x, y;
  double line_width;  // gear only
};

// One touch button with its effect and its face. key_code counts only for Action::kKey, and glyphs
// says how many entries of glyph are drawn, 1 or 2.
struct KeyButton {
  double x, y, width, height;
  Action action;
  uint32_t key_code;
  Glyph glyph[2];
  int glyphs;
};

// Icon::kNext is just a filler here: a non-null text makes Buttons take the text branch and ignore
// the icon.
constexpr Glyph Label(const char* text, double x, double y) { return {text, Icon::kNext, x, y, 0}; }
constexpr Glyph Picture(Icon icon, double x, double y, double line_width = 2) {
  return {nullptr, icon, x, y, line_width};
}
// The glyph fills both array slots, but the count of 1 keeps the duplicate from being drawn.
constexpr KeyButton Key(double x, double y, uint32_t code, Glyph glyph, double w = 65, double h = 65) {
  return {x, y, w, h, Action::kKey, code, {glyph, glyph}, 1};
}
constexpr KeyButton Key2(double x, double y, uint32_t code, Glyph a, Glyph b, double w = 65, double h = 65) {
  return {x, y, w, h, Action::kKey, code, {a, b}, 2};
}
// The key code is 0 because Buttons handles these actions itself and leaves the pass's key_code
// alone.
constexpr KeyButton Act(double x, double y, Action action, Glyph glyph, double w = 65, double h = 65) {
  return {x, y, w, h, action, 0, {glyph, glyph}, 1};
}

// Keyboard usage codes of the keys the keypads report.
constexpr uint32_t kKeyA = 4, kKeyB = 5, kKeyD = 7, kKeyE = 8, kKeyF = 9, kKeyL = 15, kKeyM = 16, kKeyP = 19,
                   kKeyS = 22, kKeyT = 23, kKey1 = 30, kKey2 = 31, kKey3 = 32, kKey4 = 33, kKey5 = 34,
                   kKey6 = 35, kKey7 = 36, kKey8 = 37, kKey9 = 38, kKey0 = 39, kKeyEnter = 40,
                   kKeyBackspace = 42, kKeyDot = 55, kKeyR = 79, kKeyQ = 80, kKeyStar = 85;

// A single column listed from top to bottom, y being measured from the bottom. The spacing of 112
// equals the button height, so neighbours touch without a gap.
constexpr KeyButton kLayout1Compact[] = {
    Key(900, 584, kKeyT, Picture(Icon::kInstrument, 900, 609), 60, 112),
    Act(900, 472, Action::kExpandKeypad, Picture(Icon::kKeypad, 900, 497), 60, 112),
    Key2(900, 360, kKeyF, Picture(Icon::kVolume, 900, 385), Label("+", 930, 410), 60, 112),
    Key2(900, 248, kKeyL, Picture(Icon::kVolume, 900, 273), Label("-", 930, 298), 60, 112),
    Key2(900, 136, kKeyA, Picture(Icon::kBrightness, 900, 161), Label("+", 924.5, 184), 60, 112),
    Key2(900, 24, kKeyE, Picture(Icon::kBrightness, 900, 49), Label("-", 924.5, 74), 60, 112),
};

// Square keys of 65 stand 75 apart across and 80 apart down. ENTER is 215 wide to span three
// columns: 745 + 215 = 960 = 895 + 65. Labels and codes need not match: "+/-" reports kKeyM and
// "E" reports kKeyB.
constexpr KeyButton kLayout1Full[] = {
    Act(660, 650, Action::kCompactKeypad, Picture(Icon::kNext, 662, 652)),
    Key(745, 650, kKey7, Label("7", 770, 675)),
    Key(820, 650, kKey8, Label("8", 845, 675)),
    Key(895, 650, kKey9, Label("9", 920, 675)),
    Key(745, 570, kKey4, Label("4", 770, 595)),
    Key(820, 570, kKey5, Label("5", 845, 595)),
    Key(895, 570, kKey6, Label("6", 920, 595)),
    Key(745, 490, kKey1, Label("1", 770, 515)),
    Key(820, 490, kKey2, Label("2", 845, 515)),
    Key(895, 490, kKey3, Label("3", 920, 515)),
    Key(745, 410, kKey0, Label("0", 770, 435)),
    Key(820, 410, kKeyDot, Label(".", 845, 435)),
    Key(895, 410, kKeyP, Label("P", 920, 435)),
    Key(745, 330, kKeyM, Label("+/-", 765, 355)),
    Key2(820, 330, kKeyA, Picture(Icon::kBrightness, 822, 332), Label("+", 846.5, 355)),
    Key(895, 330, kKeyB, Label("E", 920, 355)),
    Key2(745, 250, kKeyL, Picture(Icon::kVolume, 747, 255), Label("-", 775, 280)),
    Key2(820, 250, kKeyE, Picture(Icon::kBrightness, 822, 252), Label("-", 846.5, 276)),
    Key2(895, 250, kKeyF, Picture(Icon::kVolume, 897, 255), Label("+", 925, 280)),
    Key(745, 170, kKeyD, Picture(Icon::kTool, 747, 172)),
    Key(820, 170, kKeyS, Picture(Icon::kMachine, 822, 172)),
    Key(895, 170, kKeyT, Picture(Icon::kInstrument, 897, 172)),
    Key(745, 90, kKeyEnter, Label("E  N  T  E  R", 805, 115), 215, 65),
    Key(745, 10, kKeyQ, Label("<", 770, 35)),
    Act(820, 10, Action::kTestSystem, Picture(Icon::kGear, 813, 1, 2)),
    Key(895, 10, kKeyR, Label(">", 923, 35)),
};

// Offers the keys of kLayout1Full without the button that shrinks the keypad, split into a
// function block from x 250 and a digit block from x 500.
constexpr KeyButton kLayout2[] = {
    Key(500, 890, kKey7, Label("7", 525, 915)),
    Key(575, 890, kKey8, Label("8", 600, 915)),
    Key(650, 890, kKey9, Label("9", 675, 915)),
    Key(500, 810, kKey4, Label("4", 525, 835)),
    Key(575, 810, kKey5, Label("5", 600, 835)),
    Key(650, 810, kKey6, Label("6", 675, 835)),
    Key(500, 730, kKey1, Label("1", 525, 755)),
    Key(575, 730, kKey2, Label("2", 600, 755)),
    Key(650, 730, kKey3, Label("3", 675, 755)),
    Key(500, 650, kKey0, Label("0", 525, 675)),
    Key(575, 650, kKeyDot, Label(".", 600, 675)),
    Key(650, 650, kKeyP, Label("P", 675, 675)),
    Key(500, 570, kKeyM, Label("+/-", 520, 595)),
    Key(650, 570, kKeyB, Label("E", 675, 595)),
    Key2(250, 890, kKeyE, Picture(Icon::kBrightness, 252, 892), Label("-", 276.5, 916)),
    Key2(400, 890, kKeyA, Picture(Icon::kBrightness, 402, 892), Label("+", 426.5, 915)),
    Key2(250, 810, kKeyL, Picture(Icon::kVolume, 252, 815), Label("-", 280, 840)),
    Key2(400, 810, kKeyF, Picture(Icon::kVolume, 402, 815), Label("+", 430, 840)),
    Key(250, 730, kKeyD, Picture(Icon::kTool, 252, 732)),
    Key(325, 730, kKeyS, Picture(Icon::kMachine, 327, 732)),
    Key(400, 730, kKeyT, Picture(Icon::kInstrument, 402, 732)),
    Key(250, 650, kKeyEnter, Label("E  N  T  E  R", 310, 675), 215, 65),
    Key(250, 570, kKeyQ, Label("<", 275, 595)),
    Act(325, 570, Action::kTestSystem, Picture(Icon::kGear, 318, 561, 2)),
    Key(400, 570, kKeyR, Label(">", 423, 595)),
};

// Even digits stand in the left column and odd ones in the right. The two rows below y 137 stay
// free for whichever switchable set is shown.
constexpr KeyButton kLayout3Digits[] = {
    Key(640, 411, kKey0, Label("0", 670, 436), 75, 65), Key(640, 342, kKey2, Label("2", 670, 367), 75, 65),
    Key(640, 274, kKey4, Label("4", 670, 299), 75, 65), Key(640, 205, kKey6, Label("6", 670, 230), 75, 65),
    Key(640, 137, kKey8, Label("8", 670, 162), 75, 65), Key(720, 411, kKey1, Label("1", 750, 436), 75, 65),
    Key(720, 342, kKey3, Label("3", 750, 367), 75, 65), Key(720, 274, kKey5, Label("5", 750, 299), 75, 65),
    Key(720, 205, kKey7, Label("7", 750, 230), 75, 65), Key(720, 137, kKey9, Label("9", 750, 162), 75, 65),
};

// The toggle button has the same position in both sets, so touching one spot repeatedly switches
// back and forth. Keep it in both tables, or the user cannot return.
constexpr KeyButton kLayout3FirstSet[] = {
    Key(640, 68, kKeyDot, Label(".", 670, 93), 75, 65),
    Key(720, 68, kKeyM, Label("+/-", 745, 93), 75, 65),
    Key(640, 0, kKeyQ, Label("<", 670, 25), 75, 65),
    Act(720, 0, Action::kToggleSecondSet, Picture(Icon::kNext, 727, 2), 75, 65),
};

constexpr KeyButton kLayout3SecondSet[] = {
    Key(640, 68, kKeyS, Picture(Icon::kMachine, 647, 70), 75, 65),
    Act(720, 68, Action::kTestSystem, Picture(Icon::kGear, 718, 59, 2), 75, 65),
    Key(640, 0, kKeyB, Label("E", 670, 25), 75, 65),
    Act(720, 0, Action::kToggleSecondSet, Picture(Icon::kNext, 727, 2), 75, 65),
};

// Handles touch and drawing in one loop: each button is tested, its action runs, and its glyphs
// are then painted on top. A key touch is only recorded in the pass, for the caller to read after
// drawing.
void Buttons(Painter& paint, const KeyButton* begin, const KeyButton* end) {
  PS& ps = paint.ps();
  KeypadState& keypad = keypad_state();
  for (const KeyButton* button = begin; button != end; ++button) {
    if (paint.Button(button->x, button->y, button->width, button->height)) {
      switch (button->action) {
        case Action::kKey:
          paint.pass().key_code = button->key_code;
          break;
        case Action::kExpandKeypad:
          // Changes the shared state, not the copy held by TerminalKeypadScreen, so the current
          // pass finishes in the form it began with.
          keypad.expanded = 1;
          break;
        case Action::kCompactKeypad:
          keypad.expanded = 0;
          break;
        case Action::kToggleSecondSet:
          keypad.second_set = keypad.second_set ? 0 : 1;
          break;
        case Action::kTestSystem:
          monitor_internal_testsystem();
          break;
      }
    }
    // Confines the white colour to this button's glyphs, so the next button does not inherit it.
    StateGuard keep(ps);
    ps.setrgbcolor(1, 1, 1);
    for (int i = 0; i < button->glyphs; ++i) {
      const Glyph& glyph = button->glyph[i];
      if (glyph.text) paint.Text("kvfar020", 15, glyph.x, glyph.y, glyph.text);
      else paint.DrawIcon(glyph.icon, glyph.x, glyph.y, glyph.line_width);
    }
  }
}

// Deduces the table's length from the array, so keys can be added to a table without updating a
// count.
template <size_t N>
void Buttons(Painter& paint, const KeyButton (&buttons)[N]) {
  Buttons(paint, buttons, buttons + N);
}

// Stores the picture's key in key_char, separate from the key_code set by Buttons, so drawing the
// picture after the buttons cannot erase a button's key.
void PictureWithKeys(Painter& paint, bool offset, double x, double y, double scale) {
  StateGuard keep(paint.ps());
  paint.ps().translate(x, y);
  paint.ps().scale(scale, scale);
  paint.pass().key_char = paint.TerminalPictureWithKeys(offset);
}

// Expects layouts 1 to 3; the caller sends higher numbers to InvalidStateScreen, so the default
// branch is layout 3. Only layouts 1 and 3 depend on the keypad state.
void TerminalKeypadScreen(Painter& paint, int32_t layout) {
  // The form is chosen once: a button that switches it takes effect from the next pass.
  const KeypadState keypad = keypad_state();
  switch (layout) {
    case 1:
      if (keypad.expanded) {
        Buttons(paint, kLayout1Full);
        // The smaller scale makes room for the full keypad. A picture point at (640, 480) lands at
        // (640 * 1.15, 82 + 480 * 1.15) = (736, 634), left of the keys at x 745 and below the
        // shrink button at y 650.
        PictureWithKeys(paint, true, 0, 82, 1.15);
      } else {
        Buttons(paint, kLayout1Compact);
        PictureWithKeys(paint, true, 0, 24, 1.39);
      }
      break;
    case 2:
      Buttons(paint, kLayout2);
      PictureWithKeys(paint, true, 0, 0, 1.12);
      break;
    default:
      Buttons(paint, kLayout3Digits);
      if (keypad.second_set) Buttons(paint, kLayout3SecondSet);
      else Buttons(paint, kLayout3FirstSet);
      PictureWithKeys(paint, false, 0, 0, 1.0);
      break;
  }
}

// ---- invalid state, Pextal, START/STOP ----

void InvalidStateScreen(Painter& paint, int32_t layout) {
  struct Lines {
    double first_y, second_y, scale;
  };
  static constexpr Lines kLines[3] = {{480, 460, 0.93}, {780, 760, 0.75}, {1260, 1240, 1.25}};
  // Valid only for layouts 4 to 6, which the caller ensures; layout 5 gives index 1 and so a scale
  // of 0.75. A smaller number would read before the array.
  const Lines& lines = kLines[layout - 4];
  {
    // Ends before the picture is drawn, so the red applies to the two message lines alone.
    StateGuard keep(paint.ps());
    paint.ps().setrgbcolor(1, 0, 0);
    paint.Text("kvfar012", 10, 0, lines.first_y, "System is in an invalid state. Visualisation may not be started.");
    paint.Text("kvfar012", 10, 0, lines.second_y, "Use a diagnostic tool to check system state and messages.");
  }
  // The picture still accepts touches, so this screen can report a key_char.
  PictureWithKeys(paint, false, 0, 0, lines.scale);
}

// Draws text only: it tests no touch and leaves both key outputs unchanged.
void PextalPage(Painter& paint) {
  StateGuard keep(paint.ps());
  paint.ps().setcolorindex(4);
  paint.Text("kvfar020", 30, 100, 250, "PagePextal");
  paint.Text("kvfar020", 30, 100, 180, "page not supported");
}

struct StartStopKey {
  double x, y, width, height;
  uint32_t key_code;
  const char* label;  // null: the enter icon
  double label_x, label_y;
};

// Columns are 155 apart and rows 115 apart. The enter key covers the two lower rows of the last
// column, hence its height of 115 + 90 = 205.
constexpr StartStopKey kStartStop[] = {
    {25, 250, 130, 90, kKeyStar, "START", 40, 280},
    {180, 250, 130, 90, kKey7, "7", 235, 280},
    {335, 250, 130, 90, kKey8, "8", 390, 280},
    {490, 250, 130, 90, kKey9, "9", 545, 280},
    {645, 250, 130, 90, kKey0, "0", 700, 280},
    {25, 135, 130, 90, kKeyBackspace, "STOP", 50, 165},
    {180, 135, 130, 90, kKey4, "4", 235, 165},
    {335, 135, 130, 90, kKey5, "5", 390, 165},
    {490, 135, 130, 90, kKey6, "6", 545, 165},
    {25, 20, 130, 90, kKeyDot, ".", 80, 50},
    {180, 20, 130, 90, kKey1, "1", 235, 50},
    {335, 20, 130, 90, kKey2, "2", 390, 50},
    {490, 20, 130, 90, kKey3, "3", 545, 50},
    {645, 20, 130, 205, kKeyEnter, nullptr, 680, 90},
};

void StartStopScreen(Painter& paint) {
  PS& ps = paint.ps();
  for (const StartStopKey& key : kStartStop) {
    // The colour for the label is set after this call, so it does not affect the frame.
    if (paint.FramedButton(key.x, key.y, key.width, key.height)) paint.pass().key_code = key.key_code;
    StateGuard keep(ps);
    ps.setcolorindex(18);
    if (key.label) paint.Text("kvfar020", 25, key.label_x, key.label_y, key.label);
    else paint.DrawIcon(Icon::kEnter, key.label_x, key.label_y);
  }
  StateGuard keep(ps);
  // Lifts the strip above the keypad, whose top row ends at 250 + 90 = 340.
  ps.translate(0, 375);
  paint.TerminalStrip();
}

}  // namespace
}  // namespace screens

// Picks one screen per pass by visual mode. Without a back-end it returns at once, leaving the
// outputs untouched; the Pextal and START/STOP screens ignore the layout.
void DrawSystemScreen(ScreenPass& pass, int32_t visual_mode, int32_t layout) {
  using namespace screens;
  if (!pass.ps) return;
  // Falls back to layout 1, which also keeps the table lookups by layout number within bounds.
  if (layout < 1 || layout > 6) layout = 1;
  // The painter works on the caller's pass, which is how the screens hand back key_code and
  // key_char.
  Painter paint(pass);
  // Outer guard for the whole pass, so colour and scale changes made by a screen do not carry over
  // to the caller's next drawing.
  StateGuard keep(*pass.ps);
  switch (visual_mode) {
    case kVisualStartup:
    case kVisualDownload:
      StartupScreen(paint, kStartup[layout - 1], visual_mode);
      break;
    case kVisualAnsiTerm:
      // The keypad tables exist for layouts 1 to 3 only; layouts 4 to 6 show the invalid-state
      // notice in this mode.
      if (layout <= 3) TerminalKeypadScreen(paint, layout);
      else InvalidStateScreen(paint, layout);
      break;
    case kVisualPextal:
      PextalPage(paint);
      break;
    case kVisualWnxTerm:
      StartStopScreen(paint);
      break;
    default:
      // Undefined, PS-online and unknown modes show the first layout's start-up screen.
      StartupScreen(paint, kStartup[0], kVisualStartup);
      break;
  }
}

}  // namespace vemtic::display
