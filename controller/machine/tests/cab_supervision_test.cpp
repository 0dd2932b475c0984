// Driver activity and the seat-belt supervision through the root player.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "cab_roots.h"

namespace machine_test {
namespace {

TEST(DriverActivity, PedalRequestsAndSelectionChanges) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Row {
    float pedal, r1, r2, r3;
    int32_t sel;
    const char* active;
  } rows[] = {
      {0, 0, 0, 0, 7, "0"},          // the first cycle: no change of the selection
      {10, 10, -10, 10, 7, "0"},     // exactly 10 is no activity
      {10.5f, 0, 0, 0, 7, "1"},
      {0, -10.5f, 0, 0, 7, "1"},     // requests count by magnitude
      {0, 0, -10.5f, 0, 7, "1"},
      {0, 0, 0, 10.5f, 7, "1"},
      {0, 0, 0, 0, 8, "1"},          // a changed selection
      {0, 0, 0, 0, 8, "0"},
      {nan, nan, nan, nan, 8, "0"},
      {-inf, -inf, 0, 0, 8, "1"},
      {0, 0, 0, 0, INT_MIN, "1"},
  };
  RootPlayer p;
  CabSupervisionRoot root;
  p.SetRoot(root.Make());
  int cycle = 0;
  for (const Row& r : rows) {
    p.script().Set("pedal", cycle, r.pedal).Set("r1", cycle, r.r1).Set("r2", cycle, r.r2).Set("r3", cycle, r.r3);
    p.script().Set("sel", cycle, r.sel);
    ++cycle;
  }
  p.Run(cycle);
  std::string expected;
  for (const Row& r : rows) expected += (expected.empty() ? "" : " ") + std::string(r.active);
  EXPECT_EQ(p.table().Column("active"), expected) << p.table().Print();
  EXPECT_EQ(p.table().Column("pedal_above", 0, 3), "0 0 1");
}

TEST(SeatBelt, WarningAfterMoreThanOneSecondOpen) {
  RootPlayer p;
  CabSupervisionRoot root;
  p.SetParameter("CXSeatBeltSwEnable", 1);
  p.SetRoot(root.Make());
  // Driving at 10 km/h with the engine off: the belt open for 0.9 s, closed, then open for good.
  p.script().Set("belt", 0, 1).Set("speed", 0, 10).Set("belt", 10, 0).Set("belt", 70, 1).Set("belt", 100, 0);
  p.Run(170);
  EXPECT_EQ(p.table().Column("warn", 0, 166).find('1'), std::string::npos);  // 0.9 s open gives none
  // Open from cycle 100: 1005 ms of 15 ms cycles are first beyond 1 s in cycle 166.
  EXPECT_EQ(p.table().Column("warn", 164, 4), "0 0 1 1");
  EXPECT_EQ(p.table().Column("moving_open", 164, 4), "0 0 1 1");
}

TEST(SeatBelt, MovingNeedsMoreThanFourAndEndsBelowTwo) {
  struct Case {
    bool engine;
    const char* warn;
    const char* moving_open;
  } cases[] = {{false, "0 1 1 1 0 0 1", "0 1 1 1 0 0 1"}, {true, "1 1 1 1 1 1 1", "0 1 1 1 0 0 1"}};
  for (const Case& c : cases) {
    RootPlayer p;
    CabSupervisionRoot root;
    p.SetParameter("CXSeatBeltSwEnable", 1);
    p.SetRoot(root.Make());
    p.script().Set("engine", 0, c.engine);  // the belt stays open from the start
    const float speeds[] = {3, 4.5f, 3, 2, 1.9f, 3, -5};
    for (int i = 0; i < 7; ++i) p.script().Set("speed", 100 + 10 * i, speeds[i]);
    p.Run(170);
    std::string warn, moving;
    for (int i = 0; i < 7; ++i) {
      warn += (i ? " " : "") + p.table().Value("warn", 105 + 10 * i);
      moving += (i ? " " : "") + p.table().Value("moving_open", 105 + 10 * i);
    }
    EXPECT_EQ(warn, c.warn) << c.engine;
    EXPECT_EQ(moving, c.moving_open) << c.engine;
  }
}

TEST(SeatBelt, NotCalledWithoutTheSwitch) {
  RootPlayer p;
  CabSupervisionRoot root;
  p.SetRoot(root.Make());
  p.script().Set("speed", 0, 20).Set("engine", 0, 1);
  p.Run(100);
  EXPECT_EQ(p.table().Value("warn", 99), "-");
}

}  // namespace
}  // namespace machine_test
