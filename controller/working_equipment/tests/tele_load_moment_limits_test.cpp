// Load-moment speed limits of lift and telescope on the fixture tables: the speeds from the load
// moment, the sensing fault, the high-position bound, the boom above 35 degrees, the lowering
// latch, the braking after the indicator switch, the deactivated control and the request mapping.
#include <gtest/gtest.h>

#include <cmath>

#include "tele_roots.h"
#include "working_equipment/pkWETele.h"

namespace we_test {
namespace {

struct LimitsRoot {
  outC_LMRSLift_pkWETele lift;
  outC_LMRSTele_pkWETele tele;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&lift, LMRSLift_init_pkWETele, LMRSLift_reset_pkWETele);
              Load(&tele, LMRSTele_init_pkWETele, LMRSTele_reset_pkWETele);
            },
            [this](RootPlayer& p) {
              const float lm = p.InReal("lm");
              const int e = p.InInt("e");
              const bool off = p.InBool("off");
              LMRSLift_pkWETele(p.InReal("lift"), p.InReal("g"), lm, e, p.InBool("ti"), off, &lift);
              const float r = p.InBool("r1") ? p.InReal("r1") : 100.0f;
              LMRSTele_pkWETele(p.InReal("t"), lm, e, off, r, 100.0f, &tele);
              p.Record("req", lift.limited_request);
              p.Record("dn", lift.dn_limit);
              p.Record("up", lift.up_limit);
              p.Record("upspd", lift.up_speed);
              p.Record("dnspd", lift.dn_speed);
              p.Record("hpsr", lift.high_bound);
              p.Record("latch", lift.lowering_latch);
              p.Record("treq", tele.limited_request);
              p.Record("tspd", tele.speed);
            }};
  }
};

void Start(RootPlayer& p, LimitsRoot& root) {
  TeleParameters(p);
  TeleTables(p);
  p.script().Set("g", 0, 30);
  p.SetRoot(root.Make());
}

TEST(TeleLoadMomentLimits, SpeedsFollowTheTablesOverTheMarginAndFallToZeroAtFullLoad) {
  // Lift: argument 2 (margin - 5); telescope the same; below 10 % the speed is 2 x margin.
  struct Case {
    float lm;
    double up, tele;
  } cases[] = {{0, 100, 100}, {50, 100, 100}, {90, 73, 64}, {92.5f, 46, 37}, {97, 6, 6}, {100, 0, 0}, {150, 0, 0}};
  for (const Case& c : cases) {
    RootPlayer p;
    LimitsRoot root;
    Start(p, root);
    p.script().Set("lm", 0, c.lm);
    p.Run(1);
    EXPECT_NEAR(Num(p, "upspd", 0), c.up, 1e-3) << c.lm;
    EXPECT_NEAR(Num(p, "tspd", 0), c.tele, 1e-3) << c.lm;
  }
}

TEST(TeleLoadMomentLimits, ASensingFaultTakesFiftyPercentFromEveryTable) {
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  // Whatever the load moment: 50 % scaled between the minimum 10 and 100.
  p.script().Set("lm", 0, 97).Set("e", 0, 101).Set("lm", 5, 20);
  p.Run(10);
  for (int row : {0, 9}) {
    EXPECT_NEAR(Num(p, "upspd", row), 55, 1e-3);
    EXPECT_NEAR(Num(p, "dnspd", row), 55, 1e-3);
    EXPECT_NEAR(Num(p, "tspd", row), 55, 1e-3);
  }
}

TEST(TeleLoadMomentLimits, TheHighPositionBoundFloorFollowsTheHeldLoadMomentOrItsMaximumOnAFault) {
  // At 55 degrees the boom is at the table's start (argument 0): the bound is its floor.
  struct Case {
    float lm;
    int e;
    double bound;
  } cases[] = {{10, 0, 30}, {26.25f, 0, 45}, {40, 0, 60}, {80, 0, 60}, {10, 101, 60}};
  for (const Case& c : cases) {
    RootPlayer p;
    LimitsRoot root;
    Start(p, root);
    p.script().Set("g", 0, 55).Set("lm", 0, c.lm).Set("e", 0, c.e);
    p.Run(1);
    EXPECT_NEAR(Num(p, "hpsr", 0), c.bound, 1e-3) << c.lm << " " << c.e;
  }
  // Lowering freezes the load moment it uses; a falling one is taken at 100 % per 2.5 s.
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  p.script().Set("g", 0, 55).Set("lm", 0, 40).Set("lift", 2, -50).Set("lm", 2, 12.5).Set("lift", 20, 0);
  p.Run(60);
  EXPECT_NEAR(Num(p, "hpsr", 19), 60, 1e-3);
  // The lever back after 18 cycles: the ramp has gone 0.6 % per cycle down from 40.
  EXPECT_NEAR(Num(p, "hpsr", 20), 30 + 30 * (40 - 0.6 * 19 - 12.5) / 27.5, 1e-3);
  EXPECT_NEAR(Num(p, "hpsr", 59), 30, 1e-3);
}

TEST(TeleLoadMomentLimits, AboveThirtyFiveDegreesTheLiftUpLimitIsOpenAndLoweringHasNoMinimum) {
  for (float angle : {30.0f, 40.0f}) {
    RootPlayer p;
    LimitsRoot root;
    Start(p, root);
    p.script().Set("g", 0, angle).Set("lm", 0, 99);
    p.Run(1);
    // LM 99: speeds 2 % (below the lowering minimum of 5 %).
    EXPECT_NEAR(Num(p, "upspd", 0), 2, 1e-3);
    EXPECT_NEAR(Num(p, "up", 0), angle > 35 ? 100 : 2, 1e-3) << angle;
    EXPECT_NEAR(Num(p, "dn", 0), angle > 35 ? 2 : 5, 1e-3) << angle;
  }
}

// The lowering limit's largest rise in one cycle over rows first .. last.
double LargestRise(const RootPlayer& p, int first, int last) {
  double largest = 0;
  for (int row = first; row <= last; ++row) largest = std::max(largest, Num(p, "dn", row) - Num(p, "dn", row - 1));
  return largest;
}

TEST(TeleLoadMomentLimits, LoweringThroughThirtyFiveDegreesRecoversThreeTimesSlower) {
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  // Lowering at 40 degrees near full load, through 35 degrees as the load moment falls.
  p.script().Set("g", 0, 40).Set("lift", 0, -50).Set("lm", 0, 97).Set("g", 10, 30).Set("lm", 10, 50)
      .Set("lift", 40, 0);
  p.Run(80);
  EXPECT_EQ(p.table().Value("latch", 9), "0");
  EXPECT_EQ(p.table().Value("latch", 10), "1");
  EXPECT_EQ(p.table().Value("latch", 39), "1");
  EXPECT_EQ(p.table().Value("latch", 40), "0");
  // 600 ms for 100 %: 2.5 % per cycle; latched 7.5 per 9 cycles.
  EXPECT_NEAR(LargestRise(p, 11, 39), 2.5 / 3, 1e-3);
  EXPECT_NEAR(LargestRise(p, 41, 60), 2.5, 1e-3);
}

TEST(TeleLoadMomentLimits, ReleasingTheIndicatorSwitchBrakesTheLoweringLimitForOneSecond) {
  struct Case {
    int overload_from;
    double row_after;
  } cases[] = {{10, 100 - 1.5}, {90, 6}};  // within the second: 1000 ms for 100 %; after: at once
  for (const Case& c : cases) {
    RootPlayer p;
    LimitsRoot root;
    Start(p, root);
    p.script().Set("ti", 0, 1).Set("lm", 0, 50).Set("ti", 10, 0).Set("lm", c.overload_from, 97);
    p.Run(c.overload_from + 2);
    EXPECT_NEAR(Num(p, "dn", c.overload_from - 1), 100, 1e-3);
    EXPECT_NEAR(Num(p, "dn", c.overload_from), c.row_after, 1e-3) << c.overload_from;
  }
}

TEST(TeleLoadMomentLimits, DeactivatedControlOpensLiftingAndHalvesLoweringAndExtending) {
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  p.script().Set("lm", 0, 97).Set("off", 0, 1).Set("t", 0, 100).Set("lift", 0, 100);
  p.Run(1);
  EXPECT_NEAR(Num(p, "up", 0), 100, 1e-4);
  EXPECT_NEAR(Num(p, "dn", 0), 50, 1e-4);
  EXPECT_NEAR(Num(p, "treq", 0), 50, 1e-4);
  EXPECT_NEAR(Num(p, "req", 0), 100, 1e-4);
}

TEST(TeleLoadMomentLimits, TheLiftRequestIsClippedOrScaledToTheLimits) {
  // LM 92.5: lifting 46, lowering at 30 degrees: the lift-down table with scale 10 (46 too).
  struct Case {
    bool scale;
    float request;
    double out;
  } cases[] = {{false, 100, 46}, {false, 5, 5}, {false, -100, -46}, {false, 50, 46},
               {true, 100, 46},  {true, 5, 5},  {true, -100, -46},  {true, 55, 28}, {true, -10, -10}};
  for (const Case& c : cases) {
    RootPlayer p;
    LimitsRoot root;
    Start(p, root);
    p.SetParameter("DXWETele_VXRR_PcLimJoyMaxPos", c.scale);
    p.script().Set("lm", 0, 92.5).Set("lift", 0, c.request);
    p.Run(1);
    EXPECT_NEAR(Num(p, "req", 0), c.out, 1e-3) << c.scale << " " << c.request;
  }
  // The telescope request is scaled onto the smaller of its limit and the pressure reduction.
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  p.script().Set("lm", 0, 97).Set("t", 0, 100).Set("t", 1, -50).Set("t", 2, 100).Set("r1", 2, 3);
  p.Run(3);
  EXPECT_NEAR(Num(p, "treq", 0), 6, 1e-4);
  EXPECT_NEAR(Num(p, "treq", 1), -3, 1e-4);
  EXPECT_NEAR(Num(p, "treq", 2), 3, 1e-4);
}

// A boom-angle scale of 0 divides nothing: at the angle where the table's argument is 0 the bound
// is the one any scale gives there, and elsewhere it stays a number (the table's end).
TEST(TeleLoadMomentLimits, AZeroBoomAngleScaleLeavesTheHighPositionBoundANumber) {
  for (float g : {55.0f, 30.0f}) {
    double bound[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      RootPlayer p;
      LimitsRoot root;
      Start(p, root);
      p.SetParameter("DRWETeleHPSR_GammaJoyMax", k == 0 ? 20 : 0);
      p.script().Set("g", 0, g).Set("lm", 0, 40);
      p.Run(1);
      bound[k] = Num(p, "hpsr", 0);
    }
    EXPECT_TRUE(std::isfinite(bound[1])) << g;
    if (g == 55.0f) {
      EXPECT_NEAR(bound[1], bound[0], 1e-4);
    }
  }
}

TEST(TeleLoadMomentLimits, AMissingSpeedTableLeavesTheLiftAtItsCreepSpeeds) {
  RootPlayer p;
  LimitsRoot root;
  Start(p, root);
  p.SetParameter("DDWETeleVXRR_LiftTableID", kMissingTable);
  p.SetParameter("DDWETeleHPSR_TableID", kMissingTable);
  p.script().Set("lm", 0, 50).Set("g", 0, 30);
  p.Run(3);
  EXPECT_NE(root.lift.up.lut.status, 0);
  EXPECT_NEAR(Num(p, "upspd", 2), 10, 1e-4);
  EXPECT_LE(Num(p, "dn", 2), 10 + 1e-4);
  EXPECT_LE(Num(p, "hpsr", 2), 60 + 1e-4);
}

}  // namespace
}  // namespace we_test
