// Distance and track through the root player: the integration step and its carry, the reading in
// kilometres, the trip reset, the runs of the track measurement and the counters across a power
// cycle.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "cab_roots.h"

namespace machine_test {
namespace {

TEST(Distance, OneCycleStepAndItsCarry) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t km, um;
    float speed;
    int32_t cycle_ms;
    const char* total;  // forward, reverse
  } cases[] = {
      {0, 0, 36.0f, 15, "0:150000 0:0"},
      {12, 999900000, 36.0f, 15, "13:50000 0:0"},
      {12, 999850000, 36.0f, 15, "13:0 0:0"},
      {12, 0, 36.0f, 100, "12:1000000 0:0"},
      {12, 0, 0.0f, 15, "12:0 0:0"},       // standing: the reverse counter advances by 0
      {12, 0, -36.0f, 15, "12:0 0:150000"},
      // A stored remainder outside 0 .. 999,999,999 (a corrupt cell) counts as 0.
      {12, -1, 36.0f, 15, "12:150000 0:0"},
      {12, 1000000000, 36.0f, 15, "12:150000 0:0"},
      {12, INT_MAX, 36.0f, 15, "12:150000 0:0"},
      {12, INT_MIN, 36.0f, 15, "12:150000 0:0"},
      // A speed that is not a number adds nothing; an infinite one carries one kilometre.
      {12, 500, std::nanf(""), 15, "12:500 0:0"},
      {12, 0, inf, 15, "13:1147483647 0:0"},
      {12, 0, -inf, 15, "12:0 1:1147483647"},
      {INT_MAX, 999999999, 36.0f, 15, "-2147483648:149999 0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.km) + ":" + std::to_string(c.um) + " at " + std::to_string(c.speed));
    RootPlayer p;
    DistanceRoot root;
    p.SetCycleMs(c.cycle_ms);
    p.SetRoot(root.Make());
    DistanceRoot::Store({c.km, c.um, 0, 0});
    p.script().Set("speed", 0, c.speed);
    p.Run(1);
    EXPECT_EQ(p.table().Value("total", 0), c.total);
  }
}

TEST(Distance, ACorruptRemainderOfTheCounterNotAdvancedReadsAsZeroToo) {
  RootPlayer p;
  DistanceRoot root;
  p.SetRoot(root.Make());
  DistanceRoot::Store({5, 100, 7, -5});
  p.script().Set("speed", 0, 36).Set("speed", 1, -36);
  p.Run(2);
  EXPECT_EQ(p.table().Value("total", 0), "5:150100 7:0");
  EXPECT_EQ(p.table().Value("total", 1), "5:150100 7:150000");
}

TEST(Distance, CounterReadsInKilometresFromOneMetreOn) {
  struct Case {
    int32_t km, um;
    const char* km_text;
  } cases[] = {{12, 500000, "12.000"}, {12, 1000000, "12.000"}, {12, 2000000, "12.002"}, {12, 999999999, "13.000"},
               {0, 250000000, "0.250"}, {-3, 0, "-3.000"}};
  for (const Case& c : cases) EXPECT_EQ(Fix(opCalcRealVal_pkDistance(c.km, c.um), 3), c.km_text) << c.um;
}

TEST(Distance, TripResetClearsOnlyTheTripAndOnlyWhenEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    RootPlayer p;
    DistanceRoot root;
    p.SetParameter("CXMDistanceEnable", enabled);
    p.SetRoot(root.Make());
    DistanceRoot::Store({100, 5000000, 7, 0, 3, 2000000, 1, 999900000});
    p.script().Set("speed", 0, 36).Set("key", 2, DISTANCE_TRIP_RESET_KEY).Set("speed", 4, -36);
    p.Run(6);
    EXPECT_EQ(p.table().Value("total", 1), "100:5300000 7:0");
    if (enabled) {
      EXPECT_EQ(p.table().Value("trip", 1), "3:2300000 1:999900000");
      EXPECT_EQ(p.table().Value("trip_km", 1), "3.002/2.000/5.002/1");
      EXPECT_EQ(p.table().Value("trip", 2), "0:0 0:0");  // this cycle's step is dropped too
      EXPECT_EQ(p.table().Value("total", 2), "100:5450000 7:0");
      EXPECT_EQ(p.table().Value("trip", 3), "0:150000 0:0");  // the held key resets once
      EXPECT_EQ(p.table().Value("trip", 5), "0:150000 0:300000");
    } else {
      EXPECT_EQ(p.table().Column("trip", 0, 6), "3:2000000 1:999900000 3:2000000 1:999900000 "
                                                    "3:2000000 1:999900000 3:2000000 1:999900000 "
                                                    "3:2000000 1:999900000 3:2000000 1:999900000");
      EXPECT_EQ(p.table().Value("trip_km", 2), "0.000/0.000/0.000/0");
    }
    EXPECT_EQ(p.table().Value("km", 5), "100.006/7.000/107.006/107.006");
  }
}

TEST(Distance, RunsOfTheTrackMeasurement) {
  RootPlayer p;
  DistanceRoot root;
  p.SetRoot(root.Make());
  // 667 cycles (10 s) forward at 18 km/h, standing, then reversing at 9 and up to 12 km/h, then
  // straight from reverse to forward.
  p.script().Set("speed", 1, 18).Set("speed", 668, 0).Set("speed", 700, -9).Set("speed", 800, -12);
  p.script().Set("speed", 900, 6).Set("speed", 1000, 0);
  p.Run(1010);
  EXPECT_EQ(p.table().Value("state", 0), "0");
  EXPECT_EQ(p.table().Value("run", 1), "0.075/18.0/18.0");  // the run starts in the cycle the speed does
  EXPECT_EQ(p.table().Value("state", 1), "2");
  EXPECT_EQ(p.table().Value("last", 667), "0.0/0.0/0.0");
  EXPECT_EQ(p.table().Value("last", 668), "50.0/18.0/18.0") << p.table().Print(665, 5);
  EXPECT_EQ(p.table().Value("run", 669), "0.000/0.0/0.0");
  // Reverse: a negative distance with a positive average and top speed.
  EXPECT_EQ(p.table().Value("run", 799), "-3.750/9.0/9.0");
  // The run ends in the cycle the speed turns positive, and that cycle still counts to it:
  // 3.75 m at 9 km/h, 5 m at 12 km/h, then 0.025 m back at 6 km/h in 3.015 s.
  const std::string reverse_run = p.table().Value("last", 900);
  EXPECT_NEAR(std::stod(reverse_run), -8.725, 0.06) << reverse_run;
  EXPECT_EQ(reverse_run.substr(reverse_run.find('/')), "/10.4/12.0");
  EXPECT_EQ(p.table().Value("state", 901), "2");  // the new forward run starts one cycle later
  EXPECT_EQ(p.table().Value("run", 901), "0.025/6.0/6.0");
  EXPECT_EQ(p.table().Value("last", 1000).substr(p.table().Value("last", 1000).rfind('/')), "/6.0");
}

TEST(Distance, CountersComeBackExactlyAfterAPowerCycle) {
  RootPlayer p;
  DistanceRoot root;
  p.SetParameter("CXMDistanceEnable", 1);
  p.SetRoot(root.Make());
  DistanceRoot::Store({41234, 999000000, 17, 123456789, 5, 999999000, 2, 1});
  p.script().Set("speed", 0, 36.0).Set("speed", 30, -20.0);  // 150,000 and 83,333 um per cycle
  p.Run(40);
  const std::string before = p.table().Value("total", 39) + " " + p.table().Value("trip", 39);
  EXPECT_EQ(before, "41235:3500000 17:124290119 6:4499000 2:833331");
  p.PowerCycle();
  p.script().Set("speed", 40, 0);
  p.Run(2);
  EXPECT_EQ(p.table().Value("stored", 40), before);
  EXPECT_EQ(p.table().Value("total", 41) + " " + p.table().Value("trip", 41), before);
  EXPECT_EQ(p.table().Value("last", 40), "0.0/0.0/0.0");  // the track starts afresh
}

}  // namespace
}  // namespace machine_test
