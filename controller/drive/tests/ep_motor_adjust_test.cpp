// Adjustment runs of the hydraulic motor: on scripted signals and on the hydrostatic plant.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl/parameters.h"
#include "drive/ep_motor_adjust.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct RunSpec {
  float reference, upper, lower, step, start;
  bool max_run;
};
constexpr RunSpec kMaxRun{100, 680, 580, 10, 550, true};
constexpr RunSpec kMinRun{30, 380, 150, -10, 400, false};

// The run on scripted signals: the state fed back, every other input from the script.
struct ScriptedRoot {
  outC_AdjustEpMot_privDrive_pkEPMot op;
  kcg_tag_tAdjEPMotState state = 0;
  RunSpec run = kMaxRun;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, AdjustEpMot_init_privDrive_pkEPMot, AdjustEpMot_reset_privDrive_pkEPMot);
              state = 0;
            },
            [this](RootPlayer& p) {
              AdjustEpMot_privDrive_pkEPMot(state, !p.InBool("off"), p.InBool("block"), p.InInt("couple"),
                                            p.InReal("factor"), run.reference, p.InReal("eng"), 1500,
                                            p.InReal("nmot"), p.InInt("pump"), p.InBool("ready"), 5, run.upper,
                                            run.lower, run.step, run.start, run.max_run, &op);
              state = op.state;
              p.Record("state", state);
              p.Record("req", std::to_string(op.r1) + std::to_string(op.r2) + std::to_string(op.r3) +
                                  std::to_string(op.r4) + std::to_string(op.r5));
              p.Record("aborted", op.aborted != 0);
            }};
  }
};

void RunParameters(RootPlayer& p) {
  p.SetParameter("CRAdjEPMot_Diesel", 1500);
  p.SetParameter("CRPumpMaxCurrent", 600);
  p.SetParameter("CRPumpMinCurrent", 300);
  p.SetParameter("CREPMotAdjIminThresRPM", 6200);
}

TEST(EpMotorAdjust, StateConversions) {
  const struct {
    kcg_int in;
    kcg_tag_tAdjEPMotState out;
  } cases[] = {{0, 0}, {5, 5}, {8, 8}, {9, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(opEPMotAdjConvToT_privDrive_pkEPMot(c.in), c.out) << c.in;
  for (kcg_int s = 0; s <= 8; ++s) EXPECT_EQ(opEPMotAdjConvToD_privDrive_pkEPMot(s), s);
}

TEST(EpMotorAdjust, ScriptedWalkNeedsExactReferenceAndUnwindsInOrder) {
  RootPlayer p;
  RunParameters(p);
  ScriptedRoot root;
  p.SetRoot(root.Make());
  // Clutch open at 10; the factor stops 0.01 short, reaches 100 at 100; engine and readiness later.
  p.script()
      .Set("couple", 0, 1).Set("couple", 10, 0)
      .Set("factor", 0, 99.99).Set("factor", 100, 100)
      .Set("eng", 0, 800).Set("eng", 120, 1549.9)
      .Set("ready", 140, 1)
      .Set("nmot", 0, 0).Set("nmot", 150, 1000)
      .Set("pump", 0, 600).Set("pump", 400, 0)
      .Set("off", 300, 1);
  p.Run(1000);
  const auto& t = p.table();
  SCOPED_TRACE(t.Print(0, 20));
  EXPECT_EQ(t.Value("state", 0), "4");
  EXPECT_EQ(t.Value("state", 10), "5");
  EXPECT_EQ(t.Value("state", 99), "5");  // 99.99 is not the reference
  EXPECT_EQ(t.Value("state", 100), "6");
  EXPECT_EQ(t.Value("state", 120), "7");
  EXPECT_EQ(t.Value("state", 140), "8");
  // Maximum run: motor turning and more than 2 s in state 8.
  EXPECT_EQ(t.Value("state", 140 + 133), "8");
  EXPECT_EQ(t.Value("state", 140 + 134), "2");
  // Disabled at 300: aborted, then unwinding; R3 waits for the pump current to fall (cycle 400).
  EXPECT_EQ(t.Value("state", 300), "1");
  EXPECT_EQ(t.Value("state", 301), "3");
  EXPECT_EQ(t.Value("req", 299), "11111");
  const auto back = t.RowsWhere("state", "0");
  ASSERT_FALSE(back.empty());
  // Unwinding R5, R3, R4, R2, R1, each after its own second: R5 at once, R3 once the pump is 0.
  std::vector<std::string> order;
  std::string last = t.Value("req", 301);
  for (int r = 302; r <= back.front(); ++r) {
    const std::string now = t.Value("req", r);
    if (now != last) order.push_back(now);
    last = now;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"11110", "11010", "11000", "10000", "00000"}));
  EXPECT_GE((back.front() - 301) * 15, 5000);
  EXPECT_EQ(t.Value("aborted", 999), "1");
}

TEST(EpMotorAdjust, AbortWhileUnwindingGoesBackToUnwindingAndStallAborts) {
  RootPlayer p;
  RunParameters(p);
  ScriptedRoot root;
  p.SetRoot(root.Make());
  // The clutch never opens: state 4 stalls for 180 s.
  p.script().Set("couple", 0, 1).Set("eng", 0, 9000);
  p.Run(12010);
  const auto& t = p.table();
  const auto aborted = t.RowsWhere("state", "1");
  ASSERT_FALSE(aborted.empty());
  EXPECT_EQ(aborted.front(), 12002);  // more than 180000 ms after the state last changed (cycle 1)
  EXPECT_EQ(t.Value("aborted", aborted.front() - 1), "0");
  EXPECT_EQ(t.Value("state", aborted.front() + 1), "3");
  // The engine never falls below the unwinding speed: R4 holds, the run stays in 3 ... until an
  // abort (switching the run off) in state 3 returns through 1.
  p.script().Set("off", 12020, 1);
  p.Run(20);
  EXPECT_EQ(t.Value("state", 12020), "1");
  EXPECT_EQ(t.Value("state", 12021), "3");
  EXPECT_EQ(t.Value("req", 12021), "10000");  // only the clutch request was ever set
}

// The run on the plant as the machine's root wires it: R1 opens the clutch, R2 forces the motor
// factor to the reference, R3 raises the pump current (and reports ready), R4 the engine speed;
// the run's current is the motor current; a result found in the search is stored as a correction
// value. The root leaves the adjustment mode once the run is back at its start.
struct PlantRoot {
  outC_AdjustEpMot_privDrive_pkEPMot op;
  drive_testing::HydroPlant plant;
  kcg_tag_tAdjEPMotState state = 0;
  bool selected = true;
  float pump_ma = 0;
  RunSpec run = kMaxRun;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, AdjustEpMot_init_privDrive_pkEPMot, AdjustEpMot_reset_privDrive_pkEPMot);
              state = 0;
              pump_ma = 0;
              selected = true;
            },
            [this](RootPlayer& p) {
              if (!selected) {
                drive_testing::HydroInputs idle;
                idle.braked = true;
                plant.Step(idle, GetCycleTimeMs());
                p.Record("state", std::string("none"));
                return;
              }
              const float factor = op.r2 ? run.reference : 60.0f;
              AdjustEpMot_privDrive_pkEPMot(state, !p.InBool("off"), kcg_false, plant.coupled ? 1 : 0, factor,
                                            run.reference, plant.engine_speed, CRAdjEPMot_Diesel,
                                            plant.motor_speed, static_cast<kcg_int>(pump_ma), op.r3,
                                            run.max_run ? 5.0f : 0.0f, run.upper, run.lower, run.step, run.start,
                                            run.max_run, &op);
              if (state == ADJ_EPMOT_SEARCHING && op.state == ADJ_EPMOT_UNWINDING) {
                CorrWrite_Real_QTX_Lib(run.max_run ? kMotorImaxCell : kMotorIminCell, op.current_value, kcg_true);
              }
              selected = !(state == ADJ_EPMOT_UNWINDING && op.at_start);
              state = op.state;
              // The pump current rises on the pump request and falls once the run unwinds.
              const bool pump_up = op.r3 && state != ADJ_EPMOT_UNWINDING;
              pump_ma = pump_up ? std::min(CRPumpMaxCurrent, pump_ma + 5.0f) : std::max(0.0f, pump_ma - 5.0f);
              drive_testing::HydroInputs in;
              in.engine_demand_rpm = op.r4 ? CRAdjEPMot_Diesel : 800.0f;
              in.pump_ma = pump_ma;
              in.motor_ma = op.current_value;
              in.clutch_open_request = op.r1;
              in.braked = true;
              plant.Step(in, GetCycleTimeMs());
              p.Record("state", state);
              p.Record("mA", op.current_value);
              p.Record("nmot", plant.motor_speed);
              p.Record("mean", op.mean_speed);
              p.Record("valid", op.result_valid != 0);
              p.Record("implausible", op.calc.implausible != 0);
              p.Record("aborted", op.aborted != 0);
            }};
  }
};

TEST(EpMotorAdjust, PlantMaximumRunEndsJustAboveImaxAndSurvivesAPowerCycle) {
  RootPlayer p;
  RunParameters(p);
  PlantRoot root;
  p.SetRoot(root.Make());
  p.Run(4000);
  const auto& t = p.table();
  EXPECT_EQ(Walk(t, "state"), "4 5 6 7 8 2 3 0 none") << t.Print(0, 5);
  const auto valid = t.RowsWhere("valid", "1");
  ASSERT_FALSE(valid.empty());
  const float imax = Real(t, "mA", valid.front());
  EXPECT_GT(imax, root.plant.motor_imax_ma);
  EXPECT_LE(imax, root.plant.motor_imax_ma + 2 * kMaxRun.step);
  EXPECT_FALSE(root.op.aborted);
  // Unwinding takes at least five seconds.
  const int unwinding = t.RowsWhere("state", "3").front();
  const int start = t.RowsWhere("state", "0").front();
  EXPECT_GE((start - unwinding) * 15, 5000);

  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(CRDrEPMot2Imax, imax);
}

TEST(EpMotorAdjust, PlantMinimumRunEndsAtTheThresholdSpeed) {
  RootPlayer p;
  RunParameters(p);
  PlantRoot root;
  root.run = kMinRun;
  p.SetRoot(root.Make());
  p.Run(5000);
  const auto& t = p.table();
  EXPECT_EQ(Walk(t, "state"), "4 5 6 7 8 2 3 0 none");
  const auto valid = t.RowsWhere("valid", "1");
  ASSERT_FALSE(valid.empty());
  const int row = valid.front();
  EXPECT_GE(Real(t, "mean", row), 6200.0f);
  EXPECT_LT(Real(t, "nmot", row - 200), 6200.0f);  // one step before, below the threshold
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kMotorIminCell), Real(t, "mA", row));
}

TEST(EpMotorAdjust, PlantMotorThatNeverLevelsIsImplausibleAndStaysAborted) {
  RootPlayer p;
  RunParameters(p);
  PlantRoot root;
  root.plant.faults.motor_never_levels = true;
  root.plant.motor_imax_ma = 600;
  p.SetRoot(root.Make());
  p.Run(5000);
  const auto& t = p.table();
  EXPECT_TRUE(t.RowsWhere("valid", "1").empty());
  const auto implausible = t.RowsWhere("implausible", "1");
  ASSERT_FALSE(implausible.empty());
  EXPECT_EQ(t.Value("state", implausible.front()), "1");
  EXPECT_EQ(t.Value("state", implausible.front() + 1), "3");
  EXPECT_TRUE(root.op.aborted);
  EXPECT_EQ(Walk(t, "state").substr(Walk(t, "state").size() - 10), "1 3 0 none");
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kMotorImaxCell), 0.0f);
}

TEST(EpMotorAdjust, PlateauAtTheLowerBoundIsValidAndImplausibleAndTheAbortWins) {
  RootPlayer p;
  RunParameters(p);
  PlantRoot root;
  root.plant.motor_imax_ma = 570;  // levels from 570: the plateau is found at 580
  p.SetRoot(root.Make());
  p.Run(3000);
  const auto& t = p.table();
  const auto valid = t.RowsWhere("valid", "1");
  ASSERT_FALSE(valid.empty());
  EXPECT_EQ(t.Value("mA", valid.front()), "580");
  EXPECT_EQ(t.Value("implausible", valid.front()), "1");
  EXPECT_EQ(t.Value("state", valid.front()), "1");
  EXPECT_TRUE(root.op.aborted);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kMotorImaxCell), 0.0f);
}

TEST(EpMotorAdjust, NonFiniteMotorSpeedEndsImplausibleNeverValid) {
  for (float bad : {kNaN, std::numeric_limits<float>::infinity(), -3e38f}) {
    RootPlayer p;
    outC_opEPMotAdjCalc1_privDrive_pkEPMot calc;
    p.SetRoot({[&] { Load(&calc, opEPMotAdjCalc1_init_privDrive_pkEPMot, opEPMotAdjCalc1_reset_privDrive_pkEPMot); },
               [&](RootPlayer& r) {
                 opEPMotAdjCalc1_privDrive_pkEPMot(bad, 5, 680, 580, 10, 550, kcg_true, ADJ_EPMOT_SEARCHING,
                                                   &calc);
                 r.Record("valid", calc.result_valid != 0);
                 r.Record("implausible", calc.implausible != 0);
               }});
    p.Run(4000);
    EXPECT_FALSE(p.table().RowsWhere("implausible", "1").empty()) << bad;
    EXPECT_TRUE(p.table().RowsWhere("valid", "1").empty()) << bad;
  }
}

}  // namespace
}  // namespace drive_test
