// Lift automatic and lift-down filter.
#include <gtest/gtest.h>

#include "we_roots.h"
#include "working_equipment/EHFunctions.h"

namespace we_test {
namespace {

struct AutoRoot {
  outC_Lift_Automatic_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, Lift_Automatic_init_EHFunctions, Lift_Automatic_reset_EHFunctions); },
            [this](RootPlayer& p) {
              Lift_Automatic_EHFunctions(p.InReal("req"), p.InReal("pos"), p.InBool("active"), p.InBool("free"),
                                         p.InBool("carry"), p.InBool("ended"), p.InReal("rpm"), 80, 20, 0,
                                         p.InReal("height"), 0, &op);
              p.Record("out", op.out);
              p.Record("limit", op.auto_limit);
            }};
  }
};

void AutoParameters(RootPlayer& p) {
  p.SetParameter("CRLiftOff_LenCurrRed", 16);
  p.SetParameter("CRLiftOff_LenRedEngSpdHi", 20);
  p.SetParameter("CRLiftOff_JoyPercMin", 10);
  p.SetParameter("CRLiftOff_Poly2_Y2", 60);
  p.SetParameter("CREHLiftCurrRedEngSpdEnd", 1000);
  p.SetParameter("CREHLiftCurrRedEngSpdBeg", 2000);
  p.SetParameter("CRRetToCarry_LenCurrRed", 25);
  p.SetParameter("CRRetToCarry_JoyPercMin", 20);
  p.SetParameter("CRRetToCarry_Poly2_Y2", 70);
}

TEST(LiftAutomatic, LiftOffAndReturnToCarryLimitsFromTheDampingParabola) {
  struct Case {
    bool carry;
    double pos, rpm, limit;
  } cases[] = {{false, 80, 1000, 10},     // at the target: the value at the end
               {false, 64, 1000, 100},    // 16 away: the end of the zone
               {false, 76, 1000, 0},      // 4 away = a quarter: sqrt 2 of 4, the midpoint value below
               {false, 56, 2000, 0},      // 24 away in a zone of 36 at 2000 rpm
               {true, 20, 0, -20},
               {true, 45, 0, -100}};
  // The midpoint of the parabola lies at half the root of the zone: (10 + 100) / 100 x 60 = 66.
  cases[2].limit = 66;
  // 2000 rpm: zone 16 + 20 = 36, distance 24: sqrt 24 on the quadratic through (0, 10), (3, 66), (6, 100).
  {
    const double x = std::sqrt(24.0), a = (100 - 2 * 66 + 10) / 18.0, b = (66 - 10) / 3.0 - 3 * a;
    cases[3].limit = 10 + b * x + a * x * x;
  }
  for (const Case& c : cases) {
    RootPlayer p;
    AutoParameters(p);
    AutoRoot root;
    p.SetRoot(root.Make());
    p.script().Set("active", 0, 1).Set("carry", 0, c.carry).Set("pos", 0, c.pos).Set("rpm", 0, c.rpm).Set("req", 0, 40);
    p.Run(2);
    EXPECT_NEAR(std::stod(p.table().Value("limit", 1)), c.limit, 2e-3) << c.pos << " " << c.rpm;
    EXPECT_EQ(p.table().Value("out", 1), p.table().Value("limit", 1));
  }
}

TEST(LiftAutomatic, NoLimitGivesFullScaleAndWithoutAutomaticTheRequestPasses) {
  RootPlayer p;
  AutoParameters(p);
  AutoRoot root;
  p.SetRoot(root.Make());
  p.script().Set("req", 0, 35).Set("free", 1, 1).Set("free", 3, 0);
  p.Run(4);
  EXPECT_EQ(p.table().Column("out"), "35 100 100 35");
}

TEST(LiftAutomatic, AnEndedAutomaticIsSmoothedFor850MsWhileTheDeviationLasts) {
  RootPlayer p;
  AutoParameters(p);
  p.SetParameter("CREHAutoF_DeactivateFilt", 0.99);
  AutoRoot root;
  p.SetRoot(root.Make());
  p.script().Set("req", 0, 50).Set("free", 0, 1).Set("free", 3, 0).Set("ended", 3, 1).Set("ended", 4, 0);
  p.Run(62);
  EXPECT_EQ(p.table().Value("out", 3), G(100 - 0.01 * 0.01 * 50));  // two stages of 0.99
  EXPECT_GT(std::stod(p.table().Value("out", 59)), 53);
  EXPECT_EQ(p.table().Column("out", 60), "50 50");
}

TEST(LiftAutomatic, ADeviationBelowThreeEndsTheSmoothingEarlier) {
  RootPlayer q;
  AutoParameters(q);
  q.SetParameter("CREHAutoF_DeactivateFilt", 0.5);
  AutoRoot fast;
  q.SetRoot(fast.Make());
  q.script().Set("req", 0, 50).Set("free", 0, 1).Set("free", 3, 0).Set("ended", 3, 1);
  q.Run(12);
  EXPECT_EQ(q.table().Column("out", 3, 3), "87.5 75 65.625");
  EXPECT_EQ(q.table().Value("out", 11), "50");
}

struct DownRoot {
  outC_LiftDnFilter_HLPos_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, LiftDnFilter_HLPos_init_EHFunctions, LiftDnFilter_HLPos_reset_EHFunctions); },
            [this](RootPlayer& p) {
              LiftDnFilter_HLPos_EHFunctions(p.InReal("x"), p.InReal("pos"), p.InInt("reset"), p.InInt("fast"), 0, &op);
              p.Record("out", op.out);
            }};
  }
};

TEST(LiftDnFilter, LoweringRampsByPositionAndBrakingGrowsAbove25Percent) {
  struct Case {
    double pos;
    int fast;
    const char* lowering;
    const char* braking;
  } cases[] = {// 1500 ms for full scale, 1 per cycle; braking 600 ms, 2.5 per cycle (the ramp counts
               // its first step from 0 as a move towards zero, so it takes the braking time)
               {100, 0, "0 -2.5 -3.5 -4.5", "-2 0 0"},
               // below the ramp's begin and at most 25 %: 15 ms either way
               {20, 0, "0 -100 -100 -100", "0 0 0"},
               // 90 %: 15 + 0.8 x 1485 = 1203 ms; the fast braking limit 500 ms: 3 per cycle
               {90, 1, "0 -3 -4.24688 -5.49377", "-2.49377 0 0"}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetParameter("CREHLiftDnRampBrkLiftMax", 600);
    p.SetParameter("CREHLiftDnRampActiveJoy", -5);
    p.SetParameter("CREHLiftDnRampLiftMax", 1500);
    p.SetParameter("CREHLiftDnRampBegCylLen", 50);
    DownRoot root;
    p.SetRoot(root.Make());
    p.script().Set("pos", 0, c.pos).Set("fast", 0, c.fast).Set("x", 1, -100).Set("x", 4, 0);
    p.Run(7);
    EXPECT_EQ(p.table().Column("out", 0, 4), c.lowering) << c.pos;
    EXPECT_EQ(p.table().Column("out", 4, 3), c.braking) << c.pos;
  }
}

TEST(LiftDnFilter, ARampResetTakesTheRequestAtOnce) {
  RootPlayer p;
  p.SetParameter("CREHLiftDnRampLiftMax", 1500);
  p.SetParameter("CREHLiftDnRampBrkLiftMax", 600);
  p.SetParameter("CREHLiftDnRampActiveJoy", -5);
  DownRoot root;
  p.SetRoot(root.Make());
  p.script().Set("pos", 0, 100).Set("x", 1, -100).Set("reset", 3, 1).Set("reset", 4, 0).Set("x", 5, 0).Set("x", 7, 60);
  p.Run(9);
  // Raising across 0 stops there for a cycle, then 15 ms away from zero: the request at once.
  EXPECT_EQ(p.table().Column("out"), "0 -2.5 -3.5 -100 -100 -97.5 -95 0 60");
}

}  // namespace
}  // namespace we_test
