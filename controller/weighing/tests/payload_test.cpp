// The payload regression and the curve calibration of the event task, on histories the
// estimation recorded, with numpy's fits as the reference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform_stand_in.h"
#include "weighing_fixture.h"

bool operator==(const kcg_tag_tWGHTCurve_WGHTCalc& a, const kcg_tag_tWGHTCurve_WGHTCalc& b) {
  return a.identifier == b.identifier && a.weight == b.weight && a.coefficient_0 == b.coefficient_0 &&
         a.coefficient_1 == b.coefficient_1 && a.coefficient_2 == b.coefficient_2;
}

namespace {

using weighing_test::CurveSet;
using weighing_test::FeedLift;
using weighing_test::Lift;
using weighing_test::Machine;
using Curves = std::vector<kcg_tag_tWGHTCurve_WGHTCalc>;

struct Result {
  kcg_int payload = -1;
  float spread = -1, mean_speed = -1, lo = -1, hi = -1;
  kcg_bool done = 2;
  kcg_int status = -1;
  Curves out = Curves(WGHT_CURVES);
};

class Payload : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_test::SetReportedCycleTimeMs(15);
    s = std::make_unique<_wght_estimation_t>();
    opWghtCalcEstimation_init_WGHTCalc(s.get());
    opWghtCalcPayload_init_WGHTCalc(&ctx);
  }
  void TearDown() override { pGlobWghtCalc = nullptr; }

  Result Call(kcg_int mode, const Curves& in, kcg_int id = 3, kcg_int value = 0, bool with_out = true) {
    Result r;
    opWghtCalcPayload_WGHTCalc(0, 7, id, value, mode, in.data(), &r.payload, &r.spread, &r.mean_speed, &r.lo, &r.hi,
                               &r.done, with_out ? r.out.data() : nullptr, &r.status, &ctx);
    // Every exit releases the history.
    EXPECT_EQ(s->history.count, 0);
    EXPECT_EQ(s->history.freeze.load(), 0u);
    return r;
  }
  void Lift(double payload, double speed = 10.0, double noise = 0.0, double extra = 0.0) {
    weighing_test::Lift lift;
    lift.payload = payload;
    lift.speed = speed;
    lift.noise = noise;
    lift.extra_load = extra;
    FeedLift(s.get(), m, lift);
  }
  std::unique_ptr<_wght_estimation_t> s;
  outC_opWghtCalcPayload_WGHTCalc ctx;
  Machine m;
  Curves empty = Curves(WGHT_CURVES, kcg_tag_tWGHTCurve_WGHTCalc{0, 0, 0, 0, 0});
};

TEST_F(Payload, FitsAgreeWithNumpy) {
  Lift(1700.0, 10.0, 3.0);
  ASSERT_EQ(s->history.count, 280);
  const std::string file = ::testing::TempDir() + "weighing_history_" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream f(file);
    f.precision(9);
    for (int i = 0; i < 280; ++i) f << s->history.position[i] << " " << s->history.load[i] << "\n";
  }
  const std::string command = "/usr/bin/python3 " + std::string(WEIGHING_TESTS_DIR) + "/numpy_fit.py " + file;
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<double, 6> ref{};
  for (double& v : ref) ASSERT_EQ(std::fscanf(p, "%lf", &v), 1);
  ASSERT_EQ(::pclose(p), 0);
  std::remove(file.c_str());

  _poly_params_t sq{}, lin{};
  ASSERT_EQ(PolynomRegSQ(s->history.position, s->history.load, 280, &sq), 0);
  ASSERT_EQ(PolynomRegLin(s->history.position, s->history.load, 280, &lin), 0);
  auto near = [](double got, double want) { return std::fabs(got - want) <= 1e-4 * std::fabs(want); };
  EXPECT_TRUE(near(sq.c0, ref[0])) << sq.c0 << " " << ref[0];
  EXPECT_TRUE(near(sq.c1, ref[1])) << sq.c1 << " " << ref[1];
  EXPECT_TRUE(near(sq.c2, ref[2])) << sq.c2 << " " << ref[2];
  EXPECT_EQ(lin.c0, 0.0f);
  EXPECT_TRUE(near(lin.c1, ref[3])) << lin.c1 << " " << ref[3];
  EXPECT_TRUE(near(lin.c2, ref[4])) << lin.c2 << " " << ref[4];
  float five[5];
  for (int i = 0; i < 5; ++i) five[i] = s->history.load[i * 50];
  // numpy's median of the same five values
  std::array<float, 5> sorted{};
  std::copy(five, five + 5, sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(calcMedian(five, 5), sorted[2]);
}

TEST_F(Payload, WeighingWithSpeedCorrection) {
  // The set's speed curve says the lift at 10 %/s reads 0.5·10 + 20 = 25 kg heavy.
  const Curves set = CurveSet(m, 3, {0, 4000}, 0.5f, 20.0f);
  Lift(2500.0, 10.0);
  const Result r = Call(0, set);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.done);
  EXPECT_NEAR(r.mean_speed, 10.0, 1e-3);
  EXPECT_EQ(r.payload, 2500);  // 2500 − 25 = 2475 rounds to 2500
  EXPECT_EQ(r.out, set);       // the curves pass through
  Lift(2500.0, 40.0);           // 0.5·40 + 20 = 40 kg
  EXPECT_EQ(Call(0, set).payload, 2450);
  EXPECT_GT(r.hi, r.lo);
  // The loaded set reached the main task's estimation.
  const _wght_crv_data_t& live = s->curves[s->curves_index.load() & 1u];
  EXPECT_EQ(live.count, 2);
  EXPECT_EQ(live.id, 3);
  EXPECT_EQ(live.speed[1], 0.5f);
}

// The event task arriving while the main task is inside its history step (on one core the main
// task cannot finish it before the event task ends) does not wait for it: nothing is evaluated,
// the history stays the main task's, and the next step records on.
TEST_F(Payload, AnEventInsideTheMainTasksHistoryStepLeavesTheHistoryAndDoesNotWait) {
  Lift(2000.0);
  s->history.recording.store(1);  // the main task interrupted inside its step
  const Curves set = CurveSet(m, 3, {0, 4000});
  Result r;
  opWghtCalcPayload_WGHTCalc(0, 7, 3, 0, 0, set.data(), &r.payload, &r.spread, &r.mean_speed, &r.lo, &r.hi, &r.done,
                             r.out.data(), &r.status, &ctx);
  EXPECT_EQ(r.status, WGHT_HISTORY_BUSY);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(r.payload, 0);
  EXPECT_EQ(s->history.count, 280);
  EXPECT_EQ(s->history.freeze.load(), 0u);
  s->history.recording.store(0);
  EXPECT_EQ(Call(0, set).status, 0);  // the step ended: the next activation weighs
}

TEST_F(Payload, CurveSlots) {
  Lift(1000.0);
  Result r = Call(11, empty, 3, 1000);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(ctx.calibrated, 2);
  EXPECT_EQ(ctx.slots[1].identifier, 3);
  EXPECT_EQ(ctx.slots[1].weight, 1000);
  EXPECT_NEAR(ctx.slots[1].coefficient_2, m.c0 + m.c1 * 1000, 1e-2);
  for (kcg_int mode : {18, 19, 118}) {
    Lift(1000.0);
    r = Call(mode, empty);
    EXPECT_EQ(r.status, static_cast<kcg_int>(0x0AFFE100)) << mode;
    EXPECT_FALSE(r.done);
  }
  // Mode 17 writes slot 7, where completing puts the speed curve.
  Lift(1000.0);
  EXPECT_EQ(Call(17, empty, 3, 900).status, 0);
  EXPECT_EQ(ctx.slots[7].weight, 900);
  EXPECT_EQ(ctx.calibrated, 8);
  // Slot 0 with a negative constant: a warning, the curve kept, done.
  m.c0 = -50.0;
  Lift(0.0);
  r = Call(10, empty, 3, 0);
  EXPECT_EQ(r.status, static_cast<kcg_int>(0x0DEBB500));
  EXPECT_TRUE(r.done);
  EXPECT_NEAR(ctx.slots[0].coefficient_2, -50.0, 1e-2);
  EXPECT_EQ(ctx.calibrated, 1);
}

TEST_F(Payload, DegenerateData) {
  const Curves set = CurveSet(m, 3, {0, 4000});
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> samples;  // position, load
    kcg_int mode;
    uint32_t status;
  } cases[] = {
      {"no samples", {}, 10, 0x0DEBB005},
      {"x all 0", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, 10, 0x0DEBB001},
      {"two x values", {{10, 1}, {20, 2}, {10, 3}, {20, 4}, {10, 5}}, 10, 0x0DEBB002},
      {"equal x in a weighing", {{30, 100}, {30, 101}, {30, 102}}, 0, 0x0DEBB003},
      {"one curve and its speed curve", {{30, 100}, {40, 101}}, 0, 0x0AFFE001},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.samples.size(); ++i)
      opWghtCalcEstimation_WGHTCalc(i == 0, 1, 20, s.get(), c.samples[i].second, c.samples[i].first, 0, 0, 0, 0);
    Curves in = set;
    if (c.status == 0x0AFFE001) in[1] = {0, 0, 0, 0, 0};
    const Result r = Call(c.mode, in);
    EXPECT_EQ(r.status, static_cast<kcg_int>(c.status)) << c.name;
    EXPECT_FALSE(r.done) << c.name;
    EXPECT_EQ(r.payload, 0) << c.name;
  }
}

TEST_F(Payload, SpeedPointsAndCompletion) {
  // Two calibration lifts of set 3, three check lifts at three speeds reading heavier when faster.
  Lift(0.0);
  ASSERT_EQ(Call(10, empty, 3, 0).status, 0);
  Lift(4000.0);
  ASSERT_EQ(Call(11, empty, 3, 4000).status, 0);
  const double speeds[3] = {5.0, 10.0, 20.0};
  for (int i = 0; i < 3; ++i) {
    Lift(2000.0, speeds[i], 0.0, 0.02 * 2.0 * speeds[i] * (1.0 + 5e-5 / 0.02 * 0.0));
    const Result r = Call(200 + i, empty);
    EXPECT_EQ(r.status, 0) << i;
    EXPECT_EQ(ctx.speed_points.count, i + 1);
    EXPECT_NEAR(ctx.speed_points.speed[i], speeds[i], 1e-3);
  }
  // The extra load 0.04·v reads as 2·v kg heavy (c1 = 0.02 kg per load unit... 1/0.02 = 50 kg per unit).
  const float slope_kg = static_cast<float>((ctx.speed_points.payload[2] - ctx.speed_points.payload[0]) / 15.0);
  EXPECT_GT(slope_kg, 0.0f);

  // The set in retain memory: set 1 in slots 0 and 1, set 3 (old) in 2, 4 and 6, a free slot 3.
  Curves in = empty;
  in[0] = m.Curve(1, 0);
  in[1] = m.Curve(1, 3000);
  in[2] = {3, 100, 1, 1, 1};
  in[3] = {0, 0, 0, 0, 0};
  in[4] = {3, 200, 1, 1, 1};
  in[5] = {2, 50, 1, 1, 1};
  in[6] = {3, 2000000, 0, 1, 1};
  in[7] = {9, 7, 1, 1, 1};
  const Result r = Call(300, in);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.done);
  // Set 3's slots 0, 1 and its speed curve go to 2, 3 and 4; 6 (set 3) is cleared; 0, 1, 5 kept;
  // 7 (id 9, outside 1 to 5) untouched as nothing more was written.
  EXPECT_EQ(r.out[0], in[0]);
  EXPECT_EQ(r.out[1], in[1]);
  EXPECT_EQ(r.out[2].identifier, 3);
  EXPECT_EQ(r.out[2].weight, 0);
  EXPECT_EQ(r.out[3].weight, 4000);
  EXPECT_EQ(r.out[4].weight, 2000000);
  EXPECT_EQ(r.out[4].coefficient_0, 0.0f);
  EXPECT_NEAR(r.out[4].coefficient_1, slope_kg, std::fabs(slope_kg) * 1e-2);
  EXPECT_EQ(r.out[5], in[5]);
  EXPECT_EQ(r.out[6], (kcg_tag_tWGHTCurve_WGHTCalc{0, 0, 0, 0, 0}));
  EXPECT_EQ(r.out[7], in[7]);
  // The context was reset.
  EXPECT_EQ(ctx.calibrated, 0);
  EXPECT_EQ(ctx.slots[0].identifier, -1);
  EXPECT_EQ(ctx.slots[7].weight, 2000000);
}

TEST_F(Payload, CompletionWithoutSlotsOrOutputAndAbandon) {
  ctx.speed_points = {{5, 10, 20}, {1000, 1010, 1030}, 3};
  Curves in = CurveSet(m, 3, {0, 4000});
  Result r = Call(300, in, 3, 0, false);
  EXPECT_EQ(r.status, static_cast<kcg_int>(0x0DEBB090));
  EXPECT_FALSE(r.done);
  EXPECT_EQ(ctx.speed_points.count, 3);  // the calibration stays in the context
  r = Call(300, in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out[0], in[0]);
  EXPECT_EQ(r.out[1], in[1]);
  EXPECT_EQ(r.out[7].identifier, 3);
  EXPECT_NEAR(r.out[7].coefficient_1, 2.0f, 1e-4);   // slope of 0, 10, 30 kg over 5, 10, 20
  EXPECT_NEAR(r.out[7].coefficient_2, -10.0f, 1e-3);
  // Equal payloads and incomplete points.
  ctx.speed_points = {{5, 10, 20}, {1000, 1000, 1000}, 3};
  EXPECT_EQ(Call(300, in).status, static_cast<kcg_int>(0x0DEBB180));
  ctx.speed_points.count = 2;
  EXPECT_EQ(Call(300, in).status, static_cast<kcg_int>(0x0DEBB080));
  r = Call(400, in);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(ctx.speed_points.count, 0);
  // Other modes only release the history.
  Lift(1000.0);
  r = Call(250, in);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.status, 0);
}

TEST_F(Payload, NoEstimationState) {
  pGlobWghtCalc = nullptr;
  Result r;
  opWghtCalcPayload_WGHTCalc(0, 0, 3, 0, 0, empty.data(), &r.payload, &r.spread, &r.mean_speed, &r.lo, &r.hi, &r.done,
                             r.out.data(), &r.status, &ctx);
  EXPECT_EQ(r.status, static_cast<kcg_int>(0x0AFFE999));
  EXPECT_FALSE(r.done);
}

TEST_F(Payload, SpeedSpreadOverWindowsOfTen) {
  // Decimation 3: the windows span 30 cycles of 15 ms.
  for (int i = 0; i < 90; ++i)
    opWghtCalcEstimation_WGHTCalc(i == 0, 3, 20, s.get(), 100.0f, static_cast<float>(i < 45 ? i : 45 + 2 * (i - 45)),
                                  0, 0, 0, 0);
  ASSERT_EQ(s->history.count, 30);
  const Result r = Call(250, empty);
  // Two windows: samples 0 to 10 rise by 30, samples 10 to 20 by 45.
  EXPECT_NEAR(r.spread, 45.0 / 0.45 - 30.0 / 0.45, 1e-2);
  EXPECT_NEAR(r.mean_speed, (45.0 / 0.45 + 30.0 / 0.45) / 2, 1e-2);
}

}  // namespace

