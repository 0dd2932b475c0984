// Ramps, limiters, hysteresis, integrators, filters and controllers stepped
// cycle by cycle from a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform_stand_in.h"

namespace {

using RealStep = std::function<float(float)>;

template <typename Record, typename Reset, typename Call>
RealStep Bind(Reset reset, Call call) {
  auto record = std::make_shared<Record>();
  std::memset(record.get(), 0xA5, sizeof(Record));
  reset(record.get());
  return [record, call](float in) { return call(in, record.get()); };
}

struct RealCase {
  std::string name;
  int cycle_ms;
  std::function<RealStep()> make;
  std::vector<float> inputs;
  std::vector<float> expected;
};

// Shown by name in test listings instead of as raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class RealScriptTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealScriptTest, OutputsPerCycle) {
  const RealCase& c = GetParam();
  ctl_test::SetReportedCycleTimeMs(c.cycle_ms);
  ASSERT_EQ(c.inputs.size(), c.expected.size());
  RealStep step = c.make();
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    const float out = step(c.inputs[i]);
    if (std::isnan(c.expected[i])) {
      EXPECT_TRUE(std::isnan(out)) << "cycle " << i;
    } else {
      EXPECT_NEAR(out, c.expected[i], 1e-4f * std::max(1.0f, std::fabs(c.expected[i]))) << "cycle " << i;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<RealCase>& info) { return info.param.name; }

RealStep Ramp1(int away, int toward, float range) {
  return Bind<outC_Ramp1Time>(Ramp1Time_reset, [=](float in, outC_Ramp1Time* r) {
    Ramp1Time(in, away, toward, range, r);
    return r->out;
  });
}
RealStep Simple(int rising, int falling, float range) {
  return Bind<outC_RampSimple_ValidatedFunctions>(RampSimple_reset_ValidatedFunctions,
      [=](float in, outC_RampSimple_ValidatedFunctions* r) {
        RampSimple_ValidatedFunctions(in, rising, falling, range, r);
        return r->out;
      });
}
RealStep Sym(int away, int toward, float range) {
  return Bind<outC_RampSimple0Sym_ValidatedFunctions>(RampSimple0Sym_reset_ValidatedFunctions,
      [=](float in, outC_RampSimple0Sym_ValidatedFunctions* r) {
        RampSimple0Sym_ValidatedFunctions(in, away, toward, range, r);
        return r->out;
      });
}
RealStep Slope(float rising, float falling, int time) {
  return Bind<outC_RampSlope_ValidatedFunctions>(RampSlope_reset_ValidatedFunctions,
      [=](float in, outC_RampSlope_ValidatedFunctions* r) {
        RampSlope_ValidatedFunctions(in, rising, falling, time, r);
        return r->out;
      });
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<RealCase> RampCases() {
  return {
      // 100 per 1000 ms at 15 ms cycles: 1.5 per cycle; the first cycle outputs the input.
      {"Ramp1TimeRisesByStep", 15, [] { return Ramp1(1000, 1000, 100.0f); }, {0, 10, 10, 10, 10, 10, 10, 10, 10},
       {0, 1.5f, 3.0f, 4.5f, 6.0f, 7.5f, 9.0f, 10.0f, 10.0f}},
      {"Ramp1TimeFirstCycleIsInput", 15, [] { return Ramp1(1000, 1000, 100.0f); }, {42, 0}, {42, 40.5f}},
      {"Ramp1TimeTime0FollowsAtOnce", 15, [] { return Ramp1(0, 0, 100.0f); }, {0, 10, -20, 5}, {0, 10, -20, 5}},
      // Toward zero 2 per cycle, away from zero 1 per cycle; a crossing stops at 0 for a cycle,
      // and from exactly 0 a falling input is still a step toward zero.
      {"Ramp1TimeStopsAtZero", 15, [] { return Ramp1(30, 15, 2.0f); }, {1, -5, -5, -5, -5, -5},
       {1, 0, -2, -3, -4, -5}},
      {"Ramp1TimeStopsAtZeroFromBelow", 15, [] { return Ramp1(30, 15, 2.0f); }, {-1, 5, 5, 5}, {-1, 0, 1, 2}},
      // A negative time acts as no time: the whole range per cycle.
      {"Ramp1TimeNegativeTimeWholeRange", 15, [] { return Ramp1(-100, -100, 3.0f); }, {0, 10, 10, 10, 10},
       {0, 3, 6, 9, 10}},
      {"Ramp1TimeCycleTime0CountsAs1ms", 0, [] { return Ramp1(100, 100, 10.0f); }, {0, 5, 5}, {0, 0.1f, 0.2f}},
      {"RampSimpleRisingAndFalling", 15, [] { return Simple(150, 75, 10.0f); }, {0, 5, 5, -5, -5},
       {0, 1, 2, 0, -2}},
      {"RampSimpleTime0FollowsAtOnce", 15, [] { return Simple(0, -1, 10.0f); }, {0, 1e6f, -1e6f}, {0, 1e6f, -1e6f}},
      // A NaN input is no number to reach: the ramp takes one rising step and stores no NaN.
      {"RampSimpleNaNInputStoresNoNaN", 15, [] { return Simple(150, 150, 10.0f); }, {0, kNaN, 0}, {0, 1, 0}},
      // Away from zero 1 per cycle, toward zero 2: 0.5 -> -10 gives -1, not -1.5.
      {"RampSimple0SymCrossingLimitedToOneAwayStep", 15, [] { return Sym(30, 15, 2.0f); }, {0.5f, -10, -10},
       {0.5f, -1.0f, -2.0f}},
      {"RampSimple0SymAwayAndToward", 15, [] { return Sym(30, 15, 2.0f); }, {0, 3, 3, 3, 0, 0}, {0, 1, 2, 3, 1, 0}},
      {"RampSlopeAmounts", 15, [] { return Slope(10.0f, 20.0f, 150); }, {0, 3, 3, 3, -1, -1},
       {0, 1, 2, 3, 1, -1}},
      {"RampSlopeTime0FollowsAtOnce", 15, [] { return Slope(10.0f, 20.0f, 0); }, {0, 3, -7}, {0, 3, -7}},
  };
}

RealStep Rising(float on, float off, bool initial) {
  return Bind<outC_RisingHysteresis_pwlinear_real>(RisingHysteresis_reset_pwlinear_real,
      [=](float x, outC_RisingHysteresis_pwlinear_real* r) {
        RisingHysteresis_pwlinear_real(on, x, off, initial, r);
        return r->out ? 1.0f : 0.0f;
      });
}
RealStep Falling(float on, float off, bool initial) {
  return Bind<outC_FallingHysteresis_pwlinear_real>(FallingHysteresis_reset_pwlinear_real,
      [=](float x, outC_FallingHysteresis_pwlinear_real* r) {
        FallingHysteresis_pwlinear_real(on, x, off, initial, r);
        return r->out ? 1.0f : 0.0f;
      });
}

std::vector<RealCase> HysteresisCases() {
  return {
      {"RisingOnAbove30OffBelow25", 15, [] { return Rising(30, 25, false); }, {20, 30, 31, 27, 25, 24.9f, 27},
       {0, 0, 1, 1, 1, 0, 0}},
      {"RisingInitialTrueHoldsAt27", 15, [] { return Rising(30, 25, true); }, {27, 24}, {1, 0}},
      {"RisingNaNSwitchesOff", 15, [] { return Rising(30, 25, true); }, {kNaN, 27}, {0, 0}},
      {"FallingOnBelow10OffAbove15", 15, [] { return Falling(10, 15, false); }, {12, 10, 9, 14, 15, 15.1f, 12},
       {0, 0, 1, 1, 1, 0, 0}},
      {"FallingInitialTrue", 15, [] { return Falling(10, 15, true); }, {12}, {1}},
  };
}

// Integrators and filters: the stepper's input is u (or e, or x).
RealStep Fwd(float k, float lower, float upper, const std::vector<bool>* resets) {
  auto cycle = std::make_shared<size_t>(0);
  return Bind<outC_IntegrFwd_linear>(IntegrFwd_reset_linear, [=](float u, outC_IntegrFwd_linear* r) {
    const bool reset = resets && (*resets)[(*cycle)++];
    IntegrFwd_linear(u, reset, k, lower, upper, r);
    return r->out;
  });
}

const std::vector<bool> kResetThird = {false, false, true, false, false, false};

RealStep Trapez(float k, float lower, float upper) {
  return Bind<outC_IntegrTrapez_linear>(IntegrTrapez_reset_linear, [=](float u, outC_IntegrTrapez_linear* r) {
    IntegrTrapez_linear(u, false, k, lower, upper, r);
    return r->out;
  });
}
RealStep Deriv(float dt) {
  return Bind<outC_Derivative_linear>(Derivative_reset_linear, [=](float x, outC_Derivative_linear* r) {
    Derivative_linear(x, dt, r);
    return r->out;
  });
}
RealStep Mean() {
  return Bind<outC_MeanCycle3_linear_real>(MeanCycle3_reset_linear_real, [](float x, outC_MeanCycle3_linear_real* r) {
    MeanCycle3_linear_real(x, r);
    return r->out;
  });
}
RealStep Filter(float b0, float b1, float b2, float a1, float a2) {
  return Bind<outC_FiltDF2_pkControlTools>(FiltDF2_reset_pkControlTools, [=](float x, outC_FiltDF2_pkControlTools* r) {
    FiltDF2_pkControlTools(x, b0, b1, b2, a1, a2, r);
    return r->out;
  });
}
RealStep Gain(float dt, float positive, float other, float lower, float upper, float reset_value,
              const std::vector<bool>* resets) {
  auto cycle = std::make_shared<size_t>(0);
  return Bind<outC_IntegrGain_Regler>(IntegrGain_reset_Regler, [=](float e, outC_IntegrGain_Regler* r) {
    const bool reset = resets && (*resets)[(*cycle)++];
    IntegrGain_Regler(e, reset, reset_value, dt, positive, other, lower, upper, r);
    return r->out;
  });
}

std::vector<RealCase> IntegratorCases() {
  return {
      // Starts at 0, clamped into [2, 10]; no wind-up beyond the upper limit.
      {"IntegrFwdClampsAndHoldsNoWindup", 15, [] { return Fwd(1.0f, 2.0f, 10.0f, nullptr); },
       {3, 3, 100, 100, -1, -1}, {2, 5, 10, 10, 9, 8}},
      // Reset gives 0 even with lower > 0; the next cycle integrates from 0 and clamps again.
      {"IntegrFwdResetOutputsZero", 15, [] { return Fwd(1.0f, 2.0f, 10.0f, &kResetThird); }, {3, 3, 3, 1, 4, 4},
       {2, 5, 0, 2, 6, 10}},
      {"IntegrFwdLowerAboveUpperGivesUpper", 15, [] { return Fwd(1.0f, 5.0f, 1.0f, nullptr); }, {0, -3, 3},
       {1, 1, 1}},
      {"IntegrTrapez", 15, [] { return Trapez(0.1f, -100.0f, 100.0f); }, {10, 10, 20, 0}, {0, 1, 2.5f, 3.5f}},
      {"IntegrTrapezClamps", 15, [] { return Trapez(1.0f, -1.0f, 4.0f); }, {10, 10, -10, -10}, {0, 4, 4, -1}},
      {"DerivativeFirstCycleZero", 15, [] { return Deriv(0.5f); }, {1, 2, 4, 4}, {0, 2, 4, 0}},
      // Outside the domain: no slope over no time instead of an infinity or NaN.
      {"DerivativeDt0GivesZero", 15, [] { return Deriv(0.0f); }, {1, 2, 0}, {0, 0, 0}},
      {"MeanCycle3HistoryStartsAtInput", 15, [] { return Mean(); }, {3, 6, 9, 0, 0}, {3, 4, 6, 5, 3}},
      {"MeanCycle3OneThird", 15, [] { return Mean(); }, {1, 0, 0}, {1, 2.0f / 3.0f, 1.0f / 3.0f}},
      {"FiltDF2FirstOrderRecursion", 15, [] { return Filter(1, 0, 0, -0.5f, 0); }, {1, 0, 0, 0},
       {1, 0.5f, 0.25f, 0.125f}},
      {"FiltDF2Fir", 15, [] { return Filter(0.25f, 0.5f, 0.25f, 0, 0); }, {4, 0, 0, 0}, {1, 2, 1, 0}},
      {"FiltDF2StatesStartAtZero", 15, [] { return Filter(1, 1, 1, 0, 0); }, {2, 0}, {2, 2}},
      // Gain 2 for e > 0, 1 otherwise, dt 0.5; reset gives the reset value and integration resumes from it.
      {"IntegrGainSignDependent", 15, [] { return Gain(0.5f, 2.0f, 1.0f, -5.0f, 8.0f, 7.0f, &kResetThird); },
       {1, 1, 1, 1, 1, -2}, {0, 1, 7, 8, 8, 7}},
      {"IntegrGainNegativeErrorUsesOtherGain", 15, [] { return Gain(1.0f, 100.0f, 1.0f, -5.0f, 8.0f, 0.0f, nullptr); },
       {0, 0, -1}, {0, 0, -1}},
  };
}

INSTANTIATE_TEST_SUITE_P(Ramps, RealScriptTest, ::testing::ValuesIn(RampCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Hysteresis, RealScriptTest, ::testing::ValuesIn(HysteresisCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Integrators, RealScriptTest, ::testing::ValuesIn(IntegratorCases()), CaseName);

TEST(RampCalcAdd2, StepPerCycle) {
  ctl_test::SetReportedCycleTimeMs(15);
  EXPECT_NEAR(RampCalcAdd2_ValidatedFunctionsPriv(1000, 100.0f), 1.5f, 1e-6f);
  EXPECT_EQ(RampCalcAdd2_ValidatedFunctionsPriv(0, 100.0f), 1.0e38f);
  EXPECT_EQ(RampCalcAdd2_ValidatedFunctionsPriv(-5, 100.0f), 1.0e38f);
  ctl_test::SetReportedCycleTimeMs(0);  // counts as 1 ms
  EXPECT_NEAR(RampCalcAdd2_ValidatedFunctionsPriv(1000, 100.0f), 0.1f, 1e-6f);
}

TEST(Limiter2, Clamps) {
  struct Case {
    float x, lower, upper, expected;
  };
  const std::vector<Case> cases = {
      {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {5, 10, 0, 10}, {-0.0f, 0, 1, -0.0f}};
  for (const Case& c : cases) EXPECT_EQ(Limiter2_lut(c.x, c.lower, c.upper), c.expected) << c.x;
  EXPECT_TRUE(std::isnan(Limiter2_lut(kNaN, 0, 1)));
}

TEST(Lut1D2Point, InterpolatesAndHolds) {
  struct Case {
    float x, x1, x2, y1, y2, expected;
  };
  const std::vector<Case> cases = {
      {5, 0, 10, 100, 200, 150},  {-1, 0, 10, 100, 200, 100}, {11, 0, 10, 100, 200, 200},
      {0, 0, 10, 100, 200, 100},  {10, 0, 10, 100, 200, 200}, {7, 3, 3, 1, 2, 1},
      {-100, 3, 3, 1, 2, 1},      {5, 10, 0, 1, 2, 1},        {2.5f, 0, 10, 200, 100, 175},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Lut1D2Point_ValidatedFunctions(c.x, c.x1, c.x2, c.y1, c.y2), c.expected) << c.x;
  }
}

TEST(PIDControl, PartsAndIntegralLimits) {
  ctl_test::SetReportedCycleTimeMs(10);  // dt 0.01 s
  outC_PIDControl_Regler r;
  std::memset(&r, 0xA5, sizeof r);
  PIDControl_reset_Regler(&r);
  struct Step {
    float e;
    bool reset;
    float p, i, d, out;
  };
  // Kp 2, Ki 10, Kd 0.5; the integral of e is limited to [-1, 1] before Ki.
  const std::vector<Step> steps = {
      {1, false, 2, 0, 0, 2},            // first cycle: integral 0, D 0
      {1, false, 2, 0.1f, 0, 2.1f},      // integral 0.01
      {2, false, 4, 0.3f, 50, 54.3f},    // integral 0.03, de/dt = 100
      {200, false, 400, 10, 9900, 10310}, // integral clamps at 1
      {-1, false, -2, 9.9f, -10050, -10042.1f},
      // In reset only the integral is held at 0: P and D act on.
      {-1, true, -2, 0, 0, -2},
      {50, true, 100, 0, 2550, 2650},
      {50, false, 100, 5, 0, 105},  // integral 0.5 from 0
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    PIDControl_Regler(s.e, s.reset, 2.0f, 10.0f, 0.5f, -1.0f, 1.0f, &r);
    EXPECT_NEAR(r.p_part, s.p, 1e-3f) << i;
    EXPECT_NEAR(r.i_part, s.i, 1e-3f) << i;
    EXPECT_NEAR(r.d_part, s.d, 1e-2f) << i;
    EXPECT_NEAR(r.out, s.out, 1e-2f) << i;
  }
}

// Held in reset from its first cycle, with e 1, Kp 1, Ki 2, Kd 1, integral limits 0.5 and 3 and
// a 100 ms cycle: the output is the proportional share alone until the reset is released.
TEST(PIDControl, ResetHoldsOnlyTheIntegral) {
  ctl_test::SetReportedCycleTimeMs(100);
  outC_PIDControl_Regler r;
  PIDControl_init_Regler(&r);
  struct Step {
    bool reset;
    float p, i, d, out;
  };
  const Step steps[] = {
      {true, 1, 0, 0, 1},
      {true, 1, 0, 0, 1},
      {false, 1, 1, 0, 2},  // integral 0.1 clamped to 0.5, times Ki
  };
  for (const Step& s : steps) {
    PIDControl_Regler(1.0f, s.reset, 1.0f, 2.0f, 1.0f, 0.5f, 3.0f, &r);
    EXPECT_NEAR(r.p_part, s.p, 1e-6f);
    EXPECT_NEAR(r.i_part, s.i, 1e-6f);
    EXPECT_NEAR(r.d_part, s.d, 1e-6f);
    EXPECT_NEAR(r.out, s.out, 1e-6f);
  }
}

TEST(PIDControl, CycleTime0UsesOneMillisecond) {
  ctl_test::SetReportedCycleTimeMs(0);
  outC_PIDControl_Regler r;
  PIDControl_init_Regler(&r);
  PIDControl_Regler(1.0f, false, 0.0f, 1.0f, 1.0f, -10.0f, 10.0f, &r);
  PIDControl_Regler(2.0f, false, 0.0f, 1.0f, 1.0f, -10.0f, 10.0f, &r);
  EXPECT_NEAR(r.i_part, 0.002f, 1e-6f);
  EXPECT_NEAR(r.d_part, 1000.0f, 1e-2f);
  EXPECT_TRUE(std::isfinite(r.out));
}

struct DirStep {
  float e;
  bool reset;
  float i, out;
};

void RunDir(bool limited, const std::vector<DirStep>& steps) {
  ctl_test::SetReportedCycleTimeMs(100);  // dt 0.1 s
  outC_PIDControlDir_Regler r;
  std::memset(&r, 0xA5, sizeof r);
  if (limited) {
    PIDControlDirLim_reset_Regler(&r);
  } else {
    PIDControlDir_reset_Regler(&r);
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const DirStep& s = steps[i];
    // Kp 1, Ki 10 for e > 0 and 5 otherwise, Kd 0.1, I limited to [-2, 3], I reset value 1.5.
    if (limited) {
      PIDControlDirLim_Regler(s.e, s.reset, 1.0f, 10.0f, 5.0f, 0.1f, -2.0f, 3.0f, 1.5f, &r);
    } else {
      PIDControlDir_Regler(s.e, s.reset, 1.0f, 10.0f, 5.0f, 0.1f, -2.0f, 3.0f, 1.5f, &r);
    }
    EXPECT_NEAR(r.integrator.out, s.i, 1e-4f) << (limited ? "lim " : "") << i;
    EXPECT_NEAR(r.out, s.out, 1e-4f) << (limited ? "lim " : "") << i;
  }
}

TEST(PIDControlDir, SignDependentIntegralGainAndReset) {
  RunDir(false, {
                    {1, false, 0, 1},        // first cycle: I 0, D 0
                    {1, false, 1, 2},        // I += 10 * 0.1
                    {1, false, 2, 3},
                    {1, false, 3, 4},        // I clamps at 3
                    {-1, false, 2.5f, -0.5f},  // I += 5 * -0.1; D (-2 / 0.1) * 0.1 = -2
                    {0, true, 1.5f, 0},      // reset: output 0, I at its reset value
                    {0, false, 1.5f, 1.5f},
                });
}

TEST(PIDControlDirLim, OutputClampedAndResetGivesZero) {
  RunDir(true, {
                   {1, false, 0, 1},
                   {4, false, 3, 3},       // 4 + 3 + 3 clamps at the upper limit 3
                   {-30, false, -2, -2},   // I 3 - 5 * 3 clamps at -2; sum far below -2
                   {0, true, 1.5f, 0},
               });
}

}  // namespace
