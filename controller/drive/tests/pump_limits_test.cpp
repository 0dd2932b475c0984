// Blocking limit, hand inch and rimpull reduction of the travel pump on scripted signals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl/parameters.h"
#include "drive/pump_limits.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

// Drives the pump operators cycle by cycle through a RootPlayer and compares recorded columns with
// hand-computed values. Each stateful test sets parameters first, then hands the player a root:
// one lambda that loads the operator state and one that runs a single cycle from scripted inputs
// and records outputs. The script maps a signal and row to a value that holds until the next
// entry, and a row stands for one 15 ms cycle. Operator state lives in the root struct, so
// consecutive Run calls continue the same walk. The last test closes the loop through a simulated
// engine instead of a script.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Common base for the limit tests. With 300 to 600 mA as the current range, the curve currents
// translate to factors by (current - 300) * 1000 / 300: 450 mA at 1300 rpm is 500 and 510 mA at
// 1600 rpm is 700. Expected limits elsewhere depend on these numbers, so a change here moves them.
// Tests override single values after the call.
void PumpParameters(RootPlayer& p) {
  p.SetParameter("CRPumpMinCurrent", 300);
  p.SetParameter("CRPumpMaxCurrent", 600);
  const char* xs[] = {"CRDrPmpBlockCrvRPM_X1", "CRDrPmpBlockCrvRPM_X2", "CRDrPmpBlockCrvRPM_X3",
                      "CRDrPmpBlockCrvRPM_X4", "CRDrPmpBlockCrvRPM_X5", "CRDrPmpBlockCrvRPM_X6",
                      "CRDrPmpBlockCrvRPM_X7", "CRDrPmpBlockCrvRPM_X8"};
  const double speeds[] = {800, 930, 1300, 1600, 1900, 2200, 2400, 2450};
  for (int k = 0; k < 8; ++k) p.SetParameter(xs[k], speeds[k]);
  // The currents start at the second speed, 930. The first point, at 800, gets no current here
  // because its height comes from the pedal.
  p.SetParameter("CRDrPmpBlockCrv930Crr", 400);
  p.SetParameter("CRDrPmpBlockCrv1300Crr", 450);
  p.SetParameter("CRDrPmpBlockCrv1600Crr", 510);
  p.SetParameter("CRDrPmpBlockCrv1900Crr", 570);
  p.SetParameter("CRDrPmpBlockCrv2200Crr", 600);
  p.SetParameter("CRDrPmpBlockCrv2400Crr", 600);
  p.SetParameter("CRDrPmpBlockCrv2450Crr", 600);
  p.SetParameter("CREngMinSpeed", 800);
  p.SetParameter("CREngMaxSpeed", 2200);
  p.SetParameter("CREngMinSpeedDirSel", 800);
  p.SetParameter("CRPumpEngSpdCalcX1", 0);
  p.SetParameter("CRPumpEngSpdCalcX2", 10);
  p.SetParameter("CRPumpEngSpdCalcY1", 1000);
  p.SetParameter("CRPumpEngSpdCalcY2", 0);
  p.SetParameter("CRPmpBlocPT1", 0.1);
  p.SetParameter("CRPmpBlocPT1_AccPdl", 0.1);
  p.SetParameter("CRPumpAccPdlDPFX1", 0);
  p.SetParameter("CRPumpAccPdlDPFX2", 100);
  p.SetParameter("CRPumpAccPdlDPFY2", 1600);
  p.SetParameter("CDPumpAccPdlDPFTup", 1500);
  p.SetParameter("CDPumpAccPdlDPFTdown", 1500);
  p.SetParameter("CRPumpMinCurPdlPressPdlPos", 10);
  p.SetParameter("CDPumpMinCurPdlPressRmpDn", 0);
}

// The factor is per mille of the current range: 450 mA gives 150 * 1000 / 300 = 500. Currents
// below the minimum give 0, but there is no upper cap, so 660 mA gives 1200. An empty range (400
// to 400) and a NaN current both give 0.
TEST(PumpLimits, CurrentToFactor) {
  const struct {
    float current, minimum, maximum, factor;
  } cases[] = {{300, 300, 600, 0}, {299, 300, 600, 0}, {450, 300, 600, 500}, {600, 300, 600, 1000},
               {660, 300, 600, 1200}, {500, 400, 400, 0}, {kNaN, 300, 600, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(opPumpBlocCurrToFac_privDrive_pkPump(c.current, c.minimum, c.maximum), c.factor) << c.current;
  }
}

// The pedal's share grows up to position 10 and then stays: pedal 5 gives 35 mA above the minimum,
// pedals 10 and 50 both give 70 mA, which is 233.3 per mille. Class 201 or a disabled pedal curve
// leaves the first point at 0.
TEST(PumpLimits, FirstSupportFollowsThePedalExceptForClass201) {
  const struct {
    float pedal;
    int class_code;
    bool pedal_curve;
    float limit;
  } cases[] = {{10, 0, true, 70 * 1000.0f / 300}, {5, 0, true, 35 * 1000.0f / 300}, {10, 201, true, 0},
               {10, 0, false, 0}, {50, 0, true, 70 * 1000.0f / 300}};
  for (const auto& c : cases) {
    RootPlayer p;
    PumpParameters(p);
    outC_opPumpBlocCrv_privDrive_pkPump op;
    p.SetRoot({[&] { Load(&op, opPumpBlocCrv_init_privDrive_pkPump, opPumpBlocCrv_reset_privDrive_pkPump); },
               [&](RootPlayer& r) {
                 // 700 lies below the first curve speed of 800, so the limit returned is the first
                 // point itself, with no interpolation towards the second.
                 opPumpBlocCrv_privDrive_pkPump(700, c.pedal, c.class_code, kcg_false, c.pedal_curve, &op);
                 r.Record("limit", op.limit);
               }});
    p.Run(1);
    EXPECT_NEAR(op.limit, c.limit, 1e-3) << c.pedal << " " << c.class_code;
  }
}

// Holds the operator's state between cycles, including latches and ramps. Both lambdas capture
// this, so the struct must stay alive and in place for as long as the player runs it.
struct BlocRoot {
  outC_opPumpCalcBloc_privDrive_pkPump op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opPumpCalcBloc_init_privDrive_pkPump, opPumpCalcBloc_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              opPumpCalcBloc_privDrive_pkPump(p.InReal("v"), p.InReal("pedal"), p.InReal("eng"), kcg_false,
                                              p.InBool("regen"), kcg_false, kcg_false, kcg_true, kcg_true, 0, &op);
              p.Record("limit", op.limit);
              p.Record("curve", op.curve_limit);
              p.Record("nspeed", op.curve_speed);
              p.Record("standstill", op.standstill_latch != 0);
              p.Record("idle", op.raised_idle != 0);
              p.Record("safety", op.safety_active != 0);
            }};
  }
};

// The demanded speed runs linearly from 800 to 2200 rpm over the pedal: 32.9 percent gives 800 +
// 0.329 * 1400, about 1260, just past the 1250 threshold.
TEST(PumpLimits, RaisedIdleAfterMoreThanTheStandstillTimeUntilTheDemandPassesTwelveFifty) {
  RootPlayer p;
  PumpParameters(p);
  BlocRoot root;
  p.SetRoot(root.Make());
  // Pedal 0.5 and 0.2 km/h still count as standing; a pedal of 0.6 ends the standstill latch only;
  // a demanded 1260 rpm (pedal 32.9) ends both.
  p.script().Set("pedal", 0, 0.5).Set("v", 0, 0.2).Set("eng", 0, 1100)
      .Set("pedal", 150, 0.6).Set("pedal", 160, 32.9);
  p.Run(170);
  const auto& t = p.table();
  // Row 116 closes the 117th cycle: 117 * 15 = 1755 ms, the first multiple of the cycle time above
  // 1750.
  EXPECT_EQ(t.RowsWhere("standstill", "1").front(), 116);  // more than 1750 ms
  EXPECT_EQ(t.RowsWhere("idle", "1").front(), 116);
  EXPECT_EQ(t.Value("puts", 116), "000050E0+");
  EXPECT_EQ(t.Value("standstill", 150), "0");
  // Nine cycles after the standstill latch has dropped, the idle is still raised, which shows that
  // the two have separate end conditions.
  EXPECT_EQ(t.Value("idle", 159), "1");
  EXPECT_EQ(t.Value("idle", 160), "0");
  EXPECT_EQ(t.Value("puts", 160), "000050E0-");
}

// A ramp range taken from the plain difference of 60 rpm would move only 0.6 rpm per cycle. The
// minimum range of 400 gives 400 * 15 / 1500 = 4.
TEST(PumpLimits, CurveSpeedRampRangeIsAtLeastFourHundred) {
  RootPlayer p;
  PumpParameters(p);
  BlocRoot root;
  p.SetRoot(root.Make());
  // Regeneration limit below the speed it needs: the curve speed ramps from 1500 to the pedal's
  // limit speed 1440 at 400 rpm per 1.5 s (4 per cycle), not 60 per 1.5 s.
  p.script().Set("pedal", 0, 80).Set("v", 0, 5).Set("eng", 0, 1500).Set("regen", 400, 1);
  p.Run(420);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("nspeed", 399), "1500");
  EXPECT_EQ(t.Column("nspeed", 400, 4), "1496 1492 1488 1484");
  // From 1496 in row 400, steps of 4 reach 1440 in row 414, so row 419 also shows that the ramp
  // stops at its target without overshooting.
  EXPECT_EQ(t.Value("nspeed", 419), "1440");
}

// Releasing the pedal at 3 km/h starts the safety ramp. The limit of 500 at that edge is captured
// as the ramp's range, so 150 ms (10 cycles) gives 50 per cycle, and any starting limit takes the
// same time to reach 0.
TEST(PumpLimits, SafetyRampFromTheCapturedLimitReachesTheDirectionLimitInItsTime) {
  RootPlayer p;
  PumpParameters(p);
  p.SetParameter("CXPumpMachSpdSftyRmp", 1);
  p.SetParameter("CDPumpMachSpdSftyRmpTdwn", 150);  // the captured limit per 10 cycles
  p.SetParameter("CDPumpMachSpdSftyRmpTup", 150);
  p.SetParameter("CRPumpEngSpdCalcY2", 1000);  // the curve follows the measured engine speed
  BlocRoot root;
  p.SetRoot(root.Make());
  p.script().Set("pedal", 0, 20).Set("v", 0, 3).Set("eng", 0, 1300).Set("pedal", 400, 0);
  p.Run(420);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("limit", 399), "500");  // fac(450 mA) at 1300 rpm
  // The first step falls in the same cycle as the pedal's release, so ten steps from 500 end at 0
  // in row 409.
  EXPECT_EQ(t.Column("limit", 400, 11), "450 400 350 300 250 200 150 100 50 0 0");
  EXPECT_EQ(t.Value("safety", 419), "1");
}

// With the pedal at 0 from the start there is no release edge. The range stays at its initial
// 1000, so the ramp moves 100 per cycle, and 500 is reached in the fifth cycle after the change.
TEST(PumpLimits, SafetyFromTheFirstCycleRampsWithTheCapturedThousand) {
  RootPlayer p;
  PumpParameters(p);
  p.SetParameter("CXPumpMachSpdSftyRmp", 1);
  p.SetParameter("CDPumpMachSpdSftyRmpTdwn", 150);
  p.SetParameter("CDPumpMachSpdSftyRmpTup", 150);
  p.SetParameter("CRPumpEngSpdCalcY2", 1000);
  BlocRoot root;
  p.SetRoot(root.Make());
  // Safe from the first cycle: no edge has captured a limit, so the range is 1000 per 150 ms. A
  // direction-selection speed moved to 1300 rpm lifts the ramp's target from 0 to 500.
  p.script().Set("pedal", 0, 0).Set("v", 0, 3).Set("eng", 0, 1300);
  p.Run(400);
  EXPECT_EQ(p.table().Value("limit", 399), "0");
  // Changed between two Run calls: the operator keeps its state and the rows count on from 400, so
  // the ramp starts from the settled 0.
  p.SetParameter("CREngMinSpeedDirSel", 1300);
  p.Run(8);
  EXPECT_EQ(p.table().Column("limit", 400, 8), "100 200 300 400 500 500 500 500");
}

// Feeds NaN, infinity and values near the float maximum of about 3.4e38, whose differences can
// overflow, for rows 5 to 19. A filter that stored such a value would never recover, which is why
// the last row must be back at 500.
TEST(PumpLimits, NonFiniteEngineSpeedKeepsTheLimitInRange) {
  for (float bad : {kNaN, std::numeric_limits<float>::infinity(), -3e38f, 3e38f}) {
    RootPlayer p;
    PumpParameters(p);
    BlocRoot root;
    p.SetRoot(root.Make());
    p.script().Set("pedal", 0, 50).Set("v", 0, 3).Set("eng", 0, 1300).Set("eng", 5, bad).Set("eng", 20, 1300);
    p.Run(800);
    for (int r = 0; r < 800; ++r) {
      // stoi throws on text that is not a number, so a limit recorded as NaN would fail the test
      // too.
      const int limit = std::stoi(p.table().Value("limit", r));
      ASSERT_GE(limit, 0) << bad << " " << r;
      ASSERT_LE(limit, 1000) << bad << " " << r;
    }
    EXPECT_EQ(p.table().Value("limit", 799), "500") << bad;  // back on the curve afterwards
  }
}

// Keeps the inch operator's ramps and its displayed percentage between cycles. The displayed value
// is recorded apart from the factor because it lags behind small lever changes.
struct InchRoot {
  outC_opHandInch_privDrive_pkPump op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opHandInch_init_privDrive_pkPump, opHandInch_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              opHandInch_privDrive_pkPump(p.InReal("lever"), p.InBool("err"), kcg_false, 800, p.InReal("eng"), &op);
              p.Record("factor", op.factor);
              p.Record("shown", op.lever_percent);
              p.Record("active", op.active != 0);
            }};
  }
};

// Calls PumpParameters first and then lowers two curve currents to the 300 mA minimum, which is
// factor 0. In the other order the base values would overwrite them.
void InchParameters(RootPlayer& p) {
  PumpParameters(p);
  p.SetParameter("CRDrPmpBlockCrv930Crr", 300);
  p.SetParameter("CRDrPmpBlockCrv1300Crr", 300);  // no pump at the inch's engine speed: B = 0
  p.SetParameter("CRHandInchPosX1", 0);
  p.SetParameter("CRHandInchPosX2", 400);
  p.SetParameter("CRHandInchPmpFctMnEngSpd", 800);
  p.SetParameter("CRHandInchPmpFactMax", 400);
  p.SetParameter("CDPumpInchSensErrRmpTUp", 1500);
  p.SetParameter("CRPumpFNR_N_RampStep", 1000);
  // Puts the middle of the engine speed weighting on a straight line: half of the speed range
  // gives half of the lever's effect.
  p.SetParameter("CRHandInchEngSpdMidFactX", 0.5);
  p.SetParameter("CRHandInchEngSpdMidFact", 0.5);
}

TEST(PumpLimits, HandInchShowsChangesAboveAQuarterPercentOnly) {
  RootPlayer p;
  InchParameters(p);
  InchRoot root;
  p.SetRoot(root.Make());
  // 1 per mille of the 400 span is 0.25 percent: 201 (50.25) shows 50; 202 (0.25 more) is not
  // shown, so it still reads 50 instead of 51; 203 (0.5 more) is.
  p.script().Set("eng", 0, 2200).Set("lever", 0, 201).Set("lever", 300, 202).Set("lever", 310, 203);
  p.Run(320);
  const auto& t = p.table();
  // The factor takes each lever step at once; the quarter percent threshold applies to the
  // displayed value alone.
  EXPECT_EQ(t.Value("factor", 299), "201");
  EXPECT_EQ(t.Value("shown", 299), "50");
  EXPECT_EQ(t.Value("factor", 309), "202");
  EXPECT_EQ(t.Value("shown", 309), "50");
  EXPECT_EQ(t.Value("factor", 319), "203");
  EXPECT_EQ(t.Value("shown", 319), "51");
}

// 1500 rpm is half-way between 800 and 2200, so the lever's reduction counts half there and fully
// at 2200.
TEST(PumpLimits, HandInchWeightedByEngineSpeedAndSensorErrorRampsSlowlyToNoReduction) {
  RootPlayer p;
  InchParameters(p);
  InchRoot root;
  p.SetRoot(root.Make());
  p.script().Set("eng", 0, 800).Set("lever", 0, 200).Set("eng", 300, 1500).Set("eng", 310, 2200)
      .Set("err", 320, 1);
  // From about 380 the slow rise of 1.5 per cycle needs some 415 cycles to 1000, so the run must
  // go well beyond row 750.
  p.Run(1100);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("factor", 299), "1000");  // at the lower engine speed the lever does nothing
  EXPECT_EQ(t.Value("factor", 309), "600");   // half-way: 1000 - (1000 - 200) * 0.5
  EXPECT_EQ(t.Value("factor", 319), "200");
  // The error moves the lever factor by 10 per cycle; the inch ends above 380 and the factor
  // then rises at 1.5 per cycle to 1000.
  EXPECT_LT(std::stoi(t.Value("factor", 340)), 400);
  EXPECT_GT(std::stoi(t.Value("factor", 340)), 200);
  EXPECT_EQ(t.Value("active", 1099), "0");
  EXPECT_EQ(t.Value("factor", 1099), "1000");
}

// The operator takes its previous level as an input, so the root must feed the level back each
// cycle. Levels 1 to 3 give 80, 60 and 40 percent as 800, 600 and 400, while level 4 gives 1000
// like level 0.
TEST(PumpLimits, RimpullLevelsAndSpeedFade) {
  RootPlayer p;
  p.SetParameter("CXRimpullRedEnable", 1);
  p.SetParameter("CRRimpullRed1", 80);
  p.SetParameter("CRRimpullRed2", 60);
  p.SetParameter("CRRimpullRed3", 40);
  outC_opRimpull_privDrive_pkPump op;
  kcg_int level = 0;
  p.SetRoot({[&] {
               Load(&op, opRimpull_init_privDrive_pkPump, opRimpull_reset_privDrive_pkPump);
               level = 0;
             },
             [&](RootPlayer& r) {
               // A non-zero "force" replaces the fed-back level for one cycle, which brings in
               // values such as 4 or -7; 0 means the operator's own level is used.
               const int forced = r.InInt("force");
               opRimpull_privDrive_pkPump(r.InBool("btn"), forced ? forced : level, r.InReal("v"), r.InBool("blk"),
                                          r.InInt("sel"), &op);
               level = op.level;
               r.Record("level", op.level);
               r.Record("factor", op.factor);
               r.Record("active", op.active != 0);
             }});
  // Presses walk 1, 2, 3, 4 (which counts as 0) and 1 again; speed fades the reduction out.
  for (int k = 0; k < 5; ++k) p.script().Set("btn", 2 * k + 1, 1).Set("btn", 2 * k + 2, 0);
  p.script().Set("v", 12, 2.15).Set("v", 13, 4).Set("v", 14, kNaN).Set("v", 15, 0)
      .Set("blk", 16, 1).Set("sel", 16, 2).Set("sel", 17, 1).Set("force", 18, 4).Set("force", 19, -7);
  p.Run(20);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("level", 0, 11), "0 1 1 2 2 3 3 4 0 1 1");
  EXPECT_EQ(t.Column("factor", 0, 11), "1000 800 800 600 600 400 400 1000 1000 800 800");
  // At 2.15 km/h the level 1 reduction is half faded: 800 + 200 / 2 = 900. At 4 km/h it is gone,
  // and a NaN speed leaves the full reduction in place.
  EXPECT_EQ(t.Column("factor", 12, 6), "900 1000 800 800 800 1000");
  EXPECT_EQ(t.Column("active", 16, 2), "1 0");
  // A press of the button is not needed to correct a bad level: 4 and -7 both come out as 0.
  EXPECT_EQ(t.Column("level", 18, 2), "0 0");
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

// Full pedal against a heavy load on the plant: the pump current follows the blocking limit (or,
// without it, the full factor); the engine's droop grows with the pump's share of the load.
struct BlockingPlantRoot {
  outC_opPumpCalcBloc_privDrive_pkPump op;
  drive_testing::HydroPlant plant;
  bool limited = true;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opPumpCalcBloc_init_privDrive_pkPump, opPumpCalcBloc_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              // Uses the speeds left by the previous plant step, so the loop has one cycle of
              // delay between engine and limit.
              opPumpCalcBloc_privDrive_pkPump(plant.machine_speed, 100, plant.engine_speed, kcg_false, kcg_false,
                                              kcg_false, kcg_false, kcg_false, kcg_true, 0, &op);
              const float factor = limited ? static_cast<float>(op.limit) : 1000.0f;
              drive_testing::HydroInputs in;
              in.engine_demand_rpm = 2200;
              // Inverse of the current-to-factor conversion: a limit of 500 gives 300 + 0.5 * 300
              // = 450 mA. It reads the parameters directly, so they must be set before the first
              // cycle.
              in.pump_ma = CRPumpMinCurrent + factor / 1000.0f * (CRPumpMaxCurrent - CRPumpMinCurrent);
              in.motor_ma = 630;
              plant.Step(in, GetCycleTimeMs());
              p.Record("eng", plant.engine_speed);
              p.Record("limit", op.limit);
            }};
  }
};

// The run without the limit is the control: it proves that the load really stalls the engine, so
// survival in the other run is due to the limit.
TEST(PumpLimits, PlantFullPedalAndLoadKeepTheEngineOnTheBlockingCurveInsteadOfStalling) {
  for (const bool limited : {true, false}) {
    RootPlayer p;
    PumpParameters(p);
    BlockingPlantRoot root;
    root.limited = limited;
    root.plant.engine_speed = 2200;
    root.plant.load_bar = 420;
    // At the full pump share, 4 rpm per bar at 420 bar is a droop of 1680 rpm: 2200 would fall to
    // 520, below the stall speed of 700.
    root.plant.droop_rpm_per_bar = 4;
    root.plant.stall_rpm = 700;
    p.SetRoot(root.Make());
    p.Run(1500);  // 22.5 s
    EXPECT_EQ(root.plant.stalled, !limited) << limited;
    if (limited) {
      // Settled where the engine's droop and the curve meet, well above the stall speed.
      const float engine = Real(p.table(), "eng", 1499);
      EXPECT_GT(engine, 1000.0f);
      // Two samples 100 cycles (1.5 s) apart must agree within 20 rpm, which rules out a loop that
      // is still drifting.
      EXPECT_NEAR(Real(p.table(), "eng", 1400), engine, 20.0f);
      EXPECT_LT(std::stoi(p.table().Value("limit", 1499)), 1000);
    }
  }
}

}  // namespace
}  // namespace drive_test
