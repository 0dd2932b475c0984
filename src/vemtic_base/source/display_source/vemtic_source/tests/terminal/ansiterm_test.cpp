// The ANSI and SCO ANSI terminals as stream scripts: bytes in, cursor, settings, answers and
// page pixels out, on the real legacy engine (8 x 20 cells, 80 x 24 grid).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "graphic/graph_font.h"
#include "graphic/lcd.h"
#include "ps_legacy/PS_Legacy.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

// A character as a glyph or table index (a plain char may be signed).
constexpr size_t Byte(char c) { return static_cast<unsigned char>(c); }

const std::string ESC = "\x1b";
const std::string CSI = "\x1b[";

struct Cursor {
  int32_t column, row;
};

struct Script {
  const char* name;
  std::string bytes;
  Cursor cursor;
  std::string answer;
};

class Ansi : public ::testing::Test {
 protected:
  Screen s;
  std::ostringstream out;
  TermCtrl ctrl{nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get()};
  base_terminal& term() { return *ctrl.current(); }
  void Run(const std::string& bytes) {
    for (char c : bytes) ctrl.put_char(static_cast<uint8_t>(c));
  }
};

// Each script runs on a container and controller of its own.
TEST(AnsiScripts, Cursor) {
  const Script scripts[] = {
      {"text advances", "abc", {4, 1}, ""},
      {"CSI 5 A from row 10", CSI + "10;1H" + CSI + "5A", {1, 5}, ""},
      {"CSI A without parameter does not move", CSI + "10;3H" + CSI + "A", {3, 10}, ""},
      {"CSI 0 B does not move", CSI + "10;3H" + CSI + "0B", {3, 10}, ""},
      {"CSI H homes", CSI + "10;3H" + CSI + "H", {1, 1}, ""},
      {"CSI f is H", CSI + "4;9f", {9, 4}, ""},
      {"CUP clamps to the grid", CSI + "99;200H", {80, 24}, ""},
      {"CUF stops at the last column", CSI + "78C" + CSI + "5C", {80, 1}, ""},
      {"CUB stops at column 1", "ab" + CSI + "9D", {1, 1}, ""},
      {"CPR answers column;row and CR", CSI + "2;7H" + CSI + "6n", {7, 2}, ESC + "[7;2R\r"},
      {"status answers 0n", CSI + "5n", {1, 1}, ESC + "[0n\r"},
      {"other status: no answer", CSI + "7n", {1, 1}, ""},
      {"identify", ESC + "Z", {1, 1}, ESC + "/Z\r"},
      {"EOT after answers with mode 23, no CR with 24 reset", CSI + "23h" + CSI + "24l" + CSI + "6n", {1, 1},
       ESC + "[1;1R\x04"},
      {"tab stops", "\t", {8, 1}, ""},
      {"tab from 79 to 80", CSI + "1;79H\t", {80, 1}, ""},
      {"tab from 80 stays", CSI + "1;80H\t", {80, 1}, ""},
      {"BS", "abc\b", {3, 1}, ""},
      {"LF keeps the column", "ab\n", {3, 2}, ""},
      {"CR", "ab\r", {1, 1}, ""},
      {"LF with mode 22 returns", CSI + "22hab\n", {1, 2}, ""},
      {"CR with mode 20 moves down", CSI + "20hab\r", {1, 2}, ""},
      {"ESC D moves down, ESC E keeps the column", "ab" + ESC + "D" + ESC + "E", {3, 3}, ""},
      {"ESC D on the last row does not move", CSI + "24;5H" + ESC + "D", {5, 24}, ""},
      {"ESC M on row 1 stays", ESC + "M", {1, 1}, ""},
      {"ESC A, B, C", CSI + "5;5H" + ESC + "A" + ESC + "C" + ESC + "C" + ESC + "B", {7, 5}, ""},
      {"save and restore", CSI + "5;6H" + ESC + "7" + CSI + "H" + ESC + "8", {6, 5}, ""},
      {"no wrap by default", CSI + "1;79Habc", {80, 1}, ""},
      {"wrap with ?7", CSI + "?7h" + CSI + "1;79Habc", {2, 2}, ""},
      {"wrap on the last row stays on the row", CSI + "?7h" + CSI + "24;80Hab", {2, 24}, ""},
      {"LF on the last row stays there", CSI + "24;4H\n", {4, 24}, ""},
      {"LF below the last row jumps home with ?4", CSI + "?4h" + CSI + "24;4H\n", {1, 1}, ""},
      {"0 byte advances", std::string("a\0b", 3), {4, 1}, ""},
      {"an unknown escape letter is drawn", ESC + "Q", {2, 1}, ""},
      {"a control character ends a CSI", CSI + "5\nA", {2, 2}, ""},
      // Only the first 39 bytes are kept: "111" is the row, the column is missing.
      {"overlong CSI stays bounded", CSI + std::string(200, '1') + ";3H", {1, 24}, ""},
      {"more than twenty parameters", CSI + "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22m", {1, 1}, ""},
  };
  for (const Script& sc : scripts) {
    Screen fresh;
    std::ostringstream answer;
    TermCtrl c(nullptr, &answer, nullptr, nullptr, nullptr, nullptr, fresh.container.get());
    for (char b : sc.bytes) c.put_char(static_cast<uint8_t>(b));
    EXPECT_EQ(c.geometry().column, sc.cursor.column) << sc.name;
    EXPECT_EQ(c.geometry().row, sc.cursor.row) << sc.name;
    EXPECT_EQ(answer.str(), sc.answer) << sc.name;
  }
}

TEST_F(Ansi, ModesAndSettings) {
  struct Case {
    std::string bytes;
    int word;
    int32_t value;
  } const cases[] = {
      {CSI + "2h", kSetKeysToMaster, 0}, {CSI + "2l", kSetKeysToMaster, 1}, {CSI + "20h", kSetCrLf, 1},
      {CSI + "22h", kSetLfCr, 1},       {CSI + "23h", kSetAnswerEot, 1},   {CSI + "24l", kSetAnswerCr, 0},
      {CSI + "26h", kSetStored26, 1},   {CSI + "37h", kSetNoDrain, 0},     {CSI + "37l", kSetNoDrain, 1},
      {CSI + "50h", kSetStored50, 1},   {CSI + "60h", kSetStored50, 0},    {CSI + "60l", kSetStored50, 1},
      {CSI + "?4h", kSetScroll, 0},     {CSI + "?4l", kSetScroll, 1},      {CSI + "?7h", kSetWrap, 1},
      {CSI + "?9h", kSetLfErase, 1},    {CSI + "?9l", kSetLfErase, 0},     {CSI + "20;?7h", kSetWrap, 1},
  };
  for (const auto& c : cases) {
    Run(c.bytes);
    EXPECT_EQ(ctrl.settings().word[c.word], c.value) << c.bytes.substr(2);
  }
  Run(CSI + "29h");
  EXPECT_EQ(ctrl.geometry().flags & 2, 2);
  Run(CSI + "27h");
  EXPECT_EQ(ctrl.geometry().flags & 1, 0);
  Run(CSI + "27l");
  EXPECT_EQ(ctrl.geometry().flags & 1, 1);
}

TEST_F(Ansi, Attributes) {
  Run(CSI + "1;31m");
  EXPECT_EQ(ctrl.attributes().bold, 1);
  EXPECT_EQ(ctrl.colours().foreground, 2);
  Run(CSI + "4;7;9;2m");
  Run(CSI + "m");
  const TextAttributes& a = ctrl.attributes();
  EXPECT_EQ(a.bold + a.underlined + a.inverse + a.crossed + a.overlined, 0);
  EXPECT_EQ(ctrl.colours().foreground, 2);  // colours survive CSI m
  const uint8_t expected[8] = {0, 2, 3, 5, 4, 7, 6, 1};
  for (int k = 0; k < 8; ++k) {
    Run(CSI + std::to_string(30 + k) + "m");
    EXPECT_EQ(ctrl.colours().foreground, expected[k]) << 30 + k;
  }
  Run(CSI + "92m");
  EXPECT_EQ(ctrl.raster_mode(), 2);
  Run(CSI + "51;51;51m");
  EXPECT_EQ(ctrl.attributes().bold, 1);
  // Super- and subscript move the baseline and end with code 0.
  Run(CSI + "55m");
  EXPECT_EQ(ctrl.attributes().script, 1);
  EXPECT_EQ(ctrl.geometry().baseline, 1);
  Run(CSI + "50m");  // the subscript toggle leaves a superscript alone
  EXPECT_EQ(ctrl.attributes().script, 1);
  Run(CSI + "55m");
  EXPECT_EQ(ctrl.attributes().script, 0);
  Run(CSI + "50m");
  EXPECT_EQ(ctrl.geometry().baseline, -1);
  Run(CSI + "0m");
  EXPECT_EQ(ctrl.attributes().script, 0);
  EXPECT_EQ(ctrl.geometry().baseline, 0);
  // ESC K and L are partial line down and up.
  Run(ESC + "K");
  EXPECT_EQ(ctrl.attributes().script, 2);
  Run(ESC + "L");
  EXPECT_EQ(ctrl.attributes().script, 0);
}

TEST_F(Ansi, DesignatorsAndShift) {
  Run(ESC + "(X" + ESC + ")Y");
  EXPECT_EQ(ctrl.attributes().g0, 'X');
  EXPECT_EQ(ctrl.attributes().g1, 'Y');
  Run("\x0e");
  EXPECT_EQ(ctrl.attributes().active_set, 1);
  Run("\x0f");
  EXPECT_EQ(ctrl.attributes().active_set, 0);
}

TEST_F(Ansi, EscCEndsTheTerminal) {
  Run(ESC + "c");
  EXPECT_EQ(ctrl.get_request(), kTermRequestFinished);
  ctrl.clear_request();
  EXPECT_EQ(ctrl.get_request(), kTermRequestNone);
}

TEST_F(Ansi, CellTables) {
  auto* ansi = static_cast<ansiterm*>(ctrl.current());
  ASSERT_EQ(ansi->column_table().size(), 81u);
  ASSERT_EQ(ansi->row_table().size(), 25u);
  EXPECT_EQ(ansi->column_table()[1], 0);
  EXPECT_EQ(ansi->column_table()[80], 632);
  EXPECT_EQ(ansi->row_table()[1], 460);
  EXPECT_EQ(ansi->row_table()[24], 0);
}

// Pixel rows that an erase fills on the visible page (legacy y 0 is the bottom row).
std::vector<int> FilledRows(Screen& s, uint8_t before) {
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y) {
    if (s.pixel(0, 10, static_cast<uint32_t>(y)) != before) rows.push_back(y);
  }
  return rows;
}

TEST(AnsiScripts, EraseDisplayRectangles) {
  // Background 0 (code 40 is not an SGR of this terminal: set it directly) so the fill
  // differs from the cleared page.
  struct Case {
    int mode;
    int row;
    int top, bottom;  // first and last filled pixel row from the top, -1 when none
  } const cases[] = {
      // Cursor row 5 to the bottom: (R - r + 1) * h - 2 = 398 pixels up from the bottom.
      {0, 5, 479 - 398, 479},
      // The top to the cursor row: from (R - r) * h = 380 up.
      {1, 5, 0, 479 - 380},
      {3, 5, -1, -1},
  };
  // The erase clears the background layer's bits: the legacy colour maps, not the palette.
  for (const Case& c : cases) {
    Screen fresh;
    graph_set_palette256(0);
    TermCtrl t(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fresh.container.get());
    t.colours().background = 3;
    std::memset(fresh.page(0), 0xFF, 640 * 480);
    const std::string move = CSI + std::to_string(c.row) + ";1H" + CSI + std::to_string(c.mode) + "J";
    for (char b : move) t.put_char(static_cast<uint8_t>(b));
    const std::vector<int> rows = FilledRows(fresh, 0xFF);
    if (c.top < 0) {
      EXPECT_TRUE(rows.empty()) << c.mode;
      continue;
    }
    ASSERT_FALSE(rows.empty()) << c.mode;
    EXPECT_NEAR(rows.front(), c.top, 1) << "mode " << c.mode;
    EXPECT_NEAR(rows.back(), c.bottom, 1) << "mode " << c.mode;
    EXPECT_EQ(t.geometry().row, c.row);  // the cursor does not move
  }
  graph_set_palette256(1);
}

// With the 256-colour palette a pixel has no layer bits: the erase paints the screen's
// background colour (black in normal display, white when inverted).
TEST(AnsiScripts, EraseDisplayIn256Colours) {
  for (uint32_t inverse : {0u, 1u}) {
    Screen fresh;
    ASSERT_EQ(graph_uses_palette256(), 1u);
    fresh.container->SetInverseMode(inverse);
    TermCtrl t(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, fresh.container.get());
    ASSERT_EQ(t.colours().background, 7);
    std::memset(fresh.page(0), 0x04, 640 * 480);
    for (char b : CSI + "2J") t.put_char(static_cast<uint8_t>(b));
    const uint8_t background = inverse ? 223 : 216;
    EXPECT_EQ(fresh.pixel(0, 320, 240), background) << inverse;
    EXPECT_EQ(fresh.pixel(0, 5, 5), background) << inverse;
  }
}

TEST_F(Ansi, ScoColours) {
  Run(ESC + "%!7");
  EXPECT_EQ(ctrl.get_mode(), 9);
  EXPECT_STREQ(ctrl.current()->name(), "SCO ANSI Terminal");
  const uint8_t expected[8] = {0, 2, 3, 5, 4, 7, 6, 1};
  for (int k = 0; k < 8; ++k) {
    Run(CSI + std::to_string(30 + k) + "m");
    EXPECT_EQ(ctrl.colours().selector, expected[k]);
  }
  const int32_t table[8] = {0, 15, 12, 10, 9, 14, 11, 13};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(real_ansiterm::sco_colour(static_cast<uint8_t>(k)), table[k]);
}

const TerminalImageParts* HandBuiltParts(const MonitorImageRecord*) {
  static uint8_t national[2 * 42] = {};
  static uint8_t pictograms[3 * 800] = {};
  static TerminalImageParts parts;
  national[0] = 'D';
  national[1] = 1;
  national[2] = 0x7B;  // new code for '['
  national[3] = '[';
  national[42] = 'X';
  parts.national_tables = national;
  parts.national_count = 2;
  parts.pictograms = pictograms;
  parts.pictogram_count = 3;
  return &parts;
}

TEST_F(Ansi, NationalTablesAndPictograms) {
  MonitorImageRecord record{};
  TermCtrlTerminalFactory terminals;
  terminals.image_parts = &HandBuiltParts;
  TermCtrl own(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get(), terminals);
  own.set_option_all(&record);
  auto* ansi = static_cast<ansiterm*>(own.current());
  int32_t table[256];
  int32_t flag = 0;
  ansi->national_table('D', table, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(table[Byte('[')], 0x7B);
  EXPECT_EQ(table[Byte('A')], 'A');
  flag = 7;
  ansi->national_table('Q', table, &flag);
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(table[Byte('[')], '[');
  // Pictogram numbers past the table's real count are not drawn (nor read).
  for (char c : CSI + "2z" + CSI + "3z" + CSI + "224z" + CSI + "999z") own.put_char(static_cast<uint8_t>(c));
  EXPECT_EQ(own.geometry().column, 1);
}

TEST(AnsiWide, PageWidth800CountsAs640) {
  Screen s;
  struct Wide : ansiterm {
    explicit Wide(RuntimeContainer* surface) : ansiterm(nullptr, nullptr, nullptr, nullptr, surface) {
      page_width_ = 800;
      init_grid();
    }
  } wide(s.container.get());
  EXPECT_EQ(wide.grid().columns, 80);
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

// The legacy back-end that notes the names of the fonts the terminal asks for.
class FontNoting : public PS_Legacy {
 public:
  FontNoting(RuntimeContainer& c, uint8_t* frame) : PS_Legacy(c, 640, 480, frame, 1) {}
  int32_t selectfont(const char* name, double size) override {
    names.push_back(name);
    sizes.push_back(size);
    return PS_Legacy::selectfont(name, size);
  }
  std::vector<std::string> names;
  std::vector<double> sizes;
};

TEST(AnsiFonts, NamesFollowDesignatorAndAttributes) {
  Screen s;
  FontNoting noting(*s.container, s.page(0));
  PS* legacy = s.container->GetTerminalBackend();
  s.container->SetTerminalBackend(&noting);
  {
    TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
    struct Case {
      std::string bytes;
      const char* name;
    } const cases[] = {
        {"\x0e", "Terminal K"},
        {"\x0f", "Terminal B"},
        {"\x1b[1;4;7m", "Terminal B bold underlined invers"},
        {"\x1b[0;2;9m", "Terminal B overlined crossed"},
        {"\x1b[m\x1b(X", "Terminal X"},
        {"\x1b%!3\x1b" "F", "Terminal 0"},  // VT52 line graphics
        {"\x1bG\x1bp", "Terminal B invers"},
    };
    for (const auto& c : cases) {
      noting.names.clear();
      for (char b : c.bytes) ctrl.put_char(static_cast<uint8_t>(b));
      ASSERT_FALSE(noting.names.empty()) << c.name;
      EXPECT_EQ(noting.names.back(), c.name);
      EXPECT_EQ(noting.sizes.back(), 1);
    }
  }
  s.container->SetTerminalBackend(legacy);
}

TEST(AnsiBlocks, ATerminalOfTheControllerLeavesTheSharedBlocks) {
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  { ansiterm own(nullptr, nullptr, nullptr, &ctrl); EXPECT_TRUE(own.shared()); }
  EXPECT_EQ(ctrl.settings().word[kSetBeepMs], 400);  // still readable (ASan watches)
  ansiterm alone(nullptr, nullptr, nullptr, nullptr, s.container.get());
  EXPECT_FALSE(alone.shared());
  EXPECT_NE(&alone.settings(), &ctrl.settings());
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

const TerminalImageParts* ImageFonts(const MonitorImageRecord*) {
  static uint8_t national[42] = {'D', 0, 0x7B, '['};
  static TerminalImageParts parts;
  parts.national_tables = national;
  parts.national_count = 1;
  parts.font1 = "imagefont1";
  parts.graphics_font = "imagegraphics";
  parts.font_size = 1;
  return &parts;
}

TEST(AnsiFonts, MissingFontsAreBuiltFromTheImageFonts) {
  Screen s;
  graph_font_t* text = nullptr;
  graph_font_t* graphics = nullptr;
  ASSERT_EQ(graph_font_load("imagefont1", 1, graph_builtin_glyphs, 0, 255, &text), 0u);
  // The line graphics differ from the text font: the glyphs inverted.
  static uint8_t inverted[256 * 20];
  for (size_t k = 0; k < sizeof inverted; ++k) inverted[k] = static_cast<uint8_t>(~graph_builtin_glyphs[k]);
  ASSERT_EQ(graph_font_load("imagegraphics", 1, inverted, 0, 255, &graphics), 0u);
  MonitorImageRecord record{};
  TermCtrlTerminalFactory terminals;
  terminals.image_parts = &ImageFonts;
  {
    TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, &record, s.container.get(), terminals);
    for (char b : std::string("\x1b(D")) ctrl.put_char(static_cast<uint8_t>(b));
    graph_font_t* built = nullptr;
    ASSERT_EQ(graph_font_open("Terminal D", 1, &built), 0u);
    const size_t cell = built->width * built->height;
    EXPECT_EQ(std::memcmp(built->glyphs[Byte('[')], text->glyphs[0x7B], cell), 0);  // national code
    EXPECT_EQ(std::memcmp(built->glyphs[Byte('A')], text->glyphs[Byte('A')], cell), 0);
    for (char b : std::string("\x1b(0")) ctrl.put_char(static_cast<uint8_t>(b));
    graph_font_t* lines = nullptr;
    ASSERT_EQ(graph_font_open("Terminal 0", 1, &lines), 0u);
    EXPECT_EQ(std::memcmp(lines->glyphs[Byte('q')], graphics->glyphs[Byte('q')], cell), 0);
    EXPECT_EQ(std::memcmp(lines->glyphs[Byte('A')], text->glyphs[Byte('A')], cell), 0);
  }
  graph_fonts_free();
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

// Where a part of a stream leaves the cell and the text cursor.
struct After {
  int32_t column, row, mode;
  int32_t cursor_x, cursor_y;
  uint8_t cursor_enabled, cursor_drawn;
  uint32_t blink_phase;
  uint64_t blink_elapsed;
  bool operator==(const After& o) const {
    return column == o.column && row == o.row && mode == o.mode && cursor_x == o.cursor_x &&
           cursor_y == o.cursor_y && cursor_enabled == o.cursor_enabled && cursor_drawn == o.cursor_drawn &&
           blink_phase == o.blink_phase && blink_elapsed == o.blink_elapsed;
  }
};
std::ostream& operator<<(std::ostream& out, const After& a) {
  return out << "cell " << a.column << "," << a.row << " mode " << a.mode << " cursor " << a.cursor_x << ","
             << a.cursor_y << " enabled " << int{a.cursor_enabled} << " drawn " << int{a.cursor_drawn} << " phase "
             << a.blink_phase << " elapsed " << a.blink_elapsed;
}

// What a stream leaves behind: every page's pixels, the state after each part, the answers.
struct Outcome {
  std::vector<std::vector<uint8_t>> pages;
  std::vector<After> after;
  std::string answers;
};

// The parts of a stream through a controller on a fresh screen, handed over in pieces of `step`
// bytes (0: byte by byte through put_char). Before each part the cursor is drawn on its cell
// half through its blink, as the blink leaves it between two records.
Outcome Drive(const std::vector<std::string>& parts, size_t step) {
  Screen s;
  std::ostringstream out;
  TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get());
  ::Cursor& cursor = vemtic::display::GraphicController::Of(*s.container)->cursor();
  cursor.Show();
  Outcome o;
  for (const std::string& part : parts) {
    cursor.DrawAt(80, 200);
    cursor.BlinkElapsed(250);
    const auto* bytes = reinterpret_cast<const uint8_t*>(part.data());
    if (step == 0) {
      for (uint8_t b : part) ctrl.put_char(b);
    } else {
      for (size_t k = 0; k < part.size(); k += step) {
        ctrl.put_block(bytes + k, static_cast<uint32_t>(std::min(step, part.size() - k)));
      }
    }
    o.after.push_back(After{ctrl.geometry().column, ctrl.geometry().row, ctrl.get_mode(), cursor.x(), cursor.y(),
                            cursor.enabled(), cursor.drawn(), cursor.BlinkPhase(), cursor.BlinkElapsed(0)});
  }
  for (uint32_t n = 0; n < kGraphPageCount; ++n) {
    o.pages.emplace_back(s.page(n), s.page(n) + 640 * 480);
  }
  o.answers = out.str();
  return o;
}

// The character terminals draw runs of text at once: in any pieces, a stream draws the same
// pixels, leaves the same cell and cursor and gives the same answers as byte by byte.
TEST(AnsiBlocks, RunsOfTextDrawAsBytes) {
  std::string text;
  for (int c = 0; c < 256; ++c) {
    if (c != 4 && c != 24 && c != 26 && (c < 7 || c > 15) && c != 27) text.push_back(static_cast<char>(c));
  }
  // Each part ends in text, whose run erases the cursor: past the row's end without wrapping,
  // then with it; on the last row with a line feed that scrolls; attributes, colours, control
  // characters and cursor modes between runs.
  const std::vector<std::string> body = {
      "first",
      CSI + "1;70H" + "stops at the last column" + CSI + "?7h" + CSI + "2;70H" + "wraps onto the next row",
      CSI + "1;31m" + "red bold" + CSI + "0m" + "\b\tx\ry and more",
      CSI + "24;75H" + "scrolls the page\n" + "after" + CSI + "27l" + CSI + "29h" + "shown",
      CSI + "7m" + text + CSI + "6n" + "\x01\x02" + ESC + "7" + "saved" + ESC + "8" + "the end",
  };
  const struct {
    const char* name;
    std::string select;
  } terminals[] = {
      {"ANSI", ""}, {"SCO ANSI", ESC + "%!7"}, {"VT52", ESC + "%!3"}, {"WNX", ESC + "%!9"},
  };
  for (const auto& t : terminals) {
    std::vector<std::string> parts = body;
    parts.front() = t.select + parts.front();
    const Outcome bytes = Drive(parts, 0);
    for (size_t step : {1u, 5u, 64u, 4096u}) {
      const Outcome blocks = Drive(parts, step);
      for (uint32_t n = 0; n < kGraphPageCount; ++n) {
        EXPECT_TRUE(blocks.pages[n] == bytes.pages[n]) << t.name << ", pieces of " << step << ", page " << n;
      }
      for (size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(blocks.after[k], bytes.after[k]) << t.name << ", pieces of " << step << ", part " << k;
      }
      EXPECT_EQ(blocks.answers, bytes.answers) << t.name << ", pieces of " << step;
    }
  }
}

}  // namespace
}  // namespace terminal_test
