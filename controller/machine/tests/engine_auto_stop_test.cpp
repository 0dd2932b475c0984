// Engine automatic stop through the root player: variants, the state machine with its nested
// machines, the stop counter, the idle-time editor and its limits.
#include <gtest/gtest.h>

#include <limits>

#include "machine_roots.h"

namespace machine_test {
namespace {

class AutoStop : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CDEngAutoStopMinutesMax", 30);
    p.SetParameter("CDEngStartStopMinTime", 0);
    p.SetParameter("CREngStartStopBattMinV", 22.0);
    p.SetRoot(root.Make());
    p.script().Set("volt", 0, 26.0).Set("allowed", 0, 1).Set("permit", 0, 1);
  }
  // The stored settings, as the display wrote them before.
  void Stored(int32_t idle_ms, bool on) {
    RetainWrite_Int_QTX_Lib(kIdleTimeCell, idle_ms);
    RetainWrite_Bool_QTX_Lib(kSwitchCell, on);
  }
  void AutoStopMode() { p.SetParameter("CXEngAutoStopEnable", 1); }
  void StartStopMode() { p.SetParameter("CXEngStartStoppEnable", 1); }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  // The rows around a failed expectation.
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }

  RootPlayer p;
  AutoStopRoot root;
};

TEST(AutoStopVariants, VariantsNeedExactlyOneEnable) {
  struct Case {
    bool auto_stop, start_stop;
    const char* modes;
    const char* symbol;
  } cases[] = {{true, false, "10", "2"}, {false, true, "1", "10"}, {true, true, "0", "0"}, {false, false, "0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("auto ") + (c.auto_stop ? "1" : "0") + " start-stop " + (c.start_stop ? "1" : "0"));
    RootPlayer q;
    AutoStopRoot r;
    q.SetParameter("CXEngAutoStopEnable", c.auto_stop);
    q.SetParameter("CXEngStartStoppEnable", c.start_stop);
    q.SetParameter("CDEngAutoStopMinutesMax", 30);
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kIdleTimeCell, 60000);
    RetainWrite_Bool_QTX_Lib(kSwitchCell, true);
    q.script().Set("run", 0, 1).Set("allowed", 0, 1).Set("permit", 0, 1).Set("volt", 0, 26);
    q.Run(4100);  // longer than the idle time
    EXPECT_EQ(q.table().Value("modes", 10), c.modes);
    EXPECT_EQ(q.table().Value("sym", 10), c.symbol);
    if (!c.auto_stop != !c.start_stop) {
      EXPECT_EQ(q.table().Value("state", 4099), "35");  // the stop is commanded
    } else {
      // Not enabled: the idle counter restarts every cycle and no stop comes.
      EXPECT_EQ(q.table().Column("state", 1, 4099).find("30"), std::string::npos);
      EXPECT_EQ(q.table().Value("rem", 4099), "59");
      // The state machine still follows the engine.
      q.script().Set("run", 4100, 0);
      q.Run(2);
      EXPECT_EQ(q.table().Column("state", 4100, 2), "20 90");
    }
  }
}

TEST_F(AutoStop, EngineRunningAtTheFirstCycleGoesToSuperviseAtOnce) {
  AutoStopMode();
  p.SetParameter("CDEngStartStopMinTime", 1000);
  Stored(120000, true);
  p.script().Set("run", 0, 1);
  p.Run(70);
  EXPECT_EQ(Col("state", 0), "25");
  EXPECT_EQ(Col("o4", 0), "0");
  // MinRun until the minimum run time has passed (1,005 ms with 15 ms cycles), then Counting.
  EXPECT_EQ(Col("state", 64, 3), "25 25 20") << Table(65);
  EXPECT_EQ(Col("sym", 64, 3), "1 1 2");
  EXPECT_EQ(Col("rem", 65, 2), "0 119");  // kept while in MinRun, counted in Counting
}

TEST_F(AutoStop, AutomaticStopCountsOnceAndADriversStopNever) {
  AutoStopMode();
  Stored(60000, true);
  p.script().Set("run", 0, 1).Set("permit", 0, 0).Set("permit", 4003, 1).Set("run", 4006, 0);
  p.Run(4010);
  // Counting from cycle 0; the idle time of 60 s has passed at the end of cycle 3999.
  EXPECT_EQ(Col("state", 3998, 4), "20 20 30 30") << Table(3999);
  EXPECT_EQ(Col("rem", 0), "59");
  EXPECT_EQ(Col("stop", 4002, 2), "0 1");  // the permit arrives: StopCommanded in the same cycle
  EXPECT_EQ(Col("state", 4003), "35");
  EXPECT_EQ(Col("o3", 4005, 3), "0 1 1");  // the cycle in which the engine stopped
  EXPECT_EQ(Col("count", 4007), "1");
  EXPECT_EQ(Col("state", 4006, 2), "35 90");  // auto-stop mode never restarts
  EXPECT_EQ(Col("stop", 4007), "0");

  // The driver starts the engine and stops it during the idle supervision: no count.
  p.script().Set("run", 4010, 1).Set("run", 4100, 0);
  p.Run(110);
  EXPECT_EQ(Col("state", 4010), "20");
  EXPECT_EQ(Col("state", 4101), "90");
  EXPECT_EQ(p.table().RowsWhere("o3", "2"), std::vector<int>{});
  EXPECT_EQ(RetainRead_Int_QTX_Lib(kStopCountCell), 1);
}

TEST_F(AutoStop, StartStopRestartsAtMostThreeTimesWithoutCounting) {
  StartStopMode();
  p.SetParameter("CDEngStartStopMinTime", 3000);
  Stored(10000, true);
  // The driver stops the engine soon after the start: Stopped (armed). The driver's activity
  // restarts it, the engine runs for a moment and stops again, three times.
  p.script().Set("run", 0, 1).Set("run", 5, 0);
  for (int k = 0; k < 4; ++k) {
    p.script().Set("active", 10 + 100 * k, 1).Set("active", 11 + 100 * k, 0);
    p.script().Set("run", 20 + 100 * k, 1).Set("run", 40 + 100 * k, 0);
  }
  p.Run(420);
  EXPECT_EQ(Col("state", 4, 3), "25 25 40");
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int base = 100 * k;
    EXPECT_EQ(Col("state", base + 10, 2), "40 60");  // the restart comes one cycle after the activity
    EXPECT_EQ(Col("start", base + 11), "1");
    EXPECT_EQ(Col("sym", base + 10), "10");
    EXPECT_EQ(Col("state", base + 20), "25");  // the engine runs: Supervise in the same cycle
    EXPECT_EQ(Col("start", base + 20), "0");
    if (k < 2) {
      EXPECT_EQ(Col("state", base + 41), "40");
    }
  }
  // After three restarts without an idle count in between: no further automatic restart.
  EXPECT_EQ(Col("state", 241, 2), "90 90") << Table(241);
  EXPECT_EQ(Col("sym", 241), "12");
  EXPECT_EQ(Col("state", 310, 3), "90 90 90");
  EXPECT_EQ(p.table().RowsWhere("state", "60").size(), 3u * 9u);
}

TEST_F(AutoStop, AnIdleCountBetweenRestartsAllowsThreeMore) {
  StartStopMode();
  p.SetParameter("CDEngStartStopMinTime", 300);  // 21 cycles of MinRun
  Stored(60000, true);
  p.script().Set("run", 0, 1).Set("run", 5, 0);
  // Two short restarts, then one that reaches Counting, then three short ones again.
  const int runs[] = {5, 5, 40, 5, 5, 5};
  int t = 10;
  for (int length : runs) {
    p.script().Set("active", t, 1).Set("active", t + 1, 0).Set("run", t + 3, 1).Set("run", t + 3 + length, 0);
    t += 60;
  }
  p.Run(t + 10);
  EXPECT_EQ(p.table().RowsWhere("state", "60").size(), 6u * 2u) << Table(130);
  // 41 cycles in Supervise (the last with the engine stopping), 20 of them in MinRun.
  EXPECT_EQ(p.table().RowsWhere("state", "20").size(), 21u);
  EXPECT_EQ(Col("state", t - 60 + 3 + 5 + 1), "90");  // the sixth restart was the third since Counting
}

TEST_F(AutoStop, RestartEndsAfterTwentySecondsAndLowVoltageRestartsButNaNNever) {
  StartStopMode();
  Stored(10000, true);
  p.script().Set("volt", 0, std::numeric_limits<double>::quiet_NaN()).Set("run", 0, 1).Set("run", 2, 0);
  p.Run(50);
  EXPECT_EQ(Col("state", 49), "40");
  p.script().Set("volt", 50, 21.5).Set("volt", 1380, 26.0);
  p.Run(1400);
  EXPECT_EQ(Col("state", 50, 2), "40 60");
  // 20 s of start request without a running engine: back to Stopped after 1,334 cycles.
  EXPECT_EQ(Col("state", 51 + 1333, 2), "60 40") << Table(1384);
  EXPECT_EQ(p.table().RowsWhere("state", "60").size(), 1334u);
  EXPECT_EQ(Col("start", 1385), "0");
}

TEST_F(AutoStop, OpenDoorStopsTheIdleCountUntilTheDriverIsBack) {
  AutoStopMode();
  p.SetParameter("CXEngAutoStopInhOnDoor", 1);
  Stored(60000, true);
  p.script().Set("run", 0, 1).Set("door", 100, 1).Set("door", 101, 0).Set("active", 500, 1).Set("active", 501, 0);
  p.Run(600);
  EXPECT_EQ(Col("sym", 99, 3), "2 1 1");
  // The counter restarts while inhibited: the remaining time stands at its full value.
  EXPECT_EQ(Col("rem", 99, 3), "58 59 59");
  EXPECT_EQ(Col("rem", 499, 3), "59 59 59");
  EXPECT_EQ(Col("sym", 500, 2), "2 2");
  EXPECT_EQ(Col("rem", 599), "58");
}

TEST(AutoStopVariants, IdleTimeIsEditedInStepsWithinItsLimits) {
  struct Case {
    bool auto_stop;
    int minutes_min, seconds_min, minutes_max, stored;
    const char* stored_out;
    const char* limits;
  } cases[] = {
      {true, 0, 0, 30, 125000, "120000", "60000/1800000"},
      {false, 0, 0, 30, 125000, "120000", "10000/1800000"},
      {false, 0, 0, 30, 5000, "10000", "10000/1800000"},
      {true, 2, 0, 30, 60000, "120000", "120000/1800000"},
      {false, 0, 150, 30, 60000, "150000", "150000/1800000"},
      {true, 0, 0, 1, 600000, "60000", "60000/60000"},
      // A maximum below the minimum (0: not set) is the minimum: never an idle time of 0.
      {true, 0, 0, 0, 600000, "60000", "60000/60000"},
      {false, 0, 150, 2, 600000, "150000", "150000/150000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    RootPlayer q;
    AutoStopRoot r;
    q.SetParameter(c.auto_stop ? "CXEngAutoStopEnable" : "CXEngStartStoppEnable", 1);
    q.SetParameter("CDEngAutoStopMinutesMin", c.minutes_min);
    q.SetParameter("CDEngAutoStopSecondsMin", c.seconds_min);
    q.SetParameter("CDEngAutoStopMinutesMax", c.minutes_max);
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kIdleTimeCell, c.stored);
    q.Run(1);
    EXPECT_EQ(q.table().Value("o1", 0), c.stored_out);
    EXPECT_EQ(q.table().Value("limits", 0), c.limits);
  }
}

TEST_F(AutoStop, DisplayKeysEditTimeAndSwitch) {
  AutoStopMode();
  Stored(120000, false);
  p.script()
      .Set("edit", 5, 1)
      .Set("key", 10, AUTOSTOP_KEY_TIME_UP)
      .Set("key", 11, 0)
      .Set("key", 20, AUTOSTOP_KEY_TIME_UP)
      .Set("key", 21, 0)
      .Set("key", 30, AUTOSTOP_KEY_TIME_DOWN)
      .Set("key", 31, 0)
      .Set("key", 40, AUTOSTOP_KEY_SWITCH)
      .Set("key", 41, 0)
      .Set("edit", 50, 0);
  p.Run(55);
  EXPECT_EQ(Col("edited", 9, 3), "120000 180000 180000");
  EXPECT_EQ(Col("edited", 31), "180000");
  EXPECT_EQ(Col("pend", 9, 2), "0 1");
  EXPECT_EQ(Col("shown", 39, 2), "1 11");  // switch shown; shown on once toggled
  // Edit mode ends: the edited values are stored.
  EXPECT_EQ(Col("o1", 50), "180000");
  EXPECT_EQ(Col("idle", 51), "180000");
  EXPECT_EQ(Col("sw", 51), "1");
  EXPECT_EQ(Col("pend", 52), "0");
}

}  // namespace
}  // namespace machine_test
