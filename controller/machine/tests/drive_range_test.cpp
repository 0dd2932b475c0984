// The drive-range display mode and the integer setting editor's edge cases through the root player.
#include <gtest/gtest.h>

#include <climits>

#include "cab_roots.h"

namespace machine_test {
namespace {

// Each cycle plays one range and index pair, so one run of 11 cycles checks both mappings, with
// the expected strings in cycle order.
TEST(DriveRange, ModeAndSymbolForEveryRangeAndIndex) {
  RootPlayer p;
  DriveRangeRoot root;
  p.SetRoot(root.Make());
  // Ranges up to 2 expect mode 1, 3 to 5 mode 2, and 6 upwards mode 3, except 10, which expects 0.
  const int32_t ranges[] = {10, 6, -1, 2, 3, 5, 9, 11, INT_MIN, INT_MAX, 0};
  const char* modes = "0 3 1 1 2 2 3 3 1 3 1";
  // Indexes outside 1 to 5 expect symbol 0.
  const int32_t indexes[] = {0, 1, 2, 3, 4, 5, 6, -1, INT_MIN, INT_MAX, 4};
  const char* symbols = "0 1 12 13 23 2 0 0 0 0 23";
  for (int c = 0; c < 11; ++c) p.script().Set("range", c, ranges[c]).Set("index", c, indexes[c]);
  p.Run(11);
  EXPECT_EQ(p.table().Column("mode"), modes);
  EXPECT_EQ(p.table().Column("symbol"), symbols);
}

// A press counts on its rising edge and the result is limited: 50 plus 10 with maximum 55 gives
// 55. A reload in the same cycle as a press wins and returns the stored 50.
TEST(DriveRange, SettingEditorKeepsTheValueWithinItsRange) {
  struct Case {
    const char* name;
    int32_t stored, step, minimum, maximum;
    // (cycle, signal, value) changes
    std::vector<std::tuple<int, const char*, int>> script;
    const char* edited;  // cycles 0-5
  } cases[] = {
      {"increase stops at the maximum", 50, 10, 0, 55, {{1, "up", 1}, {2, "up", 0}, {3, "up", 1}, {4, "up", 0}},
       "50 55 55 55 55 55"},
      {"minimum without a press", 50, 10, 60, 100, {}, "60 60 60 60 60 60"},
      {"reload with an increase", 50, 10, 0, 100, {{1, "up", 1}, {2, "up", 0}, {3, "up", 1}, {3, "reload", 1}},
       "50 60 60 50 50 50"},
      {"a held button counts once", 50, 5, 0, 100, {{1, "down", 1}}, "50 45 45 45 45 45"},
      {"increase and decrease cancel", 50, 5, 0, 100, {{2, "up", 1}, {2, "down", 1}}, "50 50 50 50 50 50"},
      {"minimum above maximum: the minimum wins", 70, 5, 80, 60, {{2, "up", 1}}, "80 80 80 80 80 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    DriveRangeRoot root;
    p.SetRoot(root.Make());
    // Written before the first cycle, since cycle 0 already shows the limited value: 50 with
    // minimum 60 reads 60.
    RetainWrite_Int_QTX_Lib(kEditedValueCell, c.stored);
    p.script().Set("step", 0, c.step).Set("min", 0, c.minimum).Set("max", 0, c.maximum);
    // A signal holds its value until its next change.
    for (const auto& [cycle, signal, value] : c.script) p.script().Set(signal, cycle, value);
    p.Run(6);
    EXPECT_EQ(p.table().Column("edited"), c.edited) << p.table().Print();
  }
}

}  // namespace
}  // namespace machine_test
