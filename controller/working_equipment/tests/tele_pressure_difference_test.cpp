// Pressure-difference flow reduction of the telescopic machine: the limit curve, the telescope
// pressure estimate, the reduction by pressure difference, and the reductions and limits of a
// cycle with their filters and ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tele_roots.h"
#include "working_equipment/pkWETele.h"

namespace we_test {
namespace {

// The limit curve's straight part from (45, S + 10) to (100, S).
double Line(double x, double s) { return s + 10.0 - 10.0 * (x - 45.0) / 55.0; }

TEST(TelePressureDifference, TheLimitCurveRunsFrom100Through45ToS) {
  RootPlayer p;
  TeleParameters(p);
  p.SetRoot(StepRoot([] {}, [](RootPlayer&) {
    for (float s : {20.0f, 40.0f, 60.0f}) {
      struct Case {
        float x;
        double y;
      } cases[] = {{0, 100}, {10, 100}, {45, s + 10.0}, {60, Line(60, s)}, {100, s}, {250, s}};
      for (const Case& c : cases) EXPECT_NEAR(FD_LimitCurve_pkWETele(c.x, s), c.y, 1e-3) << c.x << " " << s;
      // The parabola falls from 100 to S + 10 and joins the line without a kink.
      float previous = 100.0f;
      for (float x = 10.5f; x <= 45.0f; x += 0.5f) {
        const float y = FD_LimitCurve_pkWETele(x, s);
        EXPECT_LE(y, previous + 1e-4f) << x;
        previous = y;
      }
      const float left = FD_LimitCurve_pkWETele(44.9f, s), right = FD_LimitCurve_pkWETele(45.1f, s);
      EXPECT_NEAR((right - left) / 0.2f, -10.0f / 55.0f, 0.01f);
    }
  }));
  p.Run(1);
}

TEST(TelePressureDifference, TelescopePressureAndReductionByPressureDifference) {
  RootPlayer p;
  TeleParameters(p);
  p.SetRoot(StepRoot([] {}, [](RootPlayer&) {
    EXPECT_FLOAT_EQ(FD_PressTele_pkWETele(1, 30), 23.75f);
    EXPECT_FLOAT_EQ(FD_PressTele_pkWETele(-1, 30), 36.25f);
    EXPECT_FLOAT_EQ(FD_PressTele_pkWETele(50, 150), 62.5f);
    EXPECT_FLOAT_EQ(FD_PressTele_pkWETele(-50, -20), 50.0f);
    // Linear in the root of the difference: 100 at none, the limit at DeltaPmax (100 bar) and above.
    struct Case {
      float dp, limit, y;
    } cases[] = {{0, 30, 100}, {-5, 30, 100}, {25, 30, 65}, {100, 30, 30}, {400, 30, 30}, {25, 70, 85}};
    for (const Case& c : cases) EXPECT_NEAR(FD_CalcDeltaPRed_pkWETele(c.dp, c.limit), c.y, 1e-4) << c.dp;
  }));
  p.Run(1);
}

struct DeltaPRoot {
  outC_FD_DeltaP_pkWETele op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, FD_DeltaP_init_pkWETele, FD_DeltaP_reset_pkWETele); },
            [this](RootPlayer& p) {
              const float pl = p.InReal("pl");
              FD_DeltaP_pkWETele(p.InReal("l"), p.InReal("t"), p.InReal("b"), 0, 0, pl, pl, p.InReal("pbu"),
                                 p.InReal("pbd"), 0, p.InReal("n"), p.InReal("g"), &op);
              p.Record("tele", op.tele_reduction);
              p.Record("bucket", op.bucket_reduction);
              p.Record("blim", op.bucket_limit);
              p.Record("liftdn", op.lift_dn_limit);
              p.Record("cc", op.cc_limit);
              p.Record("ptele", op.relation.p_tele);
              p.Record("ph", op.limit_p3);
              EXPECT_EQ(op.tele_reduction, op.tele_reduction_2);
              EXPECT_EQ(op.copy_7, op.tele_reduction);
              EXPECT_EQ(op.copy_10, op.cc_limit);
            }};
  }
};

void Start(RootPlayer& p, DeltaPRoot& root) {
  TeleParameters(p);
  p.script().Set("n", 0, 1700).Set("g", 0, 40);
  p.SetRoot(root.Make());
}

TEST(TelePressureDifference, EqualPressuresAndSmallRequestsReduceNothing) {
  RootPlayer p;
  DeltaPRoot root;
  Start(p, root);
  // Extending at 40 degrees the telescope's estimated pressure is 30 bar: all three equal.
  p.script().Set("l", 0, 60).Set("t", 0, 50).Set("b", 0, 70).Set("pl", 0, 30).Set("pbu", 0, 30);
  p.Run(60);
  EXPECT_EQ(root.op.relation.count_lift + root.op.relation.count_bucket + root.op.relation.count_tele, 0);
  EXPECT_NEAR(Num(p, "tele", 59), 100, 1e-3);
  EXPECT_NEAR(Num(p, "bucket", 59), 100, 1e-3);
  // The telescope chain ends the start-up block before its last stage, which therefore starts from
  // its stored value (0 after the load): the telescope is held back for the first cycles.
  EXPECT_NEAR(Num(p, "bucket", 0), 100, 1e-4);
  EXPECT_NEAR(Num(p, "tele", 0), 50, 1e-4);
  EXPECT_NEAR(Num(p, "tele", 1), 75, 1e-4);
}

TEST(TelePressureDifference, DeflectionsBelowTenPercentLeaveTheControlCircuitsUnlimited) {
  RootPlayer q;
  DeltaPRoot small;
  Start(q, small);
  q.script().Set("l", 0, 9).Set("t", 0, -9.5).Set("b", 0, 5).Set("pl", 0, 200);
  q.Run(40);
  EXPECT_NEAR(Num(q, "cc", 39), 100, 1e-3);
  // Never above 100, where the curve's parabola meets it only up to rounding.
  for (int row = 0; row < 40; ++row) EXPECT_LE(Num(q, "cc", row), 100.0) << row;
}

TEST(TelePressureDifference, AFullPressureDifferenceGivesTheLimitCurveOfTheOtherRequest) {
  RootPlayer p;
  DeltaPRoot root;
  Start(p, root);
  // The lift at 200 bar leads; the bucket lies 150 bar below it, the telescope (at rest) 200 bar.
  p.script().Set("l", 0, 60).Set("b", 0, 30).Set("pl", 0, 200).Set("pbu", 0, 50);
  p.Run(60);
  EXPECT_EQ(root.op.relation.count_bucket, 1);
  EXPECT_EQ(root.op.relation.count_tele, 2);
  EXPECT_EQ(root.op.relation.count_lift, 0);
  // S at 1700 rpm: bucket 40, telescope 30; the control circuits see the largest deflection, 60.
  EXPECT_NEAR(Num(p, "bucket", 59), Line(60, 40), 1e-3);
  EXPECT_NEAR(Num(p, "tele", 59), Line(60, 30), 1e-3);
  EXPECT_NEAR(Num(p, "cc", 59), Line(60, 50), 1e-3);
  // With the bucket highest its reduction goes back to 100 whatever the others do.
  p.script().Set("pbu", 60, 250);
  p.Run(60);
  EXPECT_EQ(root.op.relation.count_bucket, 0);
  EXPECT_NEAR(Num(p, "bucket", 119), 100, 1e-3);
}

TEST(TelePressureDifference, TheTelescopePressureIsZeroForRequestsWithinOnePercent) {
  struct Case {
    float t, p;
  } cases[] = {{0, 0}, {0.9f, 0}, {-0.99f, 0}, {1, 30}, {-1, 27.5f}, {-40, 27.5f}};
  for (const Case& c : cases) {
    RootPlayer p;
    DeltaPRoot root;
    Start(p, root);
    p.script().Set("t", 0, c.t);
    p.Run(1);
    EXPECT_FLOAT_EQ(root.op.relation.p_tele, c.p) << c.t;
  }
}

TEST(TelePressureDifference, FullRetractionRampsTheLiftDownLimitToSAndBack) {
  RootPlayer p;
  DeltaPRoot root;
  Start(p, root);
  // S at 1700 rpm: 60; 450 ms for 100 %: 40 % in 12 cycles.
  p.script().Set("t", 5, -100).Set("t", 40, -10).Set("t", 80, -55);
  p.Run(110);
  EXPECT_NEAR(Num(p, "liftdn", 4), 100, 1e-4);
  EXPECT_GT(Num(p, "liftdn", 5 + 10), 60.5);
  EXPECT_NEAR(Num(p, "liftdn", 5 + 12), 60, 1e-3);
  EXPECT_NEAR(Num(p, "liftdn", 39), 60, 1e-3);
  EXPECT_LT(Num(p, "liftdn", 40 + 10), 99.5);
  EXPECT_NEAR(Num(p, "liftdn", 40 + 12), 100, 1e-3);
  EXPECT_NEAR(Num(p, "liftdn", 109), 80, 1e-3);
}

// Cycles until the bucket limit is back at 100 after the bucket pressure fell, and its largest
// rise in one cycle.
std::pair<int, double> BucketLimitRecovery(float bucket_request) {
  RootPlayer p;
  DeltaPRoot root;
  Start(p, root);
  p.script().Set("b", 0, bucket_request).Set("pbu", 0, 150).Set("pbu", 60, 0);
  p.Run(200);
  // The high pressure holds the limit down to DRWETeleBuckDnJoyMaxHiPrs; it fell without a ramp.
  EXPECT_NEAR(Num(p, "blim", 59), 40, 0.01);
  for (int row = 1; row < 60; ++row) {
    const double ph = Num(p, "ph", row);
    const double m = std::clamp(100.0 + (ph - 25.0) / 125.0 * (40.0 - 100.0), 40.0, 100.0);
    EXPECT_NEAR(Num(p, "blim", row), std::min(m, Num(p, "bucket", row)), 1e-3) << row;
  }
  double largest = 0;
  int back = -1;
  for (int row = 61; row < 200; ++row) {
    largest = std::max(largest, Num(p, "blim", row) - Num(p, "blim", row - 1));
    if (back < 0 && Num(p, "blim", row) >= 100 - 1e-4) back = row - 60;
  }
  return {back, largest};
}

TEST(TelePressureDifference, TheBucketLimitRisesAtItsRampTimeAndFallsAtOnce) {
  // Negative bucket request: 600 ms for 100 % (2.5 % per cycle); otherwise 2000 ms (0.75 %).
  const auto [lowering, lowering_step] = BucketLimitRecovery(-50);
  const auto [tilting, tilting_step] = BucketLimitRecovery(50);
  EXPECT_NEAR(lowering_step, 2.5, 1e-3);
  EXPECT_NEAR(tilting_step, 0.75, 1e-3);
  // From 40 to 100, the first step in the cycle of the pressure drop.
  EXPECT_GE(lowering, 24 - 1);
  EXPECT_LE(lowering, 24 + 6);
  EXPECT_GE(tilting, 80 - 1);
  EXPECT_LE(tilting, 80 + 6);
}

}  // namespace
}  // namespace we_test
