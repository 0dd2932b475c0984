// The Download panel: word wrap, the display lines of the items, which rows it shows, the bars
// and the visible-rows count it leaves for the controller.
#include <gtest/gtest.h>

#include "system_screens_fixture.h"
#include "system_screens_paint.h"

namespace screens_test {
namespace {

using vemtic::display::screens::NextWrappedLine;
using vemtic::display::screens::PanelLine;
using vemtic::display::screens::PanelLines;
using vemtic::display::screens::PanelRows;
using vemtic::display::screens::TextMeasure;

// Ten units for every character (UTF-8 continuation bytes add nothing).
uint32_t TenPerCharacter(const std::string& text) {
  uint32_t width = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) width += 10;
  }
  return width;
}

std::vector<std::string> WrapAll(std::string text, double max_width) {
  std::vector<std::string> lines;
  int guard = 0;
  do {
    lines.push_back(NextWrappedLine(text, max_width, TenPerCharacter));
  } while (!text.empty() && ++guard < 1000);
  EXPECT_LT(guard, 1000) << "the wrap did not come to an end";
  return lines;
}

struct WrapCase {
  const char* text;
  double max_width;
  std::vector<std::string> lines;
};

const WrapCase kWrapCases[] = {
    {"hello world", 200, {"hello world"}},
    {"hello world", 110, {"hello world"}},  // exactly the maximum still fits whole
    {"hello world", 100, {"hello", "world"}},
    {"one two three four", 100, {"one two", "three four"}},
    {"  lead  blanks", 1000, {"lead  blanks"}},
    {"ab\tcd ef", 50, {"ab", "cd ef"}},                      // a tab separates words too
    {"aaaa bbbb", 40, {"aaaa", "bbbb"}},                     // a word of exactly the maximum stands alone
    {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}},          // a word wider than the column is cut
    {"ab abcdefghijkl", 50, {"ab", "abcde", "fghij", "kl"}},
    {"abc", 5, {"a", "b", "c"}},       // narrower than one character: one character per line
    {"abc", -10, {"a", "b", "c"}},
    {"\xC3\xA4\xC3\xB6\xC3\xBC", 15, {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC"}},  // never splits a character
    {"   ", 100, {""}},
    {"", 100, {""}},
};

TEST(PanelWrap, Table) {
  for (const WrapCase& c : kWrapCases) {
    EXPECT_EQ(WrapAll(c.text, c.max_width), c.lines) << "'" << c.text << "' in " << c.max_width;
  }
}

TEST(PanelWrap, RestKeepsTheBlankThatEndedTheLine) {
  std::string rest = "hello world";
  EXPECT_EQ(NextWrappedLine(rest, 100, TenPerCharacter), "hello");
  EXPECT_EQ(rest, " world");
}

TEST(PanelLines, WrappedItemShowsItsSectionOnTheFirstLineOnly) {
  const std::vector<DownloadItem> items = {
      TextItem("Compiling", "hello world", true), TextItem("plain", "hello world", false),
      BarItem("bar", 200, 50), TextItem("empty", "", true)};
  const std::vector<PanelLine> lines = PanelLines(items, 100, TenPerCharacter);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].section, "Compiling");
  EXPECT_EQ(lines[0].text, "hello");
  EXPECT_EQ(lines[1].section, "");
  EXPECT_EQ(lines[1].text, "world");
  EXPECT_EQ(lines[2].text, "hello world");  // not wrapped, however wide
  EXPECT_EQ(lines[3].kind, vemtic::display::kDownloadBar);
  EXPECT_EQ(lines[3].percent, 25);
  EXPECT_EQ(lines[4].section, "empty");
}

std::vector<PanelLine> Numbered(int count) {
  std::vector<PanelLine> lines(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lines[static_cast<size_t>(i)].section = std::to_string(i + 1);
  return lines;
}

struct RowCase {
  int lines;
  double height;
  bool autoscroll;
  std::vector<std::string> rows;  // sections shown, top to bottom
};

std::vector<std::string> Range(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i <= last; ++i) out.push_back(std::to_string(i));
  return out;
}

std::vector<std::string> Append(std::vector<std::string> v, const std::string& s) {
  v.push_back(s);
  return v;
}

TEST(PanelRows, Table) {
  const RowCase cases[] = {
      {30, 400, true, Range(10, 30)},                    // 21 rows: the end of the list
      {30, 400, false, Append(Range(1, 20), "...")},     // the beginning and a "..." row
      {21, 400, false, Range(1, 21)},                    // exactly full: no "..."
      {22, 400, false, Append(Range(1, 20), "...")},
      {5, 400, true, Range(1, 5)},
      {0, 400, true, {}},
      {30, 300, true, Range(16, 30)},                    // (300 - 25) / 17 - 1 = 15 rows
      {30, 59, false, {"..."}},                          // one row: only the "..." row
      {30, 40, true, {}},                                // too low for any row
  };
  for (const RowCase& c : cases) {
    std::vector<std::string> shown;
    for (const PanelLine& line : PanelRows(Numbered(c.lines), c.height, c.autoscroll)) shown.push_back(line.section);
    EXPECT_EQ(shown, c.rows) << c.lines << " lines, height " << c.height << ", autoscroll " << c.autoscroll;
  }
}

// The drawn panel of the first start-up layout (720 x 400 at (0, 160)).
struct PanelFixture : ScreenFixture {
  PanelFixture() : ScreenFixture(1) {}
  double RowY(int row) const { return 160 + 400 - 49 - 17.0 * row; }
};

TEST(DownloadPanel, RowsAutoscrollAndVisibleRows) {
  PanelFixture f;
  for (int i = 1; i <= 30; ++i) f.items.push_back(TextItem("s" + std::to_string(i), "line " + std::to_string(i)));
  f.Draw(1);
  EXPECT_EQ(f.visible_rows, 21);
  EXPECT_FALSE(f.fb->Showed("s9"));
  const Shown* first = f.fb->Find("s10");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->x, 0, 0.01);
  EXPECT_NEAR(first->y, f.RowY(0), 0.01);
  const Shown* text = f.fb->Find("line 30");
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->x, 200, 0.01);
  EXPECT_NEAR(text->y, f.RowY(20), 0.01);

  f.autoscroll = false;
  f.Draw(1);
  EXPECT_EQ(f.visible_rows, 21);
  EXPECT_TRUE(f.fb->Showed("s20"));
  EXPECT_FALSE(f.fb->Showed("s21"));
  const Shown* more = f.fb->Find("...");
  ASSERT_NE(more, nullptr);
  EXPECT_NEAR(more->y, f.RowY(20), 0.01);

  f.items.resize(3);
  f.Draw(1);
  EXPECT_EQ(f.visible_rows, 3);
}

TEST(DownloadPanel, EmptyListDrawsNothingAndKeepsTheCount) {
  PanelFixture f;
  f.visible_rows = 10;
  f.Draw(1);
  EXPECT_EQ(f.visible_rows, 10);
  EXPECT_FALSE(f.fb->Showed("Download"));
  // Where the panel's left edge would be (left of the terminal picture), the page stays cleared.
  EXPECT_EQ(f.PagePixel(0, 200), ScreenFixture::PaletteColor(17));
  EXPECT_EQ(f.PagePixel(0, 500), ScreenFixture::PaletteColor(17));
}

TEST(DownloadPanel, WrappedTextTakesOneRowPerLine) {
  PanelFixture f;
  // The text column is 720 - 200 = 520 units wide: two long words cannot share a row.
  const std::string word1(40, 'x'), word2(40, 'y');
  f.items.push_back(TextItem("Error", word1 + " " + word2, true));
  f.Draw(1);
  EXPECT_EQ(f.visible_rows, 2);
  const Shown* first = f.fb->Find(word1);
  const Shown* second = f.fb->Find(word2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(first->y, f.RowY(0), 0.01);
  EXPECT_NEAR(second->y, f.RowY(1), 0.01);
  const Shown* section = f.fb->Find("Error");
  ASSERT_NE(section, nullptr);
  EXPECT_NEAR(section->y, f.RowY(0), 0.01);
}

TEST(DownloadPanel, Bars) {
  PanelFixture f;
  f.items.push_back(BarItem("full", 10, 10));
  f.items.push_back(BarItem("none", 10, 0));
  f.items.push_back(BarItem("unknown", 0, 42));
  f.items.push_back(BarItem("past", 10, 30));
  f.Draw(1);
  const uint32_t fg = ScreenFixture::PaletteColor(16), bg = ScreenFixture::PaletteColor(17);
  // Inside the bar outline (200 .. 300 by 12 units above the baseline).
  EXPECT_EQ(f.PagePixel(295, f.RowY(0) + 6), fg) << "100 % fills the whole bar";
  EXPECT_EQ(f.PagePixel(205, f.RowY(1) + 6), bg) << "0 % draws only the outline";
  EXPECT_EQ(f.PagePixel(200, f.RowY(1) + 6), fg) << "the outline";
  const Shown* hex = f.fb->Find("0x0000002a");
  ASSERT_NE(hex, nullptr);
  EXPECT_NEAR(hex->x, 210, 0.01);
  EXPECT_NEAR(hex->y, f.RowY(2) + 1, 0.01);
  EXPECT_TRUE(f.fb->Showed("0x0000001e")) << "more than 100 % shows the value";
}

TEST(DownloadPanel, NarrowerLayoutPanelIsScaled) {
  // Layout 5 draws its 337-wide panel under a horizontal scale of 0.95.
  ScreenFixture f(5);
  f.items.push_back(TextItem("sec", "text"));
  f.Draw(1);
  const Shown* text = f.fb->Find("text");
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->x, 200 * 0.95, 0.01);
  EXPECT_NEAR(text->y, 160 + 480 - 49, 0.01);
  EXPECT_EQ(f.visible_rows, 1);
}

}  // namespace
}  // namespace screens_test
