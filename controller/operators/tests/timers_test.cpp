// Timers, edges, toggles and counters stepped cycle by cycle from a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cycle_runner.h"
#include "operators/timers.h"
#include "platform_stand_in.h"

namespace {

using ctl_test::BoolStepper;
using ctl_test::MakeStepper;
using ctl_test::Repeat;
using ctl_test::RunScript;
using ctl_test::Strip;

// Checks timers, edge detectors, toggles and counters by stepping them cycle by cycle and
// comparing outputs. For operators with one boolean input, a case holds an input script and the
// expected outputs as text; its make function builds a stepper around a new record, and ScriptTest
// runs the script through it. Operators with more inputs or other outputs have their own step
// tables and tests below. The reported cycle time is shared state, so tests that depend on it set
// it before the first step.
struct ScriptCase {
  std::string name;
  int cycle_ms;  // as the run-time reports it
  std::function<BoolStepper()> make;
  std::string inputs;
  std::string expected;
};

// Like the other factories here, it ties a record type to its reset and step functions and
// captures the fixed parameters, leaving the script to supply the boolean input. The first true
// cycle already counts as one cycle time: with preset 100 at 15 ms, the seventh gives 105 > 100
// and the output turns true.
BoolStepper Ton(int preset) {
  return MakeStepper<outC_TON_ValidatedFunctions>(TON_reset_ValidatedFunctions,
      [preset](bool in, outC_TON_ValidatedFunctions* r) { TON_ValidatedFunctions(in, preset, r); return r->out != 0; });
}
// The output holds while the time since the input fell, counting the first false cycle, is at most
// the preset. With 30 at 15 ms, two false cycles (15 and 30) still give true and the third (45)
// gives false.
BoolStepper Toff(int preset) {
  return MakeStepper<outC_TOFF_ValidatedFunctions>(TOFF_reset_ValidatedFunctions,
      [preset](bool in, outC_TOFF_ValidatedFunctions* r) { TOFF_ValidatedFunctions(in, preset, r); return r->out != 0; });
}
// Unlike TON, the cycle in which the input rises counts as 0 ms and reaching the time is enough.
// With 30 at 15 ms the third true cycle is the first true output.
BoolStepper OnDel(int time) {
  return MakeStepper<outC_OnDelay>(OnDelay_reset,
      [time](bool in, outC_OnDelay* r) { OnDelay(in, time, r); return r->out != 0; });
}
BoolStepper OffDel(int time) {
  return MakeStepper<outC_OffDelay>(OffDelay_reset,
      [time](bool in, outC_OffDelay* r) { OffDelay(in, time, r); return r->out != 0; });
}
// A change of input must last into its third cycle at 30 ms and 15 ms cycles before the output
// follows, in both directions.
BoolStepper OnOff(int time) {
  return MakeStepper<outC_OnOffDelay_ValidatedFunctions>(OnOffDelay_reset_ValidatedFunctions,
      [time](bool in, outC_OnOffDelay_ValidatedFunctions* r) { OnOffDelay_ValidatedFunctions(in, time, r); return r->out != 0; });
}
// With 45 at 15 ms the pulse lasts three cycles, or less if the input falls first. A time below
// one cycle gives no pulse on a later rise, yet an input that is true in the first cycle after a
// reset still gives one cycle.
BoolStepper Pulse(int time) {
  return MakeStepper<outC_Impuls>(Impuls_reset,
      [time](bool in, outC_Impuls* r) { Impuls(in, time, r); return r->out != 0; });
}
// With pulse 30 and period 75 at 15 ms, two true cycles are followed by three false ones. A pulse
// of 0 still gives one true cycle per period, and a period of one cycle gives a single pulse at
// the start only.
BoolStepper Periodic(int pulse, int period) {
  return MakeStepper<outC_ImpulsPeriodic>(ImpulsPeriodic_reset,
      [pulse, period](bool in, outC_ImpulsPeriodic* r) { ImpulsPeriodic(in, pulse, period, r); return r->out != 0; });
}
// A phase of 30 at 15 ms takes 30 / 15 + 1 = 3 cycles. Enabled from the reset it begins with the
// off phase; enabled after a disabled cycle it begins with the on phase.
BoolStepper SquareWave(int phase) {
  return MakeStepper<outC_sysTimerVar>(sysTimerVar_reset,
      [phase](bool enable, outC_sysTimerVar* r) { sysTimerVar(enable, phase, r); return r->out != 0; });
}
// The operator has no input, so the script's characters only set the number of cycles.
BoolStepper HalfSecond() {
  return MakeStepper<outC_sysTimer0_5>(sysTimer0_5_reset,
      [](bool, outC_sysTimer0_5* r) { sysTimer0_5(r); return r->out != 0; });
}

// The edge operators share one record type and differ only in function names. The macro yields a
// lambda that fits ScriptCase::make; fn and reset must belong to the same operator, as the shared
// type would let a mismatch compile.
#define EDGE_STEPPER(fn, reset)                                                   \
  [] {                                                                            \
    return MakeStepper<outC_RisingEdge_digital>(reset,                            \
        [](bool in, outC_RisingEdge_digital* r) { fn(in, r); return r->out != 0; }); \
  }

// initial is passed in each cycle but shows only after a reset, where it replaces the toggled
// state.
BoolStepper Toggle(bool initial) {
  return MakeStepper<outC_ToggleSimple_Display>(ToggleSimple_reset_Display,
      [initial](bool key, outC_ToggleSimple_Display* r) { ToggleSimple_Display(key, initial, r); return r->out != 0; });
}

// Shown by name in test listings instead of as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, OutputsPerCycle) {
  const ScriptCase& c = GetParam();
  // Set before the stepper is built and run, because the previous case may have left another cycle
  // time.
  ctl_test::SetReportedCycleTimeMs(c.cycle_ms);
  EXPECT_EQ(RunScript(c.make(), c.inputs), Strip(c.expected)) << "inputs " << c.inputs;
}

// In the scripts, 1 and 0 are one cycle each with that input. R and r are also one cycle each,
// true and false, but with a reset just before. Spaces only group the cycles, so both strings must
// hold the same number of other characters.
std::vector<ScriptCase> TimerCases() {
  const std::string ones40 = Repeat('1', 40);
  return {
      // TON: true once in has been true longer than the preset.
      {"TonPreset0TrueInFirstCycle", 15, [] { return Ton(0); }, "1", "1"},
      {"TonPreset100At15msSeventhCycle", 15, [] { return Ton(100); }, "1111111 0 11", "0000001 0 00"},
      {"TonPresetEqualToElapsedIsNotEnough", 10, [] { return Ton(30); }, "11 1 1", "00 0 1"},
      {"TonCycleTime0NeverAdvances", 0, [] { return Ton(0); }, "1111", "0000"},
      {"TonRestartsAfterReset", 15, [] { return Ton(20); }, "111 R1", "011 01"},
      // TOFF: off-delay; no pulse when the input is already false at the reset.
      {"ToffFalseFromResetIsFalse", 15, [] { return Toff(30); }, "000", "000"},
      {"ToffTrueIsTrueAtOnce", 15, [] { return Toff(30); }, "1", "1"},
      {"ToffHoldsForPreset", 15, [] { return Toff(30); }, "10000 1", "11100 1"},
      {"ToffCycleTime0HoldsForever", 0, [] { return Toff(30); }, "1000", "1111"},
      // OnDelay: false in the first cycle after a reset, then delays.
      {"OnDelayTime0SecondCycleAfterReset", 15, [] { return OnDel(0); }, "11011", "01011"},
      {"OnDelayCycleTime0Advances1msPerCycle", 0, [] { return OnDel(3); }, "11111", "00011"},
      {"OnDelayDelays", 15, [] { return OnDel(30); }, "0 111 1 0 11 1", "0 001 1 0 00 1"},
      // OffDelay: false in the first cycle, then holds for the time after in falls.
      {"OffDelayHolds", 15, [] { return OffDel(30); }, "110000", "011100"},
      {"OffDelayRetriggers", 15, [] { return OffDel(30); }, "01 00 1 000", "01 11 1 110"},
      // OnOffDelay: on- and off-delay with the same time; first output is the input.
      {"OnOffDelay", 15, [] { return OnOff(30); }, "100001111", "111000011"},
      {"OnOffDelayFirstCycleFollowsInput", 15, [] { return OnOff(30); }, "0", "0"},
      // Impuls: a pulse of floor(time / c) cycles from each rising input.
      {"ImpulsLength", 15, [] { return Pulse(45); }, "011111 0 11", "011100 0 11"},
      {"ImpulsEndsWhenInputFalls", 15, [] { return Pulse(45); }, "0110 1", "0110 1"},
      {"ImpulsShorterThanCycleNone", 15, [] { return Pulse(10); }, "0111 01", "0000 00"},
      {"ImpulsShorterThanCycleFirstCycleOnly", 15, [] { return Pulse(10); }, "1110", "1000"},
      // ImpulsPeriodic: ceil(period / c) cycles per period.
      {"ImpulsPeriodic", 15, [] { return Periodic(30, 75); }, "111111111111", "110001100011"},
      {"ImpulsPeriodicPeriodOneCycle", 15, [] { return Periodic(30, 15); }, "11111", "10000"},
      {"ImpulsPeriodicPeriodTwoCycles", 15, [] { return Periodic(0, 30); }, "111111", "101010"},
      {"ImpulsPeriodicStopsWithInput", 15, [] { return Periodic(15, 45); }, "1100 11", "1000 10"},
      // sysTimerVar: n = floor(phase / c) + 1 cycles per phase, off phase first.
      {"SysTimerVar", 15, [] { return SquareWave(30); }, "111111111111", "000111000111"},
      {"SysTimerVarEnableStartsOnPhase", 15, [] { return SquareWave(30); }, "00001111111", "00001110001"},
      {"SysTimerVarDisableIsFalse", 15, [] { return SquareWave(30); }, "1111 0 1", "0001 0 1"},
      // sysTimer0_5: 34 cycles each at 15 ms (510 ms), after a first off phase of 33.
      {"SysTimer0_5At15ms", 15, [] { return HalfSecond(); }, Repeat('0', 33 + 34 * 3),
       Repeat('0', 33) + Repeat('1', 34) + Repeat('0', 34) + Repeat('1', 34)},
  };
}

// The operators differ mainly in the first cycle after a reset: RisingEdge takes an input that is
// already true as no edge, while the WQT variants report one. Hence R gives 0 for the first and 1
// for the others.
std::vector<ScriptCase> EdgeCases() {
  return {
      {"RisingEdgeTrueAtResetNoEdge", 15, EDGE_STEPPER(RisingEdge_digital, RisingEdge_reset_digital), "1101 R1 r1",
       "0001 00 01"},
      {"RisingEdgeWqtTrueAtResetIsEdge", 15, EDGE_STEPPER(RisingEdgeWQT, RisingEdgeWQT_reset), "1101 R1 r1",
       "1001 10 01"},
      {"RisingEdgeWqtValidated", 15,
       EDGE_STEPPER(RisingEdgeWQT_ValidatedFunctions, RisingEdgeWQT_reset_ValidatedFunctions), "1101 R", "1001 1"},
      {"FallingEdge", 15, EDGE_STEPPER(FallingEdge_digital, FallingEdge_reset_digital), "1010 r0", "0101 00"},
      {"EitherEdge", 15, EDGE_STEPPER(EitherEdge_digital, EitherEdge_reset_digital), "110010 R", "001011 0"},
      {"ToggleSimpleFlipsOnRisingKey", 15, [] { return Toggle(false); }, "0101 1 01", "0110 0 01"},
      {"ToggleSimpleStartsAtInitial", 15, [] { return Toggle(true); }, "0 01 R", "1 10 1"},
      {"ToggleSimpleKeyHeldAtResetNoFlip", 15, [] { return Toggle(true); }, "1", "1"},
  };
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within a
// suite instantiation.
std::string CaseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Timers, ScriptTest, ::testing::ValuesIn(TimerCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Edges, ScriptTest, ::testing::ValuesIn(EdgeCases()), CaseName);

// ToggleAdvanced: toggle, set edge, set level, reset edge, reset level per cycle.
struct ToggleStep {
  bool toggle, set_edge, set_level, reset_edge, reset_level;
  bool expected;
};

// 100000 cycles of 15 ms would add up to 1500000, but the count stays at 105, the first multiple
// of 15 above the preset. Without that stop, a 32-bit millisecond count would overflow after about
// 25 days of true input.
TEST(Ton, ElapsedStopsAbovePresetWhileInputStaysTrue) {
  ctl_test::SetReportedCycleTimeMs(15);
  outC_TON_ValidatedFunctions r;
  TON_init_ValidatedFunctions(&r);
  for (int i = 0; i < 100000; ++i) TON_ValidatedFunctions(true, 100, &r);
  EXPECT_EQ(r.elapsed, 105);
  EXPECT_EQ(r.out, 1);
}

// The steps form one continuous sequence, so each expected value depends on the rows before it.
// Inserting or moving a row changes which inputs count as edges.
TEST(ToggleAdvanced, FlipFlopWithSetAndReset) {
  const std::vector<ToggleStep> steps = {
      {false, false, false, false, false, false},  // starts false
      {true, false, false, false, false, true},    // rising toggle
      {true, false, false, false, false, true},    // held: no flip
      {false, false, false, false, false, true},
      {true, false, false, false, false, false},   // flips back
      {false, true, false, false, false, true},    // set edge
      {false, true, false, false, false, true},    // held set edge keeps previous
      {false, false, false, true, false, false},   // reset edge
      {true, false, true, false, false, true},     // set level wins over the toggle
      {false, false, true, false, true, false},    // both levels: reset wins
      {true, true, true, true, false, false},      // reset edge beats all sets
  };
  outC_ToggleAdvanced_ValidatedFunctions r;
  // The reset only raises flags, so the first cycle must set up the state itself and not read this
  // pattern.
  std::memset(&r, 0xA5, sizeof r);
  ToggleAdvanced_reset_ValidatedFunctions(&r);
  for (size_t i = 0; i < steps.size(); ++i) {
    const ToggleStep& s = steps[i];
    ToggleAdvanced_ValidatedFunctions(s.toggle, s.set_edge, s.set_level, s.reset_edge, s.reset_level, &r);
    EXPECT_EQ(r.out != 0, s.expected) << "cycle " << i;
  }
}

// The remembered inputs start as false, so an input that is true in the first cycle counts as a
// rising edge.
TEST(ToggleAdvanced, EdgesAlreadyTrueAtResetCount) {
  outC_ToggleAdvanced_ValidatedFunctions r;
  ToggleAdvanced_init_ValidatedFunctions(&r);
  ToggleAdvanced_ValidatedFunctions(false, true, false, false, false, &r);
  EXPECT_EQ(r.out, 1);  // set edge true in the first cycle is an edge
  // The output is 1 at this point. If it survived the reset, the toggle below would flip it to 0
  // instead of 1.
  ToggleAdvanced_reset_ValidatedFunctions(&r);
  ToggleAdvanced_ValidatedFunctions(true, false, false, false, false, &r);
  EXPECT_EQ(r.out, 1);  // the toggle flips the start value false
}

struct CounterStep {
  int increment;
  bool reset;
  int expected;
};

// A reset drops the old sum but still counts the current increment: 7 followed by 3 with reset
// gives 3, not 0 or 10. The next -10 then gives -7.
TEST(Counters, IntCountsFromFirstCycleAndResetGivesIncrement) {
  const std::vector<CounterStep> steps = {{5, false, 5}, {2, false, 7}, {3, true, 3}, {-10, false, -7}};
  outC_Counter_pwlinear_int r;
  std::memset(&r, 0xA5, sizeof r);
  Counter_reset_pwlinear_int(&r);
  for (const CounterStep& s : steps) {
    Counter_pwlinear_int(s.increment, s.reset, &r);
    EXPECT_EQ(r.count, s.expected);
  }
}

// Signed overflow is undefined in C++, so the operator must not rely on a plain signed addition to
// get from INT32_MAX to INT32_MIN.
TEST(Counters, IntWrapsAroundInsteadOfOverflowing) {
  outC_Counter_pwlinear_int r;
  Counter_init_pwlinear_int(&r);
  Counter_pwlinear_int(INT32_MAX, false, &r);
  Counter_pwlinear_int(1, false, &r);
  EXPECT_EQ(r.count, INT32_MIN);
}

// As with the int counter, the reset cycle outputs its own increment, here 2.
TEST(Counters, RealRunningSum) {
  outC_Counter_pwlinear_real r;
  std::memset(&r, 0xA5, sizeof r);
  Counter_reset_pwlinear_real(&r);
  Counter_pwlinear_real(0.5f, false, &r);
  EXPECT_FLOAT_EQ(r.count, 0.5f);
  Counter_pwlinear_real(0.25f, false, &r);
  EXPECT_FLOAT_EQ(r.count, 0.75f);
  Counter_pwlinear_real(2.0f, true, &r);
  EXPECT_FLOAT_EQ(r.count, 2.0f);
}

// The reset cycle itself is number 0 and the cycle after it gives 1, unlike the other counters,
// which add their increment in the reset cycle.
TEST(Counters, ClockCounterCountsCyclesSinceReset) {
  const std::vector<std::pair<bool, int>> steps = {{true, 0}, {false, 1}, {false, 2}, {true, 0}, {false, 1}};
  outC_ClockCounter_pwlinear r;
  std::memset(&r, 0xA5, sizeof r);
  ClockCounter_reset_pwlinear(&r);
  for (const auto& [reset, expected] : steps) {
    ClockCounter_pwlinear(reset, &r);
    EXPECT_EQ(r.count, expected);
  }
  // count is both the output and the stored state, so writing it reaches the wrap without stepping
  // two billion cycles.
  r.count = INT32_MAX;
  ClockCounter_pwlinear(false, &r);
  EXPECT_EQ(r.count, INT32_MIN);
}

// Reported times of 0 or less count as 1 ms, so code that divides by the cycle time never divides
// by zero. GetCycleTime gives the same value in seconds: 15 becomes 0.015 and -7 becomes 0.001.
TEST(TimeBase, CycleTimeHasFloorOf1ms) {
  const std::vector<std::pair<int, int>> cases = {{15, 15}, {1, 1}, {0, 1}, {-7, 1}, {200, 200}};
  for (const auto& [reported, expected] : cases) {
    ctl_test::SetReportedCycleTimeMs(reported);
    EXPECT_EQ(GetCycleTimeMs(), expected) << reported;
    EXPECT_FLOAT_EQ(GetCycleTime(), static_cast<float>(expected / 1000.0)) << reported;
  }
}

// init must overwrite the whole pattern, including the timers nested inside sysTimerVar. That is
// why a record can be used after init alone, with no memset before it.
TEST(Convention, InitSetsEveryFieldAndFlags) {
  outC_OnDelay d;
  std::memset(&d, 0xA5, sizeof d);
  OnDelay_init(&d);
  EXPECT_EQ(d.out, 0);
  EXPECT_EQ(d.init, 1);
  EXPECT_EQ(d.elapsed, 0);
  EXPECT_EQ(d.previous_out, 0);
  outC_sysTimerVar s;
  std::memset(&s, 0xA5, sizeof s);
  sysTimerVar_init(&s);
  EXPECT_EQ(s.on_phase.init, 1);
  EXPECT_EQ(s.off_phase.elapsed, 0);
}

// reset leaves old outputs and state in place until the next step, which then starts afresh
// because init is 1. Callers that read the record between reset and step still see the previous
// values.
TEST(Convention, ResetChangesOnlyFlags) {
  outC_OnDelay d;
  OnDelay_init(&d);
  ctl_test::SetReportedCycleTimeMs(15);
  OnDelay(true, 1000, &d);
  OnDelay(true, 1000, &d);
  // A copy is needed because the reset works on d in place.
  const outC_OnDelay before = d;
  OnDelay_reset(&d);
  EXPECT_EQ(d.elapsed, before.elapsed);
  EXPECT_EQ(d.out, before.out);
  EXPECT_EQ(d.init, 1);
}

}  // namespace
