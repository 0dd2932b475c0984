// Operating times and the operating state through the root player: carries, the trip key and the
// reset, the rounded engine hours, the state codes over time and the counters they drive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "machine_data_roots.h"

namespace machine_data_test {
namespace {

struct Rig {
  RootPlayer p;
  MachineDataRoot root;
  Rig() { p.SetRoot(root.Make()); }
  std::string Pair(int n, int row) { return p.table().Value("p" + std::to_string(n), row); }
};

TEST(OperationTimes, CarriesAndStoredPairsOutOfTheirDomain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int pair;  // 1 to 6
    float ms;
    int32_t s;
    bool run;
    const char* after;  // the pair after one 15 ms cycle
  } cases[] = {
      {"999 + 15 carries a second", 1, 999.0f, 5, true, "6+14"},
      {"exactly 1000 after adding carries nothing", 1, 985.0f, 5, true, "5+1000"},
      {"1000 stored carries in the next cycle", 1, 1000.0f, 5, true, "6+15"},
      {"engine off: the engine pair stands", 1, 999.0f, 5, false, "5+999"},
      {"engine off counts pair 2", 2, 999.0f, 5, false, "6+14"},
      {"engine running leaves pair 2", 2, 999.0f, 5, true, "5+999"},
      {"working counts pair 5", 5, 990.0f, 0, true, "1+5"},
      {"the trip counts with the engine", 6, 999.0f, 41, true, "42+14"},
      {"pair 4 is carried unchanged", 4, 999.5f, 7, true, "7+999.5"},
      {"pair 4 is carried unchanged with the engine off", 4, 1000.0f, 8, false, "8+1000"},
      // Fed back from retain memory: a remainder that is no number or outside 0 .. 1000 ms, or
      // negative seconds, read as 0.
      {"a remainder that is no number", 1, nan, 500, true, "0+15"},
      {"an infinite remainder", 1, inf, 500, true, "0+15"},
      {"a remainder just above 1000", 1, 1000.5f, 500, true, "0+15"},
      {"a negative remainder", 2, -0.5f, 500, false, "0+15"},
      {"negative seconds", 5, 10.0f, -1, true, "0+15"},
      {"pair 4 out of its domain", 4, nan, 9, true, "0+0"},
      {"the largest seconds stay", 1, 999.0f, INT32_MAX, true, "2147483647+14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    StorePair(c.pair - 1, c.ms, c.s);
    r.p.script().Set("run", 0, c.run ? 1 : 0);
    r.p.Run(1);
    EXPECT_EQ(r.Pair(c.pair, 0), c.after) << r.p.table().Print();
  }
}

// A cycle longer than a second (an overrun task) carries all its whole seconds: the remainder stays
// within 0 .. 1000 ms and the next cycle counts on, instead of reading the pair as out of its domain.
TEST(OperationTimes, ACycleOfMoreThanASecondCarriesAllItsSeconds) {
  Rig r;
  r.p.SetCycleMs(2500);
  StorePair(0, 900.0f, 5);
  StorePair(5, 0.0f, 41);
  r.p.script().Set("run", 0, 1);
  r.p.Run(2);
  EXPECT_EQ(r.Pair(1, 0), "8+400") << r.p.table().Print();
  EXPECT_EQ(r.Pair(1, 1), "10+900");
  EXPECT_EQ(r.Pair(6, 1), "45+1000");
}

TEST(OperationTimes, TripKeyClearsOnlyTheTripAndTheResetEdgeClearsAll) {
  Rig r;
  for (int i = 0; i < OPTIME_PAIRS; ++i) StorePair(i, 500.0f, 100 + i);
  r.p.script().Set("run", 0, 1).Set("key", 2, OPTIME_TRIP_RESET_KEY).Set("key", 4, 0).Set("reset", 6, 1);
  r.p.Run(9);
  // The key's press clears the trip once; holding it does nothing more.
  EXPECT_EQ(r.p.table().Column("p6", 0, 5), "105+515 105+530 0+0 0+15 0+30");
  EXPECT_EQ(r.p.table().Column("p1", 0, 4), "100+515 100+530 100+545 100+560");
  EXPECT_EQ(r.p.table().Column("p2", 0, 6), "101+500 101+500 101+500 101+500 101+500 101+500");
  EXPECT_EQ(r.p.table().Column("p4", 0, 6), "103+500 103+500 103+500 103+500 103+500 103+500");
  // The reset's rising edge clears every pair, once.
  EXPECT_EQ(r.p.table().Column("edge"), "0 0 0 0 0 0 1 0 0");
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(r.Pair(n, 6), "0+0") << n;
  // The seconds' copies follow the cleared pairs; the hours are those counted before the reset.
  EXPECT_EQ(r.p.table().Value("secs", 6), "0/0");
  EXPECT_EQ(r.p.table().Value("hours", 6), "0.0277778");
  EXPECT_EQ(r.p.table().Column("p1", 6), "0+0 0+15 0+30");
  EXPECT_EQ(r.p.table().Column("p4", 6), "0+0 0+0 0+0");
}

TEST(OperationTimes, EngineHoursAndTheirRounding) {
  struct Case {
    int32_t seconds;
    const char* hours;
    const char* rounded;
  } cases[] = {
      {0, "0", "0"},         {5364, "1.49", "1"},     {5399, "1.49972", "1"}, {5400, "1.5", "2"},
      {9000, "2.5", "3"},    {3600000, "1000", "1000"}, {INT32_MAX, "596523", "596523"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Rig r;
    StorePair(0, 0.0f, c.seconds);
    r.p.Run(1);  // engine off: the pair stands
    EXPECT_EQ(r.p.table().Value("hours", 0), c.hours);
    EXPECT_EQ(r.p.table().Value("rh", 0), c.rounded);
    EXPECT_EQ(r.p.table().Value("secs", 0), std::to_string(c.seconds) + "/0");
  }
}

TEST(OperationTimes, StateCodesOverTimeAndTheCountersTheyDrive) {
  Rig r;
  r.p.SetParameter("CDMDPekraStartTimeout", 3000);
  r.p.SetParameter("CDMDWork2IdleDelay", 2000);
  StorePair(3, 250.0f, 77);
  r.p.script().Set("run", 400, 1).Set("idle", 600, 1).Set("run", 900, 0);
  r.p.Run(1000);
  // Start-up until the time-out and one second more (3000 + 1000 ms and a cycle's rounding).
  EXPECT_EQ(r.p.table().RowsWhere("code", Code(OPSTATE_START_UP)).back(), 266);
  // Waiting until the engine has been seen running after its second.
  EXPECT_EQ(r.p.table().Value("code", 267), Code(OPSTATE_WAITING));
  EXPECT_EQ(r.p.table().Value("code", 399), Code(OPSTATE_WAITING));
  EXPECT_EQ(r.p.table().Value("code", 400), Code(OPSTATE_WORKING));
  // The idle request held for 2000 ms.
  EXPECT_EQ(r.p.table().Value("code", 732), Code(OPSTATE_WORKING));
  EXPECT_EQ(r.p.table().Value("code", 733), Code(OPSTATE_IDLE));
  EXPECT_EQ(r.p.table().Value("code", 900), Code(OPSTATE_ENGINE_OFF));
  EXPECT_EQ(r.p.table().RowsWhere("chg", "1"), (std::vector<int>{200, 267, 400, 733, 900}));
  // Every counted millisecond is kept: seconds x 1000 + remainder.
  auto total = [&](int pair) {
    const kcg_tag_tOpTimePair_privMachineData& q = r.root.op.pairs[pair];
    return static_cast<double>(q.s) * 1000.0 + q.ms;
  };
  EXPECT_EQ(total(0), 500 * 15.0);        // engine running, cycles 400 .. 899
  EXPECT_EQ(total(1), 500 * 15.0);        // engine off, cycles 0 .. 399 and 900 .. 999
  EXPECT_EQ(total(2), 167 * 15.0);        // idle, cycles 733 .. 899
  EXPECT_EQ(total(3), 77 * 1000.0 + 250); // not counted
  EXPECT_EQ(total(4), 333 * 15.0);        // working, cycles 400 .. 732
  EXPECT_EQ(total(5), 500 * 15.0);        // trip
}

TEST(OperationTimes, AResetOfTheModuleRestartsTheStateButNotTheCounters) {
  Rig r;
  r.p.SetParameter("CDMDPekraStartTimeout", 0);
  r.p.script().Set("run", 0, 1);
  r.p.Run(200);
  EXPECT_EQ(r.p.table().Value("code", 199), Code(OPSTATE_WORKING));
  opMachineData_reset(&r.root.op);
  r.p.Run(2);
  EXPECT_EQ(r.p.table().Value("code", 200), Code(OPSTATE_START_UP));
  EXPECT_EQ(r.Pair(1, 201), "3+30");  // 202 cycles of 15 ms
}

}  // namespace
}  // namespace machine_data_test
