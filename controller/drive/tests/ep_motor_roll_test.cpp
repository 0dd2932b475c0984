// Roll-away and downhill roll-out of the hydraulic motor on scripted signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ctl/parameters.h"
#include "drive/ep_motor_factor.h"
#include "drive/ep_motor_roll.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

struct RollAwayRoot {
  outC_opEPMotRollAway_privDrive_pkEPMot op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opEPMotRollAway_init_privDrive_pkEPMot, opEPMotRollAway_reset_privDrive_pkEPMot); },
            [this](RootPlayer& p) {
              const float pedal = p.InReal("pedal");
              opEPMotRollAway_privDrive_pkEPMot(p.InReal("v"), kcg_false, pedal, pedal <= 3.0f, p.InBool("against"),
                                                40.0f, kcg_false, 0, p.InBool("cancel"), p.InReal("hp"), &op);
              p.Record("factor", op.factor);
              p.Record("active", op.active != 0);
              p.Record("Y", op.roll_hold != 0);
              p.Record("Z", op.standstill_hold != 0);
            }};
  }
};

void RollAwayParameters(RootPlayer& p) {
  p.SetParameter("CXActDrive2p1", 1);
  p.SetParameter("CREPMotRollAwayPress", 50);
  p.SetParameter("CREPMotRollAwayOffSpd", 2.5);
  p.SetParameter("CDEPMotRollAwayTup", 150);         // 10 percent per cycle
  p.SetParameter("CDEPMotRollAwaySelDirTup", 300);   // 5 percent per cycle
  p.SetParameter("CDEPMotRollAwayTdwn", 300);
  p.SetParameter("CDEPMotRollAwaySelDirTdwn", 750);  // 2 percent per cycle
}

TEST(EpMotorRoll, StandingIncludesOneKilometrePerHour) {
  for (const float v : {0.0f, 1.0f, 1.01f}) {
    RootPlayer p;
    RollAwayParameters(p);
    RollAwayRoot root;
    p.SetRoot(root.Make());
    p.script().Set("v", 0, v).Set("pedal", 0, 0).Set("against", 2, 1).Set("hp", 0, 100);
    p.Run(4);
    const bool standing = v <= 1.0f;
    // Standing with the pedal released: the standstill hold at once; rolling against: the roll hold.
    EXPECT_EQ(p.table().Value("Z", 1), standing ? "1" : "0") << v;
    EXPECT_EQ(p.table().Value("Y", 2), standing ? "1" : "0") << v;
    // 5 percent per cycle while standing, 10 once rolling against: 40, 45, 55, 65.
    EXPECT_EQ(p.table().Value("factor", 3), standing ? "65" : "40") << v;
  }
}

TEST(EpMotorRoll, PressingThePedalAtExactlyTheReleaseSpeedReleasesTheRollHold) {
  const struct {
    float v;
    const char* y_after;
  } cases[] = {{2.5f, "0"}, {2.49f, "1"}};
  for (const auto& c : cases) {
    RootPlayer p;
    RollAwayParameters(p);
    RollAwayRoot root;
    p.SetRoot(root.Make());
    // Rolling against at a standstill sets Y; the driver then presses (the pressure stays up) while
    // the machine is at the release speed (rolling against has ended).
    p.script().Set("pedal", 0, 0).Set("against", 1, 1).Set("hp", 0, 100)
        .Set("against", 3, 0).Set("v", 3, c.v).Set("pedal", 4, 20);
    p.Run(6);
    EXPECT_EQ(p.table().Value("Y", 3), "1") << c.v;
    EXPECT_EQ(p.table().Value("Y", 4), c.y_after) << c.v;
  }
}

TEST(EpMotorRoll, PedalAtEightyDropsToTheBaseAtOnce) {
  const struct {
    float pedal;
    const char* factor;
  } cases[] = {{80, "40"}, {100, "40"}, {79.9f, "94"}};  // the return latch: 2 percent per cycle
  for (const auto& c : cases) {
    RootPlayer p;
    RollAwayParameters(p);
    RollAwayRoot root;
    p.SetRoot(root.Make());
    p.script().Set("pedal", 0, 0).Set("hp", 0, 100).Set("pedal", 30, c.pedal).Set("v", 30, 5);
    p.Run(34);
    EXPECT_EQ(p.table().Value("factor", 29), "100") << c.pedal;
    EXPECT_EQ(p.table().Value("factor", 32), c.factor) << c.pedal;
  }
}

TEST(EpMotorRoll, CancelTwoEndsEverything) {
  RootPlayer p;
  RollAwayParameters(p);
  RollAwayRoot root;
  p.SetRoot(root.Make());
  p.script().Set("pedal", 0, 0).Set("hp", 0, 100).Set("cancel", 10, 1);
  p.Run(12);
  EXPECT_EQ(p.table().Value("active", 9), "1");
  EXPECT_EQ(p.table().Value("active", 10), "0");
  EXPECT_EQ(p.table().Value("factor", 10), "40");
}

// The roll-out with its state and return operators; the input factor from the script.
struct RollOutRoot {
  outC_opEPMotDwnHillRollOut_privDrive_pkEPMot op;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opEPMotDwnHillRollOut_init_privDrive_pkEPMot, opEPMotDwnHillRollOut_reset_privDrive_pkEPMot);
            },
            [this](RootPlayer& p) {
              opEPMotDwnHillRollOut_privDrive_pkEPMot(p.InReal("v"), !p.InBool("pedal"), kcg_false, p.InReal("eng"),
                                                      p.InReal("in"), p.InReal("acc"), 0, p.InReal("curve"),
                                                      kcg_false, 0, kcg_false, p.InBool("lowex"), kcg_false, &op);
              p.Record("factor", op.factor);
              p.Record("code", op.code);
              p.Record("target", op.target);
              p.Record("nogas", op.states.no_gas_condition != 0);
              p.Record("filtered", op.stage_3);
            }};
  }
};

void RollOutParameters(RootPlayer& p) {
  p.SetParameter("CREPMotNoGasAcc", 0.5);
  p.SetParameter("CDEPMotNoGasAccDelay", 100);
  p.SetParameter("CDEPMotNoGasAccDelayFreeze", 1000);
  p.SetParameter("CXEnableEPFreezeMode", 1);
  p.SetParameter("CXEnableEPDecreaseMode", 1);
  p.SetParameter("CREPMot_EngOverSpdFreeze", 2100);
  p.SetParameter("CREPMotEngOverSpdDecrease", 2300);
  p.SetParameter("CREPMotEngOverSpdDecrVal", 5);
  p.SetParameter("CDEPMotRollOutDecrDelay", 300);
  p.SetParameter("CREPMotFacCrvFacY8", 20);
  p.SetParameter("CREPMotDwnHillIncRef", 100);
}

TEST(EpMotorRoll, NoGasConditionHasAGapBetweenHalfAndOneAndAHalfKilometresPerHour) {
  const struct {
    float v;
    bool lowex;
    const char* nogas;
  } cases[] = {{0.5f, false, "1"}, {0.5f, true, "0"}, {0.51f, false, "0"}, {1.0f, false, "0"},
               {1.49f, false, "0"}, {1.5f, false, "1"}, {1.5f, true, "1"}};
  for (const auto& c : cases) {
    RootPlayer p;
    RollOutParameters(p);
    RollOutRoot root;
    p.SetRoot(root.Make());
    p.script().Set("v", 0, c.v).Set("lowex", 0, c.lowex).Set("acc", 0, 1).Set("in", 0, 50).Set("curve", 0, 50)
        .Set("eng", 0, 1500);
    p.Run(12);
    EXPECT_EQ(p.table().Value("nogas", 11), c.nogas) << c.v << " " << c.lowex;
  }
}

TEST(EpMotorRoll, DecreaseStepsAtItsStartAndEachTimeItsTimerRunsOut) {
  RootPlayer p;
  RollOutParameters(p);
  RollOutRoot root;
  p.SetRoot(root.Make());
  // Released at 1500 rpm; the engine is pushed to 2400: freeze after 350 ms, decrease with it.
  p.script().Set("v", 0, 10).Set("in", 0, 50).Set("curve", 0, 50).Set("eng", 0, 1500).Set("eng", 2, 2400);
  p.Run(80);
  const auto& t = p.table();
  const auto decrease = t.RowsWhere("code", "3");
  ASSERT_FALSE(decrease.empty());
  std::vector<int> steps;
  for (int r : decrease) {
    if (t.Value("target", r) == "55") steps.push_back(r);
  }
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0], decrease.front());
  // The timer runs with the latch from the start (more than 300 ms: 21 cycles); afterwards the
  // latch drops for the cycle after the expiry and is set again in the next.
  EXPECT_EQ(steps[1] - steps[0], 20);
  EXPECT_EQ(steps[2] - steps[1], 22);
  EXPECT_EQ(t.Value("target", steps[0] + 1), "50");
}

TEST(EpMotorRoll, FilterWeightIsClampedToZeroAndOne) {
  const struct {
    float alpha;
    const char* filtered;
  } cases[] = {{-1, "3"}, {0, "3"}, {2, "1"}, {1, "1"}, {std::nanf(""), "3"}};
  for (const auto& c : cases) {
    RootPlayer p;
    RollOutParameters(p);
    p.SetParameter("DXEPMotRollOutMachAccFilt", 1);
    p.SetParameter("DREPMotRollOutAccFiltAlpha", c.alpha);
    RollOutRoot root;
    p.SetRoot(root.Make());
    p.script().Set("acc", 0, 1).Set("acc", 1, 3);
    p.Run(3);
    EXPECT_EQ(p.table().Value("filtered", 2), c.filtered) << c.alpha;
  }
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

// Downhill with the pedal released on the plant: the roll-out takes the motor factor (its input
// is the factor of the previous cycle), the choice passes it on, the factor sets the motor current
// between the plant's Imin and Imax.
struct DownhillRoot {
  outC_opEPMotDwnHillRollOut_privDrive_pkEPMot roll_out;
  outC_opChooseEPFactor_privDrive_pkEPMot choose;
  drive_testing::HydroPlant plant;
  float factor = 30;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&roll_out, opEPMotDwnHillRollOut_init_privDrive_pkEPMot,
                   opEPMotDwnHillRollOut_reset_privDrive_pkEPMot);
              Load(&choose, opChooseEPFactor_init_privDrive_pkEPMot, opChooseEPFactor_reset_privDrive_pkEPMot);
              factor = 30;
            },
            [this](RootPlayer& p) {
              const bool released = p.InBool("released");
              opEPMotDwnHillRollOut_privDrive_pkEPMot(plant.machine_speed, released, kcg_false, plant.engine_speed,
                                                      factor, plant.acceleration, 0, 30, kcg_false, 0, kcg_false,
                                                      kcg_false, kcg_false, &roll_out);
              opChooseEPFactor_privDrive_pkEPMot(0, plant.engine_speed, 1500, kcg_false, kcg_false, 1, kcg_true,
                                                 kcg_false, kcg_false, kcg_false, kcg_false, kcg_false,
                                                 roll_out.active, kcg_false, 30, 0, 0, 0, roll_out.factor, 0, 0,
                                                 kcg_false, kcg_false, kcg_false, &choose);
              factor = choose.factor;
              drive_testing::HydroInputs in;
              in.engine_demand_rpm = 1500;
              in.pump_ma = released ? 330 : 450;
              in.motor_ma = plant.motor_imin_ma + factor / 100.0f * (plant.motor_imax_ma - plant.motor_imin_ma);
              plant.slope_kmh_per_s = released ? 1.0f : 0.0f;
              plant.Step(in, GetCycleTimeMs());
              p.Record("eng", plant.engine_speed);
              p.Record("factor", factor);
              p.Record("code", roll_out.code);
            }};
  }
};

TEST(EpMotorRoll, PlantDownhillFreezeAndDecreaseKeepTheEngineFromOverSpeeding) {
  for (const bool enabled : {true, false}) {
    RootPlayer p;
    RollOutParameters(p);
    p.SetParameter("CREPMotNoGasAcc", 100);  // no no-gas roll-out here
    p.SetParameter("CXEnableEPFreezeMode", enabled);
    p.SetParameter("CXEnableEPDecreaseMode", enabled);
    p.SetParameter("CREPMot_EngOverSpdFreeze", 1900);
    p.SetParameter("CREPMotEngOverSpdDecrease", 2100);
    p.SetParameter("CDEPMotRollOutRmpTup", 0);
    p.SetParameter("CDEPMotRollOutRmpTdwn", 0);
    p.SetParameter("CREPMotFacCrvFacY8", 0);
    DownhillRoot root;
    root.plant.overrun_rpm_per_kmh_s = 1500;
    p.SetRoot(root.Make());
    p.script().Set("released", 20, 1);
    p.Run(1500);
    const auto& t = p.table();
    float highest = 0;
    for (int r = 1000; r < 1500; ++r) highest = std::max(highest, Real(t, "eng", r));
    if (enabled) {
      // Frozen, then stepped up until the engine stays below the decrease speed.
      EXPECT_FALSE(t.RowsWhere("code", "3").empty());
      EXPECT_LT(highest, 2150.0f);
      EXPECT_GT(Real(t, "factor", 1499), 30.0f);
    } else {
      EXPECT_GT(highest, 2200.0f);  // without them the slope drives the engine on
      EXPECT_EQ(t.Value("factor", 1499), "30");
    }
  }
}

}  // namespace
}  // namespace drive_test
