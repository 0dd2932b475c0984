// The climate package's operators, each as a cycle table through the root player: a root that
// calls the operator with scripted inputs and records its outputs.
#include <gtest/gtest.h>

#include <cstring>

#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"
#include "root_player.h"

namespace {

using machine_testing::RootPlayer;

// A root around one operator record: load zeroes, initialises and resets it.
template <typename Record>
struct OperatorRoot {
  Record op;
  // Plain function pointers, so the generated init and reset of one operator slot in directly,
  // while step is a std::function and takes the test's lambda. A test's braces fill the members in
  // this order, the record first.
  void (*init)(Record *);
  void (*reset)(Record *);
  std::function<void(RootPlayer &, Record &)> step;
  // Both closures capture this, not a copy of the record. The OperatorRoot must therefore stay
  // alive at the same address while the player runs, which is why each test holds it in a named
  // local and never passes a temporary. Zeroing comes before init and reset because it would wipe
  // whatever they set.
  RootPlayer::Root Make() {
    return {[this] {
              std::memset(&op, 0, sizeof op);
              init(&op);
              reset(&op);
            },
            [this](RootPlayer &p) { step(p, op); }};
  }
};

TEST(ClimateDelays, OnDelayIsFalseInTheFirstCycleAndTrueOncePastTheDelay) {
  RootPlayer p;
  OperatorRoot<outC__ACOnDelay_pkHelpAirCond> on{{}, _ACOnDelay_init_pkHelpAirCond, _ACOnDelay_reset_pkHelpAirCond,
                                                 [](RootPlayer &q, outC__ACOnDelay_pkHelpAirCond &r) {
                                                   _ACOnDelay_pkHelpAirCond(q.InBool("in"), 45, &r);
                                                   q.Record("out", r.out != 0);
                                                 }};
  p.SetRoot(on.Make());
  // True from the first cycle; elapsed 15, 30, 45, 60: above 45 ms in the fourth cycle.
  p.script().Set("in", 0, 1).Set("in", 6, 0).Set("in", 7, 1);
  p.Run(12);
  // The fall in cycle 6 clears the output at once and discards the elapsed time. The rise in cycle
  // 7 counts afresh, 15, 30, 45, and the output returns in cycle 10 at 60 ms.
  EXPECT_EQ(p.table().Column("out"), "0 0 0 1 1 1 0 0 0 0 1 1") << p.table().Print();
}

TEST(ClimateDelays, OffDelayHoldsTheInputForTheDelay) {
  RootPlayer p;
  OperatorRoot<outC__ACOffDelay_pkHelpAirCond> off{
      {}, _ACOffDelay_init_pkHelpAirCond, _ACOffDelay_reset_pkHelpAirCond,
      [](RootPlayer &q, outC__ACOffDelay_pkHelpAirCond &r) {
        _ACOffDelay_pkHelpAirCond(q.InBool("in"), 30, &r);
        q.Record("out", r.out != 0);
      }};
  p.SetRoot(off.Make());
  // A scripted value holds until the next Set of the same name, so the input is true in cycles 0
  // to 2 and false from 3 on. The output then lasts through cycle 4 and drops in cycle 5, at 45
  // ms.
  p.script().Set("in", 0, 1).Set("in", 3, 0);
  p.Run(8);
  // False in the first cycle whatever the input; after the fall 15 and 30 ms are not above 30.
  EXPECT_EQ(p.table().Column("out"), "0 1 1 1 1 0 0 0") << p.table().Print();
}


TEST(ClimateModeSelect, LossOfBothUnitSignalsWithdrawsDisplayControlUntilReset) {
  RootPlayer p;
  // Set ahead of SetRoot, so the parameter is in place before the operator's init, reset and first
  // cycle.
  p.SetParameter("CXACDspModeSwitchEna", 1);
  OperatorRoot<outC_ModeSelect_pkHelpAirCond> ms{
      {}, ModeSelect_init_pkHelpAirCond, ModeSelect_reset_pkHelpAirCond,
      [](RootPlayer &q, outC_ModeSelect_pkHelpAirCond &r) {
        ModeSelect_pkHelpAirCond(q.InBool("fault"), q.InBool("avail2"), q.InBool("key"), q.InBool("start"),
                                 q.InBool("force"), &r);
        q.Record("req", r.request != 0);
        q.Record("force_copy", r.force_copy != 0);
        q.Record("ena", r.switch_enabled != 0);
      }};
  p.SetRoot(ms.Make());
  // Display control selected at start; the unit reports availability 2 until cycle 10.
  p.script().Set("start", 0, 1).Set("avail2", 0, 1).Set("avail2", 10, 0).Set("force", 3, 1);
  p.Run(12);
  EXPECT_EQ(p.table().Column("req", 0, 3), "1 1 1");
  EXPECT_EQ(p.table().Value("force_copy", 3), "1");
  EXPECT_EQ(p.table().Value("ena", 0), "1");
  // Neither signal from cycle 10 (elapsed 15 ms there): above 6000 ms in cycle 410.
  p.Run(400);
  // The limit is strict: cycle 409 is the 400th without a signal, exactly 6000 ms, and still keeps
  // the request. Cycle 410 stands at 6015 ms and drops it, raising the message in the same cycle.
  EXPECT_EQ(p.table().Value("req", 409), "1");
  EXPECT_EQ(p.table().Value("req", 410), "0") << p.table().Print(405, 8);
  EXPECT_EQ(p.table().Value("puts", 410), "8500A195+");
  // The unit comes back: the message goes, but display control stays withdrawn.
  p.script().Set("avail2", 415, 1).Set("key", 420, 1).Set("key", 421, 0).Set("key", 425, 1);
  p.Run(20);
  EXPECT_EQ(p.table().Value("puts", 415), "8500A195-");
  // Covers all 20 rows of the last run, 412 to 431. The returned signal in 415 and the key's two
  // rising edges in 420 and 425 fall inside it, so neither may bring the request back.
  EXPECT_EQ(p.table().Column("req", 412), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  // Only a reset brings it back.
  p.PowerCycle();
  // Rows keep counting across the power cycle, so this single cycle is row 432.
  p.Run(1);
  EXPECT_EQ(p.table().Value("req", 432), "1");
}

// Each case gives the inputs that are set, then the expected request and forced mode. The
// lowest-numbered request wins whatever the order in the list: {5, 2} yields 1, from b2. With no
// request the current mode, 33, comes back. Inputs 11 and 12 leave the request alone and change
// only the forced mode, to 2 and 0, with 11 winning when both are set.
TEST(ClimateHandleMode, FirstRequestWinsAndHeatDemandForcesTwo) {
  struct Case {
    std::vector<int> set;  // b1..b12 numbered from 1
    int request, forced;
  } cases[] = {{{}, 33, 33},     {{1, 5}, 0, 0},   {{5, 2}, 1, 1},   {{6, 7}, 4, 4},     {{8, 9}, 5, 5},
               {{9, 10}, 9, 9},  {{10}, 126, 126}, {{4}, 3, 3},      {{11, 12}, 33, 2}, {{12}, 33, 0},
               {{3, 11}, 2, 2},  {{7}, 8, 8}};
  for (const Case &c : cases) {
    outC_HandleMode_pkHelpAirCond r;
    HandleMode_init_pkHelpAirCond(&r);
    HandleMode_reset_pkHelpAirCond(&r);
    kcg_bool b[12] = {};
    for (int i : c.set) b[i - 1] = kcg_true;
    HandleMode_pkHelpAirCond(33, 7, b, &r);
    EXPECT_EQ(r.mode_request, c.request) << c.set.size();
    EXPECT_EQ(r.forced_mode, c.forced);
    // The first call after a reset does not count as a mode change, so the previous mode passed
    // in, 7, comes out unchanged although the current mode is 33.
    EXPECT_EQ(r.previous_mode, 7);
  }
}

TEST(ClimateHandleMode, PreviousModeFollowsAChangeForOneCycle) {
  outC_HandleMode_pkHelpAirCond r;
  HandleMode_init_pkHelpAirCond(&r);
  HandleMode_reset_pkHelpAirCond(&r);
  const kcg_bool none[12] = {};
  const int current[] = {4, 4, 7, 7, 7};
  std::string previous;
  int fed = 0;
  for (int m : current) {
    HandleMode_pkHelpAirCond(m, fed, none, &r);
    // The operator's output is its own input in the next cycle. It reports the old mode only in
    // the cycle of the change, here 4 when 4 becomes 7, and otherwise hands back what it was fed.
    // Without this feedback the 4 would not last through the final two cycles.
    fed = r.previous_mode;
    previous += std::to_string(fed) + " ";
  }
  EXPECT_EQ(previous, "0 0 4 4 4 ");
}

TEST(ClimateErrorHandling, ModuleFaultReportedAfterFourSecondsUnlessDisabled) {
  for (bool disabled : {false, true}) {
    RootPlayer p;
    p.SetParameter("CXACCANModErrDisable", disabled);
    OperatorRoot<outC_ErrorHandling_pkHelpAirCond> e{{}, ErrorHandling_init_pkHelpAirCond,
                                                     ErrorHandling_reset_pkHelpAirCond,
                                                     [](RootPlayer &q, outC_ErrorHandling_pkHelpAirCond &r) {
                                                       ErrorHandling_pkHelpAirCond(q.InBool("fault"), &r);
                                                     }};
    p.SetRoot(e.Make());
    // The fault starts in cycle 1, so the cycle number equals the count of faulty cycles: 266 give
    // 3990 ms, 267 give 4005 ms.
    p.script().Set("fault", 1, 1).Set("fault", 300, 0);
    p.Run(302);
    // Elapsed 4005 ms in the 267th cycle of the fault.
    EXPECT_EQ(p.table().RowsWhere("puts", "0000A006+"), disabled ? std::vector<int>{} : std::vector<int>{267});
    // Comparing the whole list of rows also proves that the message is withdrawn once, not
    // repeated each cycle. The withdrawal comes in the very cycle the fault ends, with no delay of
    // its own. With the parameter set, neither message may appear in any row.
    EXPECT_EQ(p.table().RowsWhere("puts", "0000A006-"), disabled ? std::vector<int>{} : std::vector<int>{300});
  }
}

TEST(ClimateAuxiliaryHeat, LatchHoldsWhileArmedUntilTheStepReachesMaximum) {
  RootPlayer p;
  OperatorRoot<outC_AuxiliaryHeatProt_pkHelpAirCond> a{
      {}, AuxiliaryHeatProt_init_pkHelpAirCond, AuxiliaryHeatProt_reset_pkHelpAirCond,
      [](RootPlayer &q, outC_AuxiliaryHeatProt_pkHelpAirCond &r) {
        AuxiliaryHeatProt_pkHelpAirCond(q.InReal("t"), q.InBool("on"), q.InBool("max"), q.InBool("ena"), 10.0f, &r);
        q.Record("latch", r.latch != 0);
        q.Record("heat", r.heating != 0);
      }};
  p.SetRoot(a.Make());
  // Low temperature and an armed heater from the start (no latch in the first cycle); it warms up
  // (latched, not heating), is low again, the step reaches its maximum, the heater is re-armed.
  p.script().Set("t", 0, 5).Set("on", 0, 1).Set("ena", 0, 1).Set("t", 3, 15).Set("t", 5, 5).Set("max", 6, 1)
      .Set("max", 7, 0).Set("on", 8, 0).Set("on", 9, 1);
  p.Run(10);
  EXPECT_EQ(p.table().Column("latch"), "0 1 1 1 1 1 0 1 0 1") << p.table().Print();
  // Heating differs from the latch only in cycles 3 and 4, where t is 15 against the 10 passed in;
  // the latch survives the warm spell, so heating resumes in cycle 5 without re-arming. In cycle 7
  // the latch sets again as soon as the maximum is gone, because t is low and the heater is still
  // on.
  EXPECT_EQ(p.table().Column("heat"), "0 1 1 0 0 1 0 1 0 1");
}

// Between x0 and x1 the limit rises linearly from the 40 passed in to 100: at x = 0 between -10
// and 10 it is 40 + 60 * 10 / 20 = 70. Below x0 it stays at 40. Without defrosting, or at x = 25,
// beyond the 20 passed in, there is no demand and the limit is 100. Equal temperatures leave no
// slope to divide by, and both such cases expect 40.
TEST(ClimateScrDefrost, HeatingLimitRampsBetweenTheTwoTemperatures) {
  struct Case {
    bool defrosting;
    float x, x0, x1;
    bool demand;
    float limit;
  } cases[] = {{false, -20, -10, 10, false, 100}, {true, -20, -10, 10, true, 40},  {true, 0, -10, 10, true, 70},
               {true, 10, -10, 10, true, 100},    {true, 25, -10, 10, false, 100}, {true, 5, 5, 5, true, 40},
               {true, -30, 5, 5, true, 40}};
  for (const Case &c : cases) {
    kcg_bool demand;
    kcg_real limit;
    SCRisDefrosting_pkHelpAirCond(c.defrosting, c.x, 20.0f, c.x0, c.x1, 40.0f, &demand, &limit);
    EXPECT_EQ(demand != 0, c.demand) << c.x;
    EXPECT_FLOAT_EQ(limit, c.limit) << c.x;
  }
}

TEST(ClimateFanSteps, ReportedSpeedCountsTheStepsItReaches) {
  // Entry 0 is standstill and is not counted as a step, so a speed of 0 gives 0 and 90 gives 6.
  // Reaching an entry exactly is enough: 11 is step 1, 10.99 is not.
  const kcg_real table[7] = {0, 11, 30, 50, 60, 68, 90};
  const struct {
    float speed;
    int steps;
  } cases[] = {{0, 0}, {10.99f, 0}, {11, 1}, {29.9f, 1}, {30, 2}, {68, 5}, {89.9f, 5}, {90, 6}, {128, 6}, {-5, 0}};
  for (const auto &c : cases) EXPECT_EQ(FanSpeedIs_pkHelpAirCond(c.speed, table), c.steps) << c.speed;
  EXPECT_FLOAT_EQ(FanSpeedSet_pkHelpAirCond(1, 3, table), 50.0f);
  EXPECT_FLOAT_EQ(FanSpeedSet_pkHelpAirCond(0, 3, table), 0.0f);
  // The valid steps are 0 to 6, the table's indices. A step on either side of them yields speed 0
  // instead of a read outside the table.
  EXPECT_FLOAT_EQ(FanSpeedSet_pkHelpAirCond(1, 7, table), 0.0f);
  EXPECT_FLOAT_EQ(FanSpeedSet_pkHelpAirCond(1, -1, table), 0.0f);
  // Each row is a step followed by the two LED values. The first value fills through 4, 6 and 7
  // before the second begins, and steps outside 0 to 6 behave like the nearest end.
  const int leds[][3] = {{-3, 0, 0}, {0, 0, 0}, {1, 4, 0}, {2, 6, 0}, {3, 7, 0},
                         {4, 7, 4},  {5, 7, 6}, {6, 7, 7}, {9, 7, 7}};
  for (const auto &c : leds) {
    kcg_int l1, l2;
    FanSpeed2LED_pkHelpAirCond(c[0], &l1, &l2);
    EXPECT_EQ(l1, c[1]) << c[0];
    EXPECT_EQ(l2, c[2]) << c[0];
  }
}

TEST(ClimateFilter, TimeConstantZeroGoesHalfwayEachCycleAndResetRestartsAtTheStart) {
  RootPlayer p;
  OperatorRoot<outC_PT1FilterInit_pkHelpAirCond> f{
      {}, PT1FilterInit_init_pkHelpAirCond, PT1FilterInit_reset_pkHelpAirCond,
      [](RootPlayer &q, outC_PT1FilterInit_pkHelpAirCond &r) {
        // The reset runs before the filter step of the same cycle, so cycle 4 already shows the
        // first step from the start value, 12, and not the 4 itself.
        if (q.InBool("reset")) PT1FilterInit_reset_pkHelpAirCond(&r);
        PT1FilterInit_pkHelpAirCond(q.InReal("u"), 4.0f, 2.0f, q.InReal("T"), &r);
        q.Record("y", r.y);
      }};
  p.SetRoot(f.Make());
  // Gain 2: the target is 2 u; from the start value 4 halfway to 20 each cycle.
  p.script().Set("u", 0, 10).Set("reset", 4, 1).Set("reset", 5, 0).Set("T", 5, 45);
  p.Run(7);
  // From cycle 5 the time constant is 45 and each cycle covers a quarter of the remaining
  // distance: 12 + 8 / 4 = 14, then 14 + 6 / 4 = 15.5.
  EXPECT_EQ(p.table().Column("y"), "12 16 18 19 12 14 15.5") << p.table().Print();
}

TEST(ClimateFlapLeds, PatternAndFlagFollowTheirHysteresis) {
  RootPlayer p;
  OperatorRoot<outC_FlapValue2LED_pkHelpAirCond> f{{}, FlapValue2LED_init_pkHelpAirCond,
                                                   FlapValue2LED_reset_pkHelpAirCond,
                                                   [](RootPlayer &q, outC_FlapValue2LED_pkHelpAirCond &r) {
                                                     FlapValue2LED_pkHelpAirCond(q.InReal("v"), &r);
                                                     q.Record("pat", r.pattern);
                                                     q.Record("flag", r.flag != 0);
                                                   }};
  p.SetRoot(f.Make());
  const float v[] = {30, 31, 26, 24, 61, 55, 45, 39, 91, 85, 79, 60};
  for (int i = 0; i < 12; ++i) p.script().Set("v", i, v[i]);
  p.Run(12);
  // Falling values keep a pattern past the point where it was gained: 26 still shows 4 and 24 does
  // not, 55 still shows 6, 85 still shows 7. The flag has its own release point: at 45 the pattern
  // has dropped to 4 while the flag stays set until 39.
  EXPECT_EQ(p.table().Column("pat"), "0 4 4 0 6 6 4 4 7 7 6 6") << p.table().Print();
  EXPECT_EQ(p.table().Column("flag"), "0 0 0 0 1 1 1 0 1 1 1 1");
}

TEST(ClimateModeLeds, ModesLightTheirLedsAndStartUpBlinks) {
  struct Case {
    int mode;
    bool force;
    const char *leds;
  } cases[] = {{0, false, "0 0 0 0"}, {1, false, "0 0 7 0"}, {2, false, "0 0 0 0"}, {3, false, "0 0 7 7"},
               {3, true, "0 0 0 7"},  {4, false, "0 0 7 0"}, {7, false, "0 7 7 0"}, {8, false, "0 7 0 0"},
               {9, false, "0 0 7 7"}, {5, false, "0 0 0 0"}};
  for (const Case &c : cases) {
    outC_ModeFeedbLEDs_pkHelpAirCond r;
    ModeFeedbLEDs_init_pkHelpAirCond(&r);
    ModeFeedbLEDs_reset_pkHelpAirCond(&r);
    ModeFeedbLEDs_pkHelpAirCond(c.mode, kcg_false, 0.0f, kcg_false, c.force, kcg_false, kcg_false, kcg_false, &r);
    // Joining the four LEDs into one string compares them in a single check, and a failure prints
    // the whole row. The force input matters in mode 3, where it darkens the third LED.
    EXPECT_EQ(std::to_string(r.led_1) + " " + std::to_string(r.led_2) + " " + std::to_string(r.led_3) + " " +
                  std::to_string(r.led_4),
              c.leds)
        << c.mode;
  }
  RootPlayer p;
  OperatorRoot<outC_ModeFeedbLEDs_pkHelpAirCond> m{
      {}, ModeFeedbLEDs_init_pkHelpAirCond, ModeFeedbLEDs_reset_pkHelpAirCond,
      [](RootPlayer &q, outC_ModeFeedbLEDs_pkHelpAirCond &r) {
        ModeFeedbLEDs_pkHelpAirCond(q.InInt("mode"), q.InBool("s1"), 0.0f, q.InBool("s2"), kcg_false, q.InBool("key"),
                                    q.InBool("pulse"), q.InBool("auto"), &r);
        q.Record("led1", r.led_1);
        q.Record("blink", r.blinking != 0);
        q.Record("lamp", r.key_lamp != 0);
        q.Record("t4", r.toggle4_status != 0);
      }};
  p.SetRoot(m.Make());
  p.script().Set("mode", 0, 126);
  p.Run(200);
  // Dark until the second delay has passed 500 ms (15 ms in the first cycle, 510 in the 34th),
  // then about 500 ms lit and 500 ms dark.
  const auto lit = p.table().RowsWhere("led1", "7");
  // ASSERT leaves the test here, since front() on an empty vector is undefined. The size check on
  // rises protects its indexing in the same way.
  ASSERT_FALSE(lit.empty());
  EXPECT_EQ(lit.front(), 33) << p.table().Print(30, 8);
  std::vector<int> rises;
  // Starts at row 1 because a rise is found by comparing each row with the one before it.
  for (int r = 1; r < p.table().Rows(); ++r)
    if (p.table().Value("led1", r) == "7" && p.table().Value("led1", r - 1) == "0") rises.push_back(r);
  ASSERT_GE(rises.size(), 2u);
  const int period = rises[1] - rises[0];
  // Each half lasts until its delay is above 500 ms, 34 cycles or 510 ms, so about 68 cycles or
  // 1020 ms are expected. The bounds admit 67 to 70 cycles.
  EXPECT_GE(period * 15, 1000);
  EXPECT_LE(period * 15, 1060);
  // The blinking output is already set in a row where the LED is dark: it marks the blinking
  // state, not the light.
  EXPECT_EQ(p.table().Value("blink", 5), "1");
  // The standard unit: the toggle-4 LED shows either status bit or the held key.
  p.script().Set("mode", 200, 1).Set("s1", 201, 1).Set("s1", 202, 0).Set("key", 203, 1).Set("s2", 204, 1)
      .Set("pulse", 204, 1);
  p.Run(5);
  EXPECT_EQ(p.table().Column("led1", 200, 5), "0 7 0 7 7");
  // Row 203 separates the outputs: the held key alone lights the LED, but the status stays 0
  // because it follows only the two status bits.
  EXPECT_EQ(p.table().Column("t4", 200, 5), "0 1 0 0 1");
  EXPECT_EQ(p.table().Column("lamp", 200, 5), "0 0 0 0 1");
  EXPECT_EQ(p.table().Column("blink", 200, 5), "0 0 0 0 0");
}

TEST(ClimateFlaps, StandardAndKonvektaFeedbackAndSetValues) {
  for (bool konvekta : {false, true}) {
    // The variant is set in the global as well as passed as an argument, so both agree in each
    // pass.
    CXACSysKonvekta = konvekta;
    outC_CalcFlapFeedbValues_pkHelpAirCond r;
    CalcFlapFeedbValues_init_pkHelpAirCond(&r);
    CalcFlapFeedbValues_reset_pkHelpAirCond(&r);
    // The three values land in different bands of the LED pattern, 95 in 7, 35 in 4 and 65 in 6.
    // In the Konvekta variant only the first flap is shown and the other two stay dark.
    CalcFlapFeedbValues_pkHelpAirCond(konvekta, 95.0f, 35.0f, 65.0f, &r);
    EXPECT_EQ(r.konvekta != 0, konvekta);
    EXPECT_EQ(r.pattern_1, 7);
    EXPECT_EQ(r.pattern_2, konvekta ? 0 : 4);
    EXPECT_EQ(r.pattern_3, konvekta ? 0 : 6);
    EXPECT_EQ(r.flag_3 != 0, !konvekta);
    kcg_real o[3];
    // Flaps 1 and 3 are requested, flap 2 is not. The standard unit answers with 100, 0, 100;
    // Konvekta limits the first to 50 and leaves the third at 0 despite its request.
    CalcFlapSetValues_pkHelpAirCond(konvekta, kcg_true, kcg_false, kcg_true, &o[0], &o[1], &o[2]);
    EXPECT_FLOAT_EQ(o[0], konvekta ? 50.0f : 100.0f);
    EXPECT_FLOAT_EQ(o[1], 0.0f);
    EXPECT_FLOAT_EQ(o[2], konvekta ? 0.0f : 100.0f);
  }
  // The global outlives this test, so it goes back to 0 to keep the Konvekta variant from carrying
  // over into tests that run later in the same process.
  CXACSysKonvekta = 0;
}

}  // namespace
