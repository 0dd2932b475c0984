// Parallel-guidance helpers: move-begin compensation, bucket-angle target, lift-speed reduction.
#include <gtest/gtest.h>

#include "we_roots.h"
#include "working_equipment/PaEx.h"

namespace we_test {
namespace {

// Calls the request shaping directly, one value at a time, with no state between calls. For the
// lift 9 gives 0, 12 gives 6 and −15 passes unchanged, so the output climbs steeply out of the
// dead band until it meets the input. Enabled requests end at 100, while a disabled call passes
// even 120 through.
TEST(JoyReqMBComp, DeadBandAndJumpToTheMoveBeginRequest) {
  struct Case {
    float x;
    bool enable;
    float lift;
  } cases[] = {{12, true, 6},   {9, true, 0},    {-12, true, -6}, {120, true, 100},
               {120, false, 120}, {-15, true, -15}, {50, true, 50}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(LiftJoyReqMBComp_PaEx(c.x, c.enable), c.lift) << c.x;

  RootPlayer p;  // the bucket's jump comes from the data value
  p.SetParameter("DREHPaExBuckJoyReqMBcomp", 8);
  p.Run(1);
  struct BuckCase {
    // Up to 1 the output rises to the data value 8, then more slowly until it meets the input at
    // 15: for 8 it is 8 + 7 · 7 / 14 = 11.5. Negative requests get no jump, only the limit −100.
    float x, out;
  } bucket[] = {{0.5f, 4}, {1, 8}, {8, 8 + 7 * 7.0f / 14}, {-0.5f, -0.5f}, {-7, -7}, {-150, -100}};
  for (const BuckCase& c : bucket) EXPECT_FLOAT_EQ(BuckJoyReqMBComp_PaEx(c.x, true), c.out) << c.x;
  EXPECT_FLOAT_EQ(BuckJoyReqMBComp_PaEx(0.5f, false), 0.5f);
}

// The bounds 10 and 80 are fixed here, so the tests vary only the requests and the bucket angle.
// The root must outlive the run because its closures point to op.
struct TargetRoot {
  outC_SWTarget_PaEx op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, SWTarget_init_PaEx, SWTarget_reset_PaEx); },
            [this](RootPlayer& p) {
              SWTarget_PaEx(p.InReal("j"), p.InReal("a"), p.InReal("b"), 10, 80, &op);
              p.Record("target", op.target);
              p.Record("held", op.request_held != 0);
              p.Record("below", op.below_min != 0);
            }};
  }
};

TEST(SWTarget, TheTargetHoldsWhileTheLiftMovesAndFollowsBucketRequests) {
  RootPlayer p;
  p.SetParameter("DREHPaExSWminDiff", 5);  // lower bound 15
  TargetRoot root;
  p.SetRoot(root.Make());
  p.script().Set("b", 0, 40).Set("j", 1, 50).Set("b", 2, 45).Set("b", 3, 35)   // lift moves, bucket drifts
      .Set("a", 4, 20).Set("b", 4, 50)                                         // bucket up: follows upwards
      .Set("a", 5, 0).Set("b", 5, 90)                                          // above the upper bound
      .Set("b", 6, 10).Set("a", 6, -10);                                       // bucket down: follows, bound 15
  p.Run(7);
  // The drift to 45 and 35 leaves the 40 alone. The upward request takes over 50, the 90 without a
  // request changes nothing, and the downward request would lead to 10 but stops at 10 + 5 = 15.
  EXPECT_EQ(p.table().Column("target"), "40 40 40 40 50 50 15");
  // Set only in the last cycle, where the angle 10 lies below the bound 15.
  EXPECT_EQ(p.table().Column("below"), "0 0 0 0 0 0 1");
}

TEST(SWTarget, ATargetAtOrAboveTheUpperBoundGivesTheBound) {
  RootPlayer q;
  TargetRoot high;
  q.SetRoot(high.Make());
  q.script().Set("b", 0, 95);
  q.Run(1);
  EXPECT_EQ(q.table().Column("target"), "80");
}

TEST(SWTarget, ResetFlagReloadsTheTargetOnlyAfterTheRequestHoldEnds) {
  RootPlayer p;
  p.SetParameter("DXEHPaExResetSwTarget", 1);
  TargetRoot root;
  p.SetRoot(root.Make());
  // The angle is 50 from cycle 1 on, but the lift request ends in cycle 2. The 500 ms hold lasts
  // about 33 cycles from there, so row 20 lies inside it and row 36 after it.
  p.script().Set("b", 0, 40).Set("j", 0, 30).Set("b", 1, 50).Set("j", 2, 0);
  p.Run(40);
  EXPECT_EQ(p.table().Value("target", 20), "40");  // held for 500 ms after the request
  EXPECT_EQ(p.table().Value("held", 36), "0");
  EXPECT_EQ(p.table().Value("target", 39), "50");
}

// Keeps the two ramps in op between cycles, so the expected columns depend on the order of the
// scripted steps.
struct ReduceRoot {
  outC_ReduceLiftSpd_PaEx op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, ReduceLiftSpd_init_PaEx, ReduceLiftSpd_reset_PaEx); },
            [this](RootPlayer& p) {
              ReduceLiftSpd_PaEx(p.InReal("e"), p.InReal("v"), p.InReal("p"), p.InReal("q"), &op);
              p.Record("pos", op.positive);
              p.Record("neg", op.negative);
            }};
  }
};

TEST(ReduceLiftSpd, EachDirectionNeedsBothValuesOfItsSignAndRampsItsReduction) {
  RootPlayer p;
  p.SetParameter("DREHPaExRedLiftSpdPD_P", 2);
  // Without the derivative part the target is just 2 times the error.
  p.SetParameter("DREHPaExRedLiftSpdPD_D", 0);
  p.SetParameter("DREHPaExRedLiftSpdPD_max", 30);
  // The rates match the maximum of 30 spread over the ramp time: 150 ms are ten cycles of 15 ms,
  // 75 ms are five.
  p.SetParameter("DDEHPaExRedLiftSpdRmpAcc", 150);  // 3 per cycle
  p.SetParameter("DDEHPaExRedLiftSpdRmpBrk", 75);   // 6 per cycle
  ReduceRoot root;
  p.SetRoot(root.Make());
  // In cycle 5 q changes sign while p stays positive, which alone takes the positive target back
  // to 0: 12, 6, 0. From cycle 7 the error, p and q are all negative.
  p.script().Set("e", 0, 10).Set("p", 1, 1).Set("q", 1, 1).Set("q", 5, -1).Set("e", 7, -10).Set("p", 7, -1);
  p.Run(12);
  // First cycle: the ramp takes its target 0; then 3 per cycle towards 2 x 10 = 20.
  EXPECT_EQ(p.table().Column("pos", 0, 9), "0 3 6 9 12 6 0 0 0");
  EXPECT_EQ(p.table().Column("neg", 0, 7), "0 0 0 0 0 0 0");
  // Both negative with a negative error: the negative direction takes -e, limited to 30.
  EXPECT_EQ(p.table().Column("neg", 7), "3 6 9 12 15");
}

TEST(PDControlLim, DerivativeOfTheDampedValueAndLimits) {
  RootPlayer p;
  outC_PDControlLim_PaEx pd;
  Load(&pd, PDControlLim_init_PaEx, PDControlLim_reset_PaEx);
  struct Step {
    float e, v, out;
  } steps[] = {{1, 0, 1},            // first cycle: no derivative
               {1, 0.15f, 21},       // 1 + 2 x 0.15 / 0.015
               {1, 0.6f, 40},        // 1 + 60: limited to 40
               {-5, 0.6f, -2}};      // below the minimum
  // All steps use the same instance, since the derivative needs the value of the call before: from
  // 0.15 to 0.6 it is 0.45 / 0.015 = 30, times 2.
  for (const Step& s : steps) {
    PDControlLim_PaEx(s.e, s.v, 1, 2, -2, 40, &pd);
    EXPECT_NEAR(pd.out, s.out, 1e-3) << s.e << " " << s.v;
  }
}

}  // namespace
}  // namespace we_test
