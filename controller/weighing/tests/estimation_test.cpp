// The live payload estimation of the main task.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform_stand_in.h"
#include "weighing_fixture.h"

namespace {

using weighing_test::CurveSet;
using weighing_test::FeedLift;
using weighing_test::Lift;
using weighing_test::Machine;

// Feeds load and position samples cycle by cycle into the live payload estimation and checks the
// state it leaves behind, along with its rounding, averaging and curve helpers. The fixture builds
// a fresh state for a test and initialises it, which also registers it in pGlobWghtCalc; the
// teardown clears that pointer. A test normally publishes a curve set first, since samples without
// curves end in an error status, then sends samples and reads payload, status and speed from the
// state.
class Estimation : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_test::SetReportedCycleTimeMs(15);
    s = std::make_unique<_wght_estimation_t>();
    opWghtCalcEstimation_init_WGHTCalc(s.get());
  }
  void TearDown() override { pGlobWghtCalc = nullptr; }
  // Loads the set into the state as the event task's regression does.
  void Load(const std::vector<kcg_tag_tWGHTCurve_WGHTCalc>& set, kcg_int id) {
    _wght_crv_data_t data{};
    for (const auto& c : set) {
      if (c.identifier != id) continue;
      // A weight at or above this limit marks the speed curve, which has its own slot and is not
      // counted. A set for 0 and 2000 kg therefore gives a count of 2.
      if (c.weight >= WGHT_SPEED_CURVE_VALUE) {
        data.speed[0] = c.coefficient_0;
        data.speed[1] = c.coefficient_1;
        data.speed[2] = c.coefficient_2;
      } else {
        data.curves[data.count++] = {c.weight, {c.coefficient_0, c.coefficient_1, c.coefficient_2}};
      }
    }
    data.id = static_cast<uint8_t>(id);
    wght::PublishCurves(s.get(), data);
  }
  // A non-zero start begins a new history, while a decimation of n records one sample in n.
  void Sample(float load, float position, int start = 0, int decimation = 1) {
    opWghtCalcEstimation_WGHTCalc(start, decimation, 20, s.get(), load, position, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  std::unique_ptr<_wght_estimation_t> s;
  Machine m;
};

TEST_F(Estimation, ResetAndTheFirstNineSamples) {
  EXPECT_EQ(pGlobWghtCalc, s.get());
  EXPECT_EQ(s->status, -1);
  EXPECT_EQ(s->payload, 0);
  EXPECT_EQ(s->curves[0].id, 255);
  EXPECT_EQ(s->history.decimation, 1);
  s->payload = 4242;  // an earlier estimate
  for (int i = 0; i < 9; ++i) Sample(100.0f, 30.0f + i);
  EXPECT_EQ(s->status, -1);
  EXPECT_EQ(s->payload, 4242);
  EXPECT_EQ(s->samples, 9);
  EXPECT_EQ(s->lift_speed, 0.0f);
  // The tenth sample is the first to produce an estimate. Without curves it only sets the error
  // status and leaves the payload alone, but the lift speed is calculated all the same.
  Sample(100.0f, 39.0f);
  EXPECT_EQ(s->status, static_cast<kcg_int>(0x0DEBB001));  // no curves loaded
  EXPECT_EQ(s->payload, 4242);
  EXPECT_NEAR(s->lift_speed, 1.0 / 0.015, 1e-3);
}

TEST_F(Estimation, TwoCurvesRecoverThePayloadAndExtrapolate) {
  Load(CurveSet(m, 3, {0, 2000}), 3);
  // The curves stand at 0 and 2000 kg, so 3000 and -400 test extrapolation above and below them.
  for (double payload : {0.0, 650.0, 1000.0, 1950.0, 3000.0, -400.0}) {
    Lift lift;
    lift.payload = payload;
    lift.samples = 60;
    FeedLift(s.get(), m, lift);
    EXPECT_EQ(s->status, 0) << payload;
    // Half a step is added before truncating towards zero: 650 gives 13.5, then 13, so 650; -400
    // gives -7.5, then -7, so -350.
    EXPECT_EQ(s->payload, 50 * static_cast<int>(std::trunc(payload / 50 + 0.5))) << payload;
    EXPECT_EQ(s->averaged, 1);
  }
}

TEST_F(Estimation, SpeedBelowMinusTwentyTakesThePlainEstimate) {
  ctl_test::SetReportedCycleTimeMs(100);  // 11 samples span exactly one second
  Load(CurveSet(m, 3, {0, 2000}), 3);
  struct Case {
    float drop;  // position of the oldest minus the newest sample over one second
    int averaged;
  } cases[] = {{20.0f, 1}, {20.5f, 0}, {-5.0f, 1}};
  for (const Case& c : cases) {
    // The old state is freed here while pGlobWghtCalc still points at it; the init call registers
    // the new one. The curves lived in the old state and must be loaded again.
    s = std::make_unique<_wght_estimation_t>();
    opWghtCalcEstimation_init_WGHTCalc(s.get());
    Load(CurveSet(m, 3, {0, 2000}), 3);
    for (int i = 0; i <= 10; ++i) {
      const float x = 60.0f - c.drop * static_cast<float>(i) / 10.0f;
      Sample(static_cast<float>(m.Load(1000, x)), x, i == 0);
    }
    // A drop of 20 in one second is a speed of -20 and is still averaged; 20.5 falls below the
    // limit and takes the plain estimate.
    EXPECT_EQ(s->averaged, c.averaged) << c.drop;
    EXPECT_EQ(s->payload, 1000) << c.drop;
  }
}

TEST_F(Estimation, BucketAverageClipsOutliersAndWeighsByBucketCount) {
  _t_avg_buffer b{{0, 0, 0, 0, 0}, 1, 0};
  float r = 0;
  // A true flag closes the bucket and opens the next. The count starts at 1, so four such calls
  // leave it at 5 with the fifth bucket still open.
  for (int i = 0; i < 4; ++i) process_bucket(&b, 1000.0f, kcg_true, &r);
  ASSERT_EQ(b.count, 5);
  process_bucket(&b, 5000.0f, kcg_false, &r);
  EXPECT_NEAR(r, 1000.0f, 1e-3);  // d = 0: the outlier is limited to the median
  EXPECT_EQ(wght::RoundTo50(r), 1000);

  struct Case {
    std::vector<float> values;  // bucket values in slot order
    double expected;
  } cases[] = {
      {{100}, 100},
      {{100, 200}, 0.45 * 100 + 0.55 * 200},
      {{100, 110, 120}, 0.25 * 100 + 0.35 * 110 + 0.4 * 120},
      {{100, 110, 120, 130}, 0.1 * 100 + 0.25 * 110 + 0.3 * 120 + 0.35 * 130},
  };
  for (const Case& c : cases) {
    _t_avg_buffer buf{{0, 0, 0, 0, 0}, 1, 0};
    for (size_t i = 0; i + 1 < c.values.size(); ++i) process_bucket(&buf, c.values[i], kcg_true, &r);
    // The last value stays in the open bucket. Later buckets weigh more: 100 and 200 give 45 + 110
    // = 155.
    process_bucket(&buf, c.values.back(), kcg_false, &r);
    EXPECT_EQ(buf.count, c.values.size());
    EXPECT_NEAR(r, c.expected, 1e-3) << c.values.size();
  }
}

TEST_F(Estimation, HistoryRestartsAt280AndDecimates) {
  for (int i = 0; i < 280; ++i) Sample(1.0f, static_cast<float>(i), i == 0);
  EXPECT_EQ(s->samples, 280);
  Sample(1.0f, 500.0f);
  EXPECT_EQ(s->samples, 1);
  EXPECT_EQ(s->history.position[0], 500.0f);
  // With a decimation of 3, positions 0, 3, 6 up to 27 are kept, which makes 10 of the 30 samples.
  for (int i = 0; i < 30; ++i) Sample(1.0f, static_cast<float>(i), i == 0, 3);
  EXPECT_EQ(s->samples, 10);
  EXPECT_EQ(s->history.position[1], 3.0f);
  EXPECT_EQ(s->history.decimation, 3);
  // A frozen history records nothing.
  s->history.freeze.store(1);
  // Even a start request must not clear a frozen history, so the count stays at 10.
  Sample(1.0f, 1.0f, 1);
  EXPECT_EQ(s->history.count, 10);
}

TEST_F(Estimation, KeepsItsOutputsWhileTheCurveSetIsBeingPublished) {
  Load(CurveSet(m, 3, {0, 2000}), 3);
  for (int i = 0; i < 12; ++i) Sample(static_cast<float>(m.Load(1000, 40.0)), 40.0f, i == 0);
  ASSERT_EQ(s->payload, 1000);
  // The event task holds the live buffer (a publication in flight): this cycle changes nothing.
  const uint32_t live = s->curves_index.load() & 1u;
  s->curves_claim[live].store(1);
  Sample(static_cast<float>(m.Load(3000, 40.0)), 40.0f);
  EXPECT_EQ(s->payload, 1000);
  EXPECT_EQ(s->averaged, 0);
  s->curves_claim[live].store(0);
  // A publication goes to the buffer the main task does not hold: the other one first, or, while
  // the main task still reads the other (it took the index before the last switch), the live one.
  Load(CurveSet(m, 4, {0, 1000, 4000}), 4);
  EXPECT_EQ(s->curves_index.load() & 1u, live ^ 1u);
  EXPECT_EQ(s->curves[live ^ 1u].count, 3);
  EXPECT_EQ(s->curves[live].count, 2);
  // The index has switched, so this claim holds the buffer with the old two curves. The next set
  // must then overwrite the current buffer in place, without moving the index.
  s->curves_claim[live].store(1);
  Load(CurveSet(m, 5, {0, 500, 1000, 4000}), 5);
  s->curves_claim[live].store(0);
  EXPECT_EQ(s->curves_index.load() & 1u, live ^ 1u);
  EXPECT_EQ(s->curves[live ^ 1u].count, 4);
  EXPECT_EQ(s->curves[live].count, 2);  // untouched while held
}

TEST(WeighingRounding, FiftiesInDoubleSaturating) {
  // The largest multiple of 50 that fits the int range is 2147483600, so rounding saturates there,
  // while SaturateInt goes to the limits of the type.
  struct Case {
    double value;
    kcg_int expected;
  } cases[] = {{1024.99, 1000}, {1025.0, 1050}, {-74.0, 0}, {-76.0, -50}, {1e30, 2147483600},
               {-1e30, -2147483600}, {NAN, 0}, {INFINITY, 2147483600}};
  EXPECT_EQ(wght::SaturateInt(1e30), std::numeric_limits<kcg_int>::max());
  EXPECT_EQ(wght::SaturateInt(-1e30), std::numeric_limits<kcg_int>::min());
  EXPECT_EQ(wght::SaturateInt(NAN), 0);
  EXPECT_EQ(wght::SaturateInt(-7.9), -7);
  for (const Case& c : cases) EXPECT_EQ(wght::RoundTo50(c.value), c.expected) << c.value;
}

TEST(WeighingHelpers, InterpolateAndPolynomial) {
  EXPECT_FLOAT_EQ(interpolate(100.0f, 0.0f, 200.0f, 2000.0f, 150.0f), 1000.0f);
  EXPECT_FLOAT_EQ(interpolate(100.0f, 0.0f, 200.0f, 2000.0f, 250.0f), 3000.0f);  // beyond the upper curve
  // Equal curve values would make the interpolation divide by zero, so the first weight is
  // returned.
  EXPECT_EQ(interpolate(100.0f, 500.0f, 100.0f, 2000.0f, 150.0f), 500.0f);       // equal curve values
  const float c[3] = {2.0f, 3.0f, 4.0f};
  // The highest power comes first: 2 * 100 + 3 * 10 + 4 = 234.
  EXPECT_EQ(f_poly2(c, 10.0f), 234.0f);
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  EXPECT_EQ(vectors_dot_prod(a, b, 3), 32.0f);
  EXPECT_EQ(vectors_dot_prod(a, b, 0), 0.0f);
}

TEST_F(Estimation, CycleTimeZeroCountsAsOneMillisecond) {
  ctl_test::SetReportedCycleTimeMs(0);
  // Nine steps of 0.001 over nine assumed milliseconds give a speed of 1 per second.
  for (int i = 0; i < 10; ++i) Sample(1.0f, static_cast<float>(i) * 0.001f, i == 0);
  EXPECT_NEAR(s->lift_speed, 1.0, 1e-3);
  EXPECT_TRUE(std::isfinite(s->lift_speed));
}

}  // namespace
