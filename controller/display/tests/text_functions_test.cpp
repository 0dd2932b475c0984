// The text functions of the display through opDisplayCAN and the module peer: pages, selection,
// the 5 s displays, the message-code blink, scrolling, the backlight key and the field test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_roots.h"

namespace display_test {
namespace {

// Lengths of the runs of equal values of a column from row `first` on, with their values.
std::vector<std::pair<std::string, int>> Runs(const machine_testing::CycleTable& t, const char* column, int first) {
  std::vector<std::pair<std::string, int>> runs;
  for (int row = first; row < t.Rows(); ++row) {
    const std::string v = t.Value(column, row);
    if (runs.empty() || runs.back().first != v) {
      runs.push_back({v, 1});
    } else {
      ++runs.back().second;
    }
  }
  return runs;
}

std::string Show(const std::vector<std::pair<std::string, int>>& runs) {
  std::string s;
  for (const auto& r : runs) s += r.first + "x" + std::to_string(r.second) + " ";
  return s;
}

struct TextRun {
  RootPlayer p;
  DisplayRoot root;
  explicit TextRun(int type = 0, std::vector<int> inputs = {}) {
    p.SetParameter("CDDisplayType", type);
    p.SetParameter("CDErrCodeShowTime", 1000);
    p.SetParameter("CDTextShiftDelay", 150);
    root.inputs = std::move(inputs);
    root.view = type != 5;
  }
  void Run(int cycles) {
    p.SetRoot(root.Make());
    p.Run(cycles);
  }
  const machine_testing::CycleTable& t() const { return p.table(); }
};

TEST(TextFunctions, ThePageKeyCyclesTwoThreeFourAndTheBlankRequestSelectsFour) {
  TextRun r(0, {2, 3, 4, 6, 97});
  // Presses take effect on release.
  r.p.script().Set("in3", 0, 2).Set("in4", 0, 800).Set("in6", 0, 345);
  for (int release : {4, 8, 12}) r.p.script().Set("in2", release - 2, 1).Set("in2", release, 0);
  r.p.script().Set("in97", 16, 1);
  r.Run(18);
  EXPECT_EQ(r.t().Column("page", 0, 14), "2 2 2 2 3 3 3 3 4 4 4 4 2 2") << r.t().Print();
  EXPECT_EQ(r.t().Column("five", 3, 2), "' 800 ' ' 345 '");
  EXPECT_EQ(r.t().Value("five", 8), "'     '");
  EXPECT_EQ(r.t().Column("page", 16, 2), "4 4");
}

TEST(TextFunctions, InitialPagesOutsideTwoToFourAndTheNapDisplayGiveTwo) {
  struct Case {
    int type, initial;
    const char* pages;  // cycles 0, 5, 9
  } cases[] = {{0, 0, "2 3 4"}, {0, 7, "2 3 4"}, {1, 3, "3 4 2"}, {4, 4, "4 2 3"}, {5, 3, "2 2 2"}};
  for (const Case& c : cases) {
    TextRun r(c.type, {2, 3, 97});
    r.p.script().Set("in3", 0, c.initial).Set("in2", 3, 1).Set("in2", 5, 0).Set("in2", 7, 1).Set("in2", 9, 0);
    // The blank-page request does nothing on a NAP display.
    if (c.type == 5) r.p.script().Set("in97", 1, 1);
    r.Run(10);
    EXPECT_EQ(r.t().Value("page", 0) + " " + r.t().Value("page", 5) + " " + r.t().Value("page", 9), c.pages)
        << "type " << c.type << " initial " << c.initial;
  }
}

TEST(TextFunctions, SelectionPriority) {
  // From cycle 1: message code, value display, a change of A, a change of B, the ride-control
  // text; each row drops the requests above it.
  struct Case {
    bool code, value, a, b, ride;
    const char* shown;
  } cases[] = {
      {true, true, true, true, true, "'M1A2B'"},   {false, true, true, true, true, "'Y  42'"},
      {false, false, true, true, true, "' -3- '"}, {false, false, false, true, true, "'1234 '"},
      {false, false, false, false, true, "'SPEED'"}, {false, false, false, false, false, "'   0 '"},
  };
  for (const Case& c : cases) {
    TextRun r(0, {96, 98, 99, 100, 101, 102, 103, 104, 105});
    r.p.script().Set("in101", 0, 0x1A2B).Set("in98", 0, 42).Set("in99", 0, 1).Set("in105", 0, 1);
    if (c.code) r.p.script().Set("in100", 1, 1);
    if (c.value) r.p.script().Set("in96", 1, 1);
    if (c.a) r.p.script().Set("in102", 1, 3);
    if (c.b) r.p.script().Set("in103", 1, 1234);
    if (c.ride) r.p.script().Set("in104", 1, 1);
    r.Run(3);
    EXPECT_EQ(r.t().Value("five", 2), c.shown) << r.t().Print();
  }
}

TEST(TextFunctions, AChangedValueShowsForFiveSecondsAfterItsLastChange) {
  TextRun r(0, {102, 103, 104, 105});
  r.p.script().Set("in103", 10, 77).Set("in103", 100, 78).Set("in104", 800, 1).Set("in105", 0, 1);
  r.p.script().Set("in102", 1200, 5);
  r.Run(1600);
  const auto runs = Runs(r.t(), "five", 0);
  // The self-test's first cycle, page 2 until cycle 10, B from its first change until 5 s after
  // its second (cycle 100: 334 cycles, the last with 4995 ms), page 2, the ride-control text for
  // 5 s, page 2, A for 5 s.
  EXPECT_EQ(Show(runs), "' TEST'x1 '   0 'x9 '  77 'x90 '  78 'x334 '   0 'x366 'SPEED'x334 '   0 'x66 ' -5- 'x334 "
                        "'   0 'x66 ");
}

TEST(TextFunctions, AMessageCodeShowsForTheShowTimeAndReturnsEightHundredMillisecondsAfterBlanking) {
  TextRun r(0, {100, 101});
  r.p.script().Set("in101", 0, 0x1A2B).Set("in100", 10, 1);
  r.Run(300);
  const auto runs = Runs(r.t(), "five", 10);
  ASSERT_GE(runs.size(), 4u) << Show(runs);
  // 1000 ms shown (67 cycles: the first with more than 1000 ms ends it), 810 ms blank, again.
  EXPECT_EQ(Show({runs.begin(), runs.begin() + 4}), "'M1A2B'x67 '     'x54 'M1A2B'x67 '     'x54 ");
  // The blank-phase flag rises 300 ms into the blank.
  EXPECT_EQ(r.t().Value("blank", 10 + 67 + 20), "1");
  EXPECT_EQ(r.t().Value("blank", 10 + 67 + 19), "0");
}

TEST(TextFunctions, ACodeAboveSixteenBitsScrollsOverNineCharacters) {
  TextRun r(0, {100, 101});
  r.p.script().Set("in101", 0, 0x12345678).Set("in100", 10, 1);
  r.Run(340);
  const auto runs = Runs(r.t(), "five", 10);
  // The show time and 150 ms, then one character every 150 ms (10 cycles); the last window keeps
  // its first character dark for the show time; then the blank of the blink and the next round.
  ASSERT_GE(runs.size(), 9u) << Show(runs);
  EXPECT_EQ(Show({runs.begin(), runs.begin() + 9}),
            "'M1234'x77 '12345'x10 '23456'x10 '34567'x10 '45678'x10 ' 5678'x66 '     'x54 'M1234'x77 '12345'x10 ");
}

TEST(TextFunctions, TheBacklightKeyStepsByTenAndWrapsToTheMinimum) {
  struct Case {
    double level;
    bool edited_value;
    const char* light;  // before and after the release
  } cases[] = {{95, false, "95 20"}, {85, false, "85 95"}, {95, true, "95 95"}, {10, false, "20 20"},
               {100, false, "100 20"}};
  for (const Case& c : cases) {
    TextRun r(0, {48, 84, 96});
    r.p.SetParameter("CRMoncanBacklightMin", 20);
    r.p.script().Set("in48", 0, c.level).Set("in84", 2, 1).Set("in84", 4, 0).Set("in96", 0, c.edited_value);
    r.Run(6);
    EXPECT_EQ(r.t().Value("light", 3) + " " + r.t().Value("light", 4), c.light) << c.level;
    EXPECT_EQ(r.t().Value("light", 5), r.t().Value("light", 3));
  }
}

TEST(TextFunctions, TheFieldTestPutsFixedContentsOnBothFields) {
  struct Case {
    int use;
    const char *five, *two;
  } cases[] = {{0, "'     '", "'  '"}, {1, "'00123'", "'23'"}, {2, "'TEXT1'", "'AA'"}, {5, "'     '", "'  '"}};
  for (const Case& c : cases) {
    TextRun r(0);
    r.p.SetParameter("CXTestMoncanEnable", 1);
    r.p.SetParameter("CDTestMoncanUse", c.use);
    r.p.SetParameter("CDTestMoncanInt", 123);
    r.p.SetParameter("CDTestMoncanBase", 10);
    r.Run(2);
    EXPECT_EQ(r.t().Value("five", 1), c.five) << c.use;
    EXPECT_EQ(r.t().Value("two", 1), c.two) << c.use;
  }
}

TEST(TextFunctions, TheTwoCharacterFieldShowsAHexDigitAndItsMarker) {
  struct Case {
    int first;
    bool x, star, numeric;
    int value;
    const char* two;
  } cases[] = {{12, false, false, false, 0, "'C '"}, {3, true, false, false, 0, "'3X'"},
               {3, true, true, false, 0, "'3*'"},   {3, false, true, false, 0, "'3 '"},
               {16, false, false, false, 0, "'  '"}, {-1, true, false, false, 0, "' X'"},
               {3, true, true, true, 47, "'47'"}};
  for (const Case& c : cases) {
    TextRun r(0, {79, 80, 81, 82, 83});
    r.p.script().Set("in83", 0, c.first).Set("in80", 0, c.x).Set("in79", 0, c.star).Set("in81", 0, c.numeric);
    r.p.script().Set("in82", 0, c.value);
    r.Run(2);
    EXPECT_EQ(r.t().Value("two", 1), c.two) << c.first;
  }
}

}  // namespace
}  // namespace display_test
