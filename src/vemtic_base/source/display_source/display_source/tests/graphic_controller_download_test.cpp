// The Download panel's item list: bars and text lines found by section, updated in place.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>

#include "graphic_controller_fixture.h"

namespace vemtic::display::test {
namespace {

// Feeds the Download panel of a real controller with sequences of calls and checks the item list
// it gives back. A call names a section: type 0 sets a bar's total, type 1 its current value,
// types 2 to 4 its text; a known section is changed in place, a new one goes to the end. The
// sequence table starts each case with a fresh fixture, while the later tests keep one controller
// to follow the autoscroll flag through clearing and to let two writer threads and a drawing
// thread use the list together.
struct Call {
  uint32_t type;
  const char* section;
  const char* text;
  bool wrap = false;
};

// One expected entry. For a bar, percent is current * 100 / total, truncated, or 101 when a value
// has come in while the total is 0. A section that has only had text keeps total, current and
// percent at 0.
struct Item {
  std::string section, text;
  uint32_t total, current;
  int32_t percent;
  uint32_t kind;
  bool wrap;
};

struct ItemCase {
  const char* name;
  std::vector<Call> calls;
  std::vector<Item> items;
};

// Each row gets its own fixture, so no section is left over from the row before. Total 3 and value
// 2 give 200 / 3 = 66; value 0xFFFFFFFF over total 1 would not fit in the int32_t percent, which
// stops at its maximum.
TEST(DownloadItems, Sequences) {
  // Numbers are read as signed 32-bit values but reported unsigned, so "-1" comes back as this.
  const uint32_t kMinus1 = 0xFFFFFFFFu;
  const ItemCase cases[] = {
      {"total 0 then value: no total known",
       {{0, "flash", "0"}, {1, "flash", "50"}},
       {{"flash", "", 0, 50, 101, kDownloadBar, false}}},
      {"a total arriving later gives the percentage",
       {{0, "flash", "0"}, {1, "flash", "50"}, {0, "flash", "200"}},
       {{"flash", "", 200, 50, 25, kDownloadBar, false}}},
      {"new bar from a total", {{0, "a", "300"}}, {{"a", "", 300, 0, 0, kDownloadBar, false}}},
      {"new bar from a value", {{1, "a", "7"}}, {{"a", "", 0, 7, 101, kDownloadBar, false}}},
      {"percent truncates",
       {{0, "a", "3"}, {1, "a", "2"}},
       {{"a", "", 3, 2, 66, kDownloadBar, false}}},
      {"text over a bar keeps its place and the wrap flag",
       {{0, "first", "10"}, {2, "second", "x", true}, {4, "first", "success", true}},
       {{"first", "success", 10, 0, 0, kDownloadText, false}, {"second", "x", 0, 0, 0, kDownloadText, true}}},
      {"a bar over a text keeps the text and wrap",
       {{2, "s", "Compiling", true}, {1, "s", "5"}, {3, "s", "failed"}},
       {{"s", "failed", 0, 5, 101, kDownloadText, true}}},
      {"second add keeps the position",
       {{2, "a", "1"}, {2, "b", "2"}, {2, "c", "3"}, {3, "b", "changed"}},
       {{"a", "1", 0, 0, 0, kDownloadText, false},
        {"b", "changed", 0, 0, 0, kDownloadText, false},
        {"c", "3", 0, 0, 0, kDownloadText, false}}},
      {"sections compare by every byte",
       {{2, "Error", "1"}, {2, "error", "2"}, {2, "Error ", "3"}},
       {{"Error", "1", 0, 0, 0, kDownloadText, false},
        {"error", "2", 0, 0, 0, kDownloadText, false},
        {"Error ", "3", 0, 0, 0, kDownloadText, false}}},
      {"types above 4 are ignored", {{5, "a", "x"}, {255, "b", "1"}}, {}},
      {"numbers: white space, sign, digits up to the first other character",
       {{1, "a", "  +42abc"}, {1, "b", "abc"}, {1, "c", "-1"}, {1, "d", ""}, {1, "e", "\t7 8"}},
       {{"a", "", 0, 42, 101, kDownloadBar, false},
        {"b", "", 0, 0, 101, kDownloadBar, false},
        {"c", "", 0, kMinus1, 101, kDownloadBar, false},
        {"d", "", 0, 0, 101, kDownloadBar, false},
        {"e", "", 0, 7, 101, kDownloadBar, false}}},
      {"numbers saturate at 32 bits",
       {{1, "a", "99999999999"}, {1, "b", "-99999999999"}},
       {{"a", "", 0, 2147483647u, 101, kDownloadBar, false},
        {"b", "", 0, 0x80000000u, 101, kDownloadBar, false}}},
      {"a value far above the total keeps the largest percentage",
       {{0, "a", "1"}, {1, "a", "-1"}},
       {{"a", "", 1, kMinus1, std::numeric_limits<int32_t>::max(), kDownloadBar, false}}},
      {"100 percent", {{0, "a", "40"}, {1, "a", "40"}}, {{"a", "", 40, 40, 100, kDownloadBar, false}}},
      {"missing texts count as empty",
       {{2, nullptr, nullptr}, {1, "n", nullptr}},
       {{"", "", 0, 0, 0, kDownloadText, false}, {"n", "", 0, 0, 101, kDownloadBar, false}}},
  };
  for (const ItemCase& c : cases) {
    ControllerFixture f;
    for (const Call& call : c.calls) f.controller->AddDownloadScreenText(call.type, call.section, call.text, true, call.wrap);
    const std::vector<DownloadItem> got = f.controller->GetDownloadItems();
    // Must end the test on a difference, because the loop below uses the size of got to index
    // c.items.
    ASSERT_EQ(got.size(), c.items.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const Item& want = c.items[i];
      EXPECT_EQ(got[i].section, want.section) << c.name << " item " << i;
      EXPECT_EQ(got[i].text, want.text) << c.name << " item " << i;
      EXPECT_EQ(got[i].total, want.total) << c.name << " item " << i;
      EXPECT_EQ(got[i].current, want.current) << c.name << " item " << i;
      EXPECT_EQ(got[i].percent, want.percent) << c.name << " item " << i;
      EXPECT_EQ(got[i].kind, want.kind) << c.name << " item " << i;
      EXPECT_EQ(got[i].wrap, want.wrap) << c.name << " item " << i;
    }
  }
}

// The flag follows the latest call, even one whose type adds no item, and clearing the list resets
// neither the flag nor the visible row count.
TEST(DownloadItems, AutoscrollFollowsEveryCallAndSurvivesClearing) {
  ControllerFixture f;
  EXPECT_TRUE(f.controller->GetDownloadAutoscroll());
  EXPECT_EQ(f.controller->GetVisibleDownloadRows(), 10);
  EXPECT_TRUE(f.controller->GetDownloadItems().empty());
  f.controller->AddDownloadScreenText(2, "a", "x", false, false);
  EXPECT_FALSE(f.controller->GetDownloadAutoscroll());
  f.controller->AddDownloadScreenText(9, "b", "ignored", true, false);  // stored before the type check
  EXPECT_TRUE(f.controller->GetDownloadAutoscroll());
  f.controller->AddDownloadScreenText(7, "b", "ignored", false, false);
  EXPECT_FALSE(f.controller->GetDownloadAutoscroll());
  EXPECT_EQ(f.controller->GetDownloadItems().size(), 1u);
  f.controller->ClearDownloadScreen();
  EXPECT_TRUE(f.controller->GetDownloadItems().empty());
  EXPECT_FALSE(f.controller->GetDownloadAutoscroll());
  EXPECT_EQ(f.controller->GetVisibleDownloadRows(), 10);
  // Values go through the text form with autoscroll on and no wrap.
  f.controller->AddDownloadScreenValue(1, "bytes", -5);
  // The total joins the bar that the value made first, so "bytes" stays one item with both
  // numbers.
  f.controller->AddDownloadScreenValue(0, "bytes", 10);
  f.controller->AddDownloadScreenValue(2, "line", 12);
  EXPECT_TRUE(f.controller->GetDownloadAutoscroll());
  const auto items = f.controller->GetDownloadItems();
  ASSERT_EQ(items.size(), 2u);
  // -5 as an unsigned 32-bit number.
  EXPECT_EQ(items[0].current, 0xFFFFFFFBu);
  EXPECT_EQ(items[0].total, 10u);
  EXPECT_EQ(items[1].text, "12");
  EXPECT_FALSE(items[1].wrap);
}

// Two writers fill the list while this thread draws and reads it; the final counts show that no
// add was lost.
TEST(DownloadItems, HostThreadsAndTheTerminalThreadShareTheList) {
  ControllerFixture f;
  GraphicController* gc = f.controller;
  auto writer = [gc](char prefix) {
    for (int i = 0; i < 300; ++i) {
      const std::string section = std::string(1, prefix) + std::to_string(i);
      // The prefix keeps the two threads' sections apart, so each turn of the loop adds one new
      // item: 2 x 300 = 600.
      gc->AddDownloadScreenValue(0, section.c_str(), 100);
      gc->AddDownloadScreenValue(1, section.c_str(), i % 101);
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  // The terminal thread draws meanwhile (the screens read the list under its lock).
  for (int pass = 0; pass < 20; ++pass) {
    gc->DrawDisplayPostscriptProject(kTerminalModeDownload);
    gc->GetDownloadItems();
  }
  // Both writers hold a plain pointer to the fixture's controller, so they must end before the
  // fixture goes; joining also makes the list final for the checks below.
  a.join();
  b.join();
  const auto items = gc->GetDownloadItems();
  ASSERT_EQ(items.size(), 600u);
  for (const DownloadItem& item : items) {
    EXPECT_EQ(item.total, 100u);
    // With a total of 100 the percentage equals the value, which i % 101 keeps within 0 to 100.
    EXPECT_EQ(item.percent, static_cast<int32_t>(item.current));
  }
}

}  // namespace
}  // namespace vemtic::display::test
