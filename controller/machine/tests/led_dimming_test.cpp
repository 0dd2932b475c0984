// LED dimming through the root player: filter dynamics, switch-on, cut-off, full brightness, the
// level buttons, the look-up tables by level, speed reduction and the front curve.
#include <gtest/gtest.h>

#include "cab_roots.h"

namespace machine_test {
namespace {

constexpr double kGammaMax100Deg = 1.7453292519943295;  // 100 degrees: one degree is one percent

// Look-up tables of our own behind slot 102: each answers a value that names it and the sign of y
// (4200: 10/15, 4201: 30/35, 4202: 50/55, 4203: 70/75 for y > 0 / y < 0); 4203 is left out when
// the run-time is to answer a failure status.
void Tables(RootPlayer& p, bool with_4203 = true, float table_4200 = -1.0f) {
  p.OnPowerUp([with_4203, table_4200](ctl_host::HostRuntime& rt) {
    for (int t = 4200; t <= 4203; ++t) {
      if (t == 4203 && !with_4203) continue;
      rt.LookupTables()[t] = [t, table_4200](const float* in, int) {
        if (t == 4200 && table_4200 >= 0.0f) return table_4200;
        return static_cast<float>(10 + (t - 4200) * 20 + (in[1] < 0.0f ? 5 : 0));
      };
    }
  });
}

class Led : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CRWEGeo_gammaMax", kGammaMax100Deg);
    const double in[5] = {0, 25, 50, 75, 100}, out[5] = {10, 20, 40, 60, 100};
    for (int i = 0; i < 5; ++i) {
      p.SetParameter("CRLEDLiftFrontIn" + std::to_string(i + 1), in[i]);
      p.SetParameter("CRLEDLiftFrontOut" + std::to_string(i + 1), out[i]);
    }
  }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  RootPlayer p;
  LedRoot root;
};

TEST(LedTable, FilterFactorIsLimitedAndTheSwitchOnCycleStartsAt500) {
  struct Case {
    double alpha;
    const char* cycles_1_to_3;
  } cases[] = {
      {1.5, "500/500/500/500/500 500/500/500/500/500 500/500/500/500/500"},  // used as 1: hold
      {-0.2, "500/500/500/500/500 10000/10000/10000/10000/10000 10000/10000/10000/10000/10000"},  // as 0
      {0.5, "500/500/500/500/500 1688/1688/1688/1688/1688 3469/3469/3469/3469/3469"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    RootPlayer q;
    LedRoot r;
    Tables(q);
    q.SetParameter("CRLEDFilterAggr", c.alpha);
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kDimLevelCell, 0);  // level 0: full brightness
    q.script().Set("on", 1, 1);
    q.Run(4);
    EXPECT_EQ(q.table().Value("duty", 0), "0/0/0/0/0");
    EXPECT_EQ(q.table().Column("duty", 1, 3), c.cycles_1_to_3) << q.table().Print();
  }
}

TEST_F(Led, SwitchingOffFadesOutAndCutsBelowFivePercent) {
  Tables(p);
  p.SetParameter("CRLEDFilterAggr", 0.5);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kDimLevelCell, 0);
  p.script().Set("on", 1, 1).Set("on", 40, 0);
  p.Run(60);
  EXPECT_EQ(Col("duty", 39), "10000/10000/10000/10000/10000");
  const auto cut = p.table().RowsWhere("duty", "0/0/0/0/0");
  ASSERT_GE(cut.size(), 2u);
  const int first_cut = cut[1];  // cut[0] is cycle 0
  EXPECT_GT(first_cut, 41);
  // The last shown value before the cut is at least 5 %.
  const std::string before = Col("duty", first_cut - 1);
  EXPECT_GE(std::stod(before), 500.0) << p.table().Print(first_cut - 3, 5);
}

TEST(LedTable, TargetsFollowTheTablesOfTheLevelAndFullBrightnessConditions) {
  struct Case {
    int32_t level, status, key;
    const char* duty;
    int32_t stored_after;
  } cases[] = {
      {1, 0, 0, "1000/3000/1500/3500/0", 1},   // 4200 and 4201
      {2, 0, 0, "1000/5000/1500/5500/0", 2},   // 4202
      {3, 0, 0, "1000/7000/1500/7500/0", 3},   // 4203
      {7, 0, 0, "1000/3000/1500/3500/0", 7},   // outside 0-3: 4201, stored as it is
      {-1, 0, 0, "1000/3000/1500/3500/0", -1},
      {0, 0, 0, "10000/10000/10000/10000/10000", 0},
      {2, 101, 0, "10000/10000/10000/10000/10000", 2},  // lift status not good
      {1, 0, 7303, "1000/3000/1500/3500/0", 3},      // the key sets the level to store
      {3, 0, 7300, "1000/7000/1500/7500/0", 0},
      {0, 0, 7301, "10000/10000/10000/10000/10000", 1},
      {1, 0, 7302, "1000/3000/1500/3500/0", 2},
      {1, 0, 7304, "1000/3000/1500/3500/0", 1},
  };
  for (const Case& c : cases) {  // no front curve: the front group is dark
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.status) + " " + std::to_string(c.key));
    RootPlayer q;
    LedRoot r;
    Tables(q);
    q.SetParameter("CRLEDFilterAggr", 0);
    q.SetParameter("CRWEGeo_gammaMax", kGammaMax100Deg);
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kDimLevelCell, c.level);
    q.script().Set("on", 0, 1).Set("y", 0, 2).Set("status", 0, c.status).Set("key", 2, c.key);
    q.Run(3);
    // Cycle 1: the curves of the stored level (the switch is on since the start: no switch-on).
    EXPECT_EQ(q.table().Value("duty", 1), c.duty) << q.table().Print();
    EXPECT_EQ(q.table().Value("level", 2), std::to_string(c.stored_after));
    EXPECT_EQ(RetainRead_Int_QTX_Lib(kDimLevelCell), c.stored_after);
  }
}

TEST_F(Led, LevelButtonsActOnThePressAndTheLevelComesBackAfterAPowerCycle) {
  Tables(p);
  p.SetParameter("CRLEDFilterAggr", 0);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kDimLevelCell, 1);
  p.script().Set("on", 0, 1).Set("y", 0, 1).Set("key", 2, 7303).Set("key", 5, 0).Set("key", 6, 7302);
  p.Run(8);
  EXPECT_EQ(Col("level", 0, 8), "1 1 3 3 3 3 2 2");
  EXPECT_EQ(Col("duty", 3), "1000/7000/1500/7500/1000");  // table 4203 from the next cycle on
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(Col("stored", 8), "2");
}

TEST_F(Led, BelowFivePercentIsCutAndAMissingTableGivesNoLight) {
  Tables(p, /*with_4203=*/false, /*table_4200=*/4.99f);
  p.SetParameter("CRLEDFilterAggr", 0);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kDimLevelCell, 3);
  p.script().Set("on", 0, 1).Set("y", 0, 1);
  p.Run(2);
  EXPECT_EQ(Col("c1", 1), "499.00");
  EXPECT_EQ(Col("duty", 1), "0/0/0/0/1000");  // 499 cut; 4203 answers a failure status
}

TEST_F(Led, SpeedReducesTheDimmingTowardFullBrightness) {
  Tables(p);
  p.SetParameter("CRLEDFilterAggr", 0);
  p.SetParameter("CRLEDDimVelRedBeg", 10);
  p.SetParameter("CRLEDDimVelRedEnd", 20);
  p.SetParameter("CRLEDDimVelRedFactor", 0.5);
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kDimLevelCell, 1);
  p.script().Set("on", 0, 1).Set("y", 0, 1).Set("speed", 0, 5).Set("speed", 2, 15).Set("speed", 3, 40);
  p.Run(4);
  EXPECT_EQ(Col("duty", 1), "1000/3000/1500/3500/1000");
  EXPECT_EQ(Col("duty", 2), "3250/4750/3625/5125/1000");  // factor 0.25; the front curve is not reduced
  EXPECT_EQ(Col("duty", 3), "5500/6500/5750/6750/1000");  // factor 0.5 from 20 km/h on
}

TEST(LedTable, FrontCurveSegments) {
  struct Case {
    double in[5];
    double angle;
    double gamma_max;
    const char* front;
  } cases[] = {
      {{0, 25, 50, 75, 100}, 12.5, kGammaMax100Deg, "1500"},
      {{0, 25, 50, 75, 100}, -20, kGammaMax100Deg, "1000"},   // limited to In1
      {{0, 25, 50, 75, 100}, 180, kGammaMax100Deg, "10000"},  // limited to In5
      {{10, 10, 50, 75, 100}, 10, kGammaMax100Deg, "2000"},    // In1 = In2: segment 2 from point 2
      {{10, 10, 50, 75, 100}, 30, kGammaMax100Deg, "3000"},
      {{0, 25, 50, 100, 100}, 100, kGammaMax100Deg, "6000"},  // a zero-width last segment: its start
      {{0, 25, 50, 75, 100}, 5, 0.0, "10000"},                 // gamma max 0 through the safe division
      {{0, 25, 50, 75, 100}, -5, 0.0, "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    RootPlayer q;
    LedRoot r;
    Tables(q);
    q.SetParameter("CRLEDFilterAggr", 0);
    q.SetParameter("CRWEGeo_gammaMax", c.gamma_max);
    const double out[5] = {10, 20, 40, 60, 100};
    for (int i = 0; i < 5; ++i) {
      q.SetParameter("CRLEDLiftFrontIn" + std::to_string(i + 1), c.in[i]);
      q.SetParameter("CRLEDLiftFrontOut" + std::to_string(i + 1), out[i]);
    }
    q.SetRoot(r.Make());
    RetainWrite_Int_QTX_Lib(kDimLevelCell, 1);
    q.script().Set("on", 0, 1).Set("angle", 0, c.angle);
    q.Run(2);
    EXPECT_EQ(Fix(std::stod(q.table().Value("cf", 1)), 0), c.front);
  }
}

}  // namespace
}  // namespace machine_test
