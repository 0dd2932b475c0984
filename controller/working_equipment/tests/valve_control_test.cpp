// Valve output stage: characteristic and its inverse, smoothing, opposite current and boost.
#include <gtest/gtest.h>

#include <vector>

#include "we_roots.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

constexpr float kMin = 200, kMb = 500, kMax = 1000, kOpp = 100, kBoostUp = 900, kBoostDn = 850;

TEST(ValveCurve, BreakpointsAndClamping) {
  struct Case {
    float request, current;
  } cases[] = {{-5, kMin},
               {0, kMin},
               {1, (kMin + kMb - 90) / 2},
               {2, kMb - 90},
               {4.5f, kMb - 35},
               {10, kMb},
               {50, kMb + 40 * (kMax - kMb) / 90},
               {100, kMax},
               {150, kMax}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ValveCurve_pkValveControl(c.request, kMin, kMb, kMax, 0), c.current) << c.request;
  // The bend shifts only the 50 % point.
  EXPECT_FLOAT_EQ(ValveCurve_pkValveControl(50, kMin, kMb, kMax, 25) - ValveCurve_pkValveControl(50, kMin, kMb, kMax, 0),
                  25);
}

TEST(ValveCurve, InverseOfTheCurveGivesTheRequestBack) {
  for (float bend : {0.0f, 30.0f})
    for (float x = 0; x <= 100; x += 0.5f)
      EXPECT_NEAR(ValveCurveInvers_EHFunctions(ValveCurve_pkValveControl(x, kMin, kMb, kMax, bend), kMin, kMb, kMax, bend),
                  x, 2e-4)
          << x;
  // Currents outside the range give the ends; equal breakpoints give the lower percentage.
  EXPECT_FLOAT_EQ(ValveCurveInvers_EHFunctions(50, kMin, kMb, kMax, 0), 0);
  EXPECT_FLOAT_EQ(ValveCurveInvers_EHFunctions(5000, kMin, kMb, kMax, 0), 100);
  // A maximum at the move-begin current: the 50 % and 100 % points coincide, the segment from
  // 50 % has no width and gives 50 %.
  EXPECT_FLOAT_EQ(ValveCurveInvers_EHFunctions(kMax, kMin, kMb, kMb, 0), 50);
}

struct Settings {
  int order = 1;
  int boost_time = 60;
  int reboost_delay = 0;
  float alpha_rising = 0.5f, alpha_falling = 0.75f, alpha_high = 0.6f, per_percent = 0.0f;
  float threshold = 5;
};

struct ValveRoot {
  outC_ValveControl_pkValveControl op;
  Settings s;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl); },
            [this](RootPlayer& p) {
              const float r = p.InReal("r");
              const int order = p.InInt("order");
              ValveControl_pkValveControl(r, p.InBool("boost"), p.InBool("boost"), order, s.boost_time, s.boost_time,
                                          s.reboost_delay, s.reboost_delay, s.alpha_rising, s.alpha_falling,
                                          s.alpha_rising, s.alpha_falling, s.alpha_high, s.alpha_high, s.per_percent,
                                          kMin, kMb, kMax, kMin, kMb, kMax, kOpp, kOpp, kBoostUp, kBoostDn,
                                          s.threshold, s.threshold, &op);
              p.Record("up", op.CurrUp);
              p.Record("dn", op.CurrDn);
              p.Record("fu", op.filtered_up);
              p.Record("fw", op.filtered_dn);
            }};
  }
};

float Curve(double x) { return ValveCurve_pkValveControl(static_cast<float>(x), kMin, kMb, kMax, 0); }

TEST(ValveControl, ZeroRequestDecaysBothSidesToTheMinimumWithoutOppositeCurrent) {
  RootPlayer p;
  ValveRoot root;
  p.SetRoot(root.Make());
  p.script().Set("order", 0, 1).Set("r", 0, 8).Set("r", 3, 0).Set("r", 6, -8).Set("r", 9, 0);
  p.Run(14);
  // Low requests (mean below 10 %): rising 0.5 until the request falls, then 0.75.
  // While the request rises back from -8 to 0 the up side's rising coefficient applies again.
  std::vector<double> fu = {8, 8, 8, 6, 4.5, 3.375, 2.53125, 1.8984375, 1.423828125, 0.7119140625, 0.35595703};
  for (size_t i = 0; i < fu.size(); ++i) {
    EXPECT_EQ(p.table().Value("fu", static_cast<int>(i)), G(fu[i])) << i;
    if (i >= 3 && i < 6) {
      EXPECT_EQ(p.table().Value("up", static_cast<int>(i)), G(Curve(fu[i]))) << i;
    }
  }
  // The down side takes the opposite current only while the up side is requested.
  EXPECT_EQ(p.table().Column("dn", 0, 6), "100 100 100 200 200 200");
  EXPECT_EQ(p.table().Column("up", 6, 3), "100 100 100");
  // From a request of 0 the down side decays towards its minimum current.
  EXPECT_EQ(p.table().Value("fw", 6), "4");  // first down request: 8 x 0.5 from the decayed state 0
  EXPECT_EQ(p.table().Value("dn", 9), G(Curve(std::stod(p.table().Value("fw", 9)))));
  EXPECT_LT(std::stod(p.table().Value("dn", 13)), std::stod(p.table().Value("dn", 10)));
}

TEST(ValveControl, ReversalSwitchesTheUpSideToItsOppositeCurrentAndTheDownSideFollowsItsFilter) {
  RootPlayer p;
  ValveRoot root;
  p.SetRoot(root.Make());
  p.script().Set("order", 0, 2).Set("r", 0, 40).Set("r", 5, -40);
  p.Run(7);
  EXPECT_EQ(p.table().Value("up", 5), "100");
  // Mean (40 + 0) / 2 = 20: the high-request coefficient 0.6 on the decayed down chain (state 0).
  const double stage1 = 40 * 0.4, stage2 = stage1 * 0.4;
  EXPECT_EQ(p.table().Value("fw", 5), G(stage2));
  EXPECT_EQ(p.table().Value("dn", 5), G(Curve(stage2)));
  EXPECT_EQ(p.table().Column("dn", 0, 5), "100 100 100 100 100");
}

TEST(ValveControl, OrdersOutsideOneToSixPassTheRequestUnfiltered) {
  for (int order : {0, 7, -1}) {
    RootPlayer p;
    ValveRoot root;
    p.SetRoot(root.Make());
    p.script().Set("order", 0, order).Set("r", 0, 30).Set("r", 2, 70).Set("r", 4, -55);
    p.Run(6);
    EXPECT_EQ(p.table().Column("up", 0, 4), G(Curve(30)) + " " + G(Curve(30)) + " " + G(Curve(70)) + " " + G(Curve(70)));
    EXPECT_EQ(p.table().Column("dn", 4), G(Curve(55)) + " " + G(Curve(55)));
  }
}

TEST(ValveControl, AnUnusedChainStartsFromItsInputAndAUsedOneResumes) {
  RootPlayer p;
  ValveRoot root;
  root.s.alpha_high = 0.5f;
  p.SetRoot(root.Make());
  // Order 1 settles at 60, order 3 starts fresh at 20, order 1 resumes from its 60.
  p.script().Set("order", 0, 1).Set("r", 0, 60).Set("order", 2, 3).Set("r", 2, 20).Set("order", 3, 1);
  p.Run(4);
  EXPECT_EQ(p.table().Column("fu"), "60 60 20 40");  // order 1: 20 x 0.5 + 0.5 x 60
}

TEST(ValveControl, CoefficientsAreClampedToZeroAndOne) {
  struct Case {
    float high, per_percent;
    const char* fu;
  } cases[] = {{0.6f, 10.0f, "50 20 80"},    // 0.6 - m x 0.1: negative, clamped to 0: no smoothing
               {3.0f, 0.0f, "50 50 50"}};     // above 1: clamped to 1, the value stays
  for (const Case& c : cases) {
    RootPlayer p;
    ValveRoot root;
    root.s.alpha_high = c.high;
    root.s.per_percent = c.per_percent;
    p.SetRoot(root.Make());
    p.script().Set("order", 0, 1).Set("r", 0, 50).Set("r", 1, 20).Set("r", 2, 80);
    p.Run(3);
    EXPECT_EQ(p.table().Column("fu"), c.fu) << c.high;
  }
}

TEST(ValveControl, BoostStartsOnEveryStartFromZeroButNotInTheFirstCycle) {
  RootPlayer p;
  ValveRoot root;
  root.s.boost_time = 30;  // held two cycles past the start condition
  p.SetRoot(root.Make());
  p.script().Set("order", 0, 0).Set("boost", 0, 1).Set("r", 0, 40).Set("r", 3, 0).Set("r", 5, 40).Set("r", 10, 0)
      .Set("r", 11, -30);
  p.Run(16);
  const std::string c40 = G(Curve(40));
  EXPECT_EQ(p.table().Column("up", 0, 10),
            c40 + " " + c40 + " " + c40 + " 200 200 900 900 900 " + c40 + " " + c40);
  EXPECT_EQ(p.table().Column("dn", 11, 4), "850 850 850 " + G(Curve(30)));
}

TEST(ValveControl, WithoutTheEnableAStartRunsOnTheCurve) {
  RootPlayer p;
  ValveRoot root;
  p.SetRoot(root.Make());
  p.script().Set("order", 0, 0).Set("r", 0, 0).Set("r", 1, 40);
  p.Run(3);
  const std::string c40 = G(Curve(40));
  EXPECT_EQ(p.table().Column("up"), "200 " + c40 + " " + c40);
}

TEST(ValveControl, ReboostNeedsTheRequestQuietForTheDelay) {
  RootPlayer p;
  ValveRoot root;
  root.s.reboost_delay = 45;
  root.s.boost_time = 0;
  p.SetRoot(root.Make());
  // A short dip to 0 (two cycles) does not re-boost; a long one (five cycles) does.
  p.script().Set("order", 0, 0).Set("boost", 0, 1).Set("r", 0, 0).Set("r", 4, 40).Set("r", 6, 0).Set("r", 8, 40)
      .Set("r", 10, 0).Set("r", 15, 40);
  p.Run(17);
  const std::string c40 = G(Curve(40));
  EXPECT_EQ(p.table().Value("up", 4), "900");
  EXPECT_EQ(p.table().Value("up", 8), c40);
  EXPECT_EQ(p.table().Value("up", 15), "900");
}

}  // namespace
}  // namespace we_test
