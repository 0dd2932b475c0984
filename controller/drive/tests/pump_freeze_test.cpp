// Pump current freeze around the shift-on-the-fly gear shifts, on scripted signals.
#include <gtest/gtest.h>

#include <cmath>

#include "ctl/parameters.h"
#include "drive/pump_freeze.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

struct FreezeRoot {
  outC_opPumpCurFreeze_privDrive_pkPump op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opPumpCurFreeze_init_privDrive_pkPump, opPumpCurFreeze_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              opPumpCurFreeze_privDrive_pkPump(p.InInt("mode"), p.InReal("demand"), p.InReal("v"),
                                               p.InReal("shift"), p.InReal("hp"), p.InReal("acc"), p.InReal("acc"),
                                               p.InBool("push"), kcg_false, p.InBool("against"),
                                               p.InBool("still"), &op);
              p.Record("pump", op.pump_current);
              p.Record("offset", op.shift_offset);
              p.Record("predicted", op.predicted_speed);
              p.Record("pb", op.park_brake_request != 0);
              p.Record("active", op.shift_active != 0);
              p.Record("reached", op.target_reached != 0);
            }};
  }
};

void FreezeParameters(RootPlayer& p, bool shift_on_fly = true) {
  p.SetParameter("CXActDriveShiftOnFly", shift_on_fly ? 1 : 0);
  p.SetParameter("CDPumpRmpBypassOffDelay", 0);
  p.SetParameter("CDPumpRmp21StandstAddTm", 300);
  p.SetParameter("CDPumpRmp21TdownPreGS", 1500);  // the offset per 100 cycles
  p.SetParameter("CDPumpRmp21TupPreGS", 1500);
  p.SetParameter("CDPumpRmp12TdownPreGS", 150);   // the offset per 10 cycles
  p.SetParameter("CDPumpRmp12TupPreGS", 150);
  p.SetParameter("CRPumpRmp12OffsetFactPost", 0.5);
  p.SetParameter("CRPumpRmp21OffsetFactPost", 0.5);
  p.SetParameter("CDPumpRmp12TupdnPostGS", 150);
  p.SetParameter("CDPumpRmp21TupdnPostGS", 150);
  p.SetParameter("CRPumpRmpOffsetMaxUpPost", 2000);
  p.SetParameter("CRPumpRmpOffsetMinDnPre", 2000);  // no pre-step
  p.SetParameter("CRPumpRmpPostGSRefMin", 10);
  p.SetParameter("CRPumpRmp21StandstillCurr", 300);
  p.SetParameter("CRPumpRmp21StandstillVel", 0.5);
  p.SetParameter("CXPumpRmp21StandstillDet", 1);
  p.SetParameter("CRPumpRmp21PBReqGearPres", 100);
  p.SetParameter("CDPumpRmp21TmPBclose", 500);
  p.SetParameter("CDPumpRmp21TdownPBReq", 1500);
  p.SetParameter("DRSwitchMachspdG21Push", 2);
  p.SetParameter("CRPumpRmp21MachAccNewCal", -100);  // no new calibration
  p.SetParameter("CDPumpRmp21NewCalDelay", 100000);
}

TEST(PumpFreeze, WithoutShiftOnTheFlyTheOutputIsTheDemand) {
  RootPlayer p;
  FreezeParameters(p, false);
  FreezeRoot root;
  p.SetRoot(root.Make());
  p.script().Set("demand", 0, 500).Set("shift", 0, 380).Set("v", 0, 5).Set("hp", 0, 200)
      .Set("mode", 5, 1).Set("demand", 8, 530).Set("mode", 15, 0).Set("mode", 20, 4).Set("demand", 25, 410)
      .Set("mode", 30, 0);
  p.Run(40);
  for (int r = 0; r < 40; ++r) {
    ASSERT_EQ(p.table().Value("pump", r), r < 8 ? "500" : r < 25 ? "530" : "410") << r;
    ASSERT_EQ(p.table().Value("active", r), "0") << r;
  }
}

TEST(PumpFreeze, OneToTwoShiftRampsToTheShiftCurrentAndBackAfterwards) {
  RootPlayer p;
  FreezeParameters(p);
  FreezeRoot root;
  p.SetRoot(root.Make());
  p.script().Set("demand", 0, 500).Set("shift", 0, 400).Set("v", 0, 5).Set("hp", 0, 200)
      .Set("mode", 10, 1).Set("mode", 30, 3);
  p.Run(40);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("offset", 9), "0");  // nothing captured since the reset
  EXPECT_EQ(t.Value("offset", 10), "-100");
  // Down by the offset per 150 ms (10 per cycle) to the shift current, held there.
  EXPECT_EQ(t.Column("pump", 9, 13), "500 490 480 470 460 450 440 430 420 410 400 400 400");
  EXPECT_EQ(t.Value("reached", 19), "1");
  // The shift ends: half the way back at once, then the rest with the post ramp, whose range is
  // the jump at the end (100 per 150 ms).
  EXPECT_EQ(t.Column("pump", 29, 8), "400 450 460 470 480 490 500 500");
}

TEST(PumpFreeze, ARangeBelowTenIsAppliedAtOnce) {
  for (const float shift : {495.0f, 491.0f, 490.0f}) {
    RootPlayer p;
    FreezeParameters(p);
    p.SetParameter("CDPumpRmp12TdownPreGS", 1500);
    FreezeRoot root;
    p.SetRoot(root.Make());
    p.script().Set("demand", 0, 500).Set("shift", 0, shift).Set("v", 0, 5).Set("hp", 0, 200).Set("mode", 2, 1);
    p.Run(4);
    const float expected = 500.0f - shift < 10.0f ? shift : 500.0f - (500.0f - shift) / 100.0f;
    EXPECT_FLOAT_EQ(Real(p.table(), "pump", 2), expected) << shift;
  }
}

TEST(PumpFreeze, RemainingTimeIsClampedBetweenZeroAndThePreShiftDownTime) {
  RootPlayer p;
  FreezeParameters(p);
  FreezeRoot root;
  p.SetRoot(root.Make());
  // The acceleration term is 1 km/h per second: the prediction is v + remaining seconds.
  p.script().Set("demand", 0, 500).Set("shift", 0, 500).Set("v", 0, 5).Set("hp", 0, 50)
      .Set("acc", 0, 1.0 / 7.4074).Set("mode", 5, 4);
  p.Run(200);
  const auto& t = p.table();
  EXPECT_FLOAT_EQ(Real(t, "predicted", 4), 6.5f);   // 300 + 1500 ms clamped to 1500
  EXPECT_FLOAT_EQ(Real(t, "predicted", 24), 6.5f);  // 300 ms in: 1500 still
  EXPECT_NEAR(Real(t, "predicted", 45), 5 + 1.185, 1e-4);  // 615 ms in
  EXPECT_FLOAT_EQ(Real(t, "predicted", 199), 5.0f);  // never below 0
}

TEST(PumpFreeze, ParkBrakeRequestedBeforeStandstillEndsWhenTheModeLeavesFour) {
  RootPlayer p;
  FreezeParameters(p);
  FreezeRoot root;
  p.SetRoot(root.Make());
  // Decelerating at 2 km/h per second: 0.8 km/h + 0.5 s * -2 <= 0.5 requests the brake.
  p.script().Set("demand", 0, 500).Set("shift", 0, 450).Set("hp", 0, 150).Set("acc", 0, -2.0 / 7.4074)
      .Set("v", 0, 2).Set("mode", 5, 4).Set("v", 10, 0.8).Set("v", 15, 2).Set("mode", 20, 0);
  p.Run(25);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("pb", 8, 4), "0 0 1 1");
  EXPECT_EQ(t.Value("pb", 19), "1");  // kept while in mode 4 and decelerating
  EXPECT_EQ(t.Value("pb", 20), "0");
}

TEST(PumpFreeze, TwoToOneIntoStandstillPushesToTheStandstillCurrent) {
  RootPlayer p;
  FreezeParameters(p);
  FreezeRoot root;
  p.SetRoot(root.Make());
  // Predicted standstill: the push latch takes the current to the standstill current with the
  // captured down time (1500 ms less the 15 already run in the window).
  p.script().Set("demand", 0, 500).Set("shift", 0, 450).Set("hp", 0, 50).Set("acc", 0, -1.0 / 7.4074)
      .Set("v", 0, 0.3).Set("mode", 5, 4);
  p.Run(12);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("pump", 4), "500");
  EXPECT_EQ(t.Value("offset", 5), "-50");
  const float step = 200.0f * 15.0f / 1485.0f;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Real(t, "pump", 5 + k), 500.0f - (k + 1) * step, 1e-3) << k;
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

// A shift down into standstill on the plant: the pump current demand falls with the released
// pedal, the machine slows; below 3 km/h the gear logic shifts 2->1 (mode 4) for two seconds. The
// root passes the acceleration so that the operator's term is in km/h per second.
struct ShiftPlantRoot {
  outC_opPumpCurFreeze_privDrive_pkPump op;
  drive_testing::HydroPlant plant;
  int mode_since = -1;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opPumpCurFreeze_init_privDrive_pkPump, opPumpCurFreeze_reset_privDrive_pkPump); },
            [this](RootPlayer& p) {
              const bool released = p.InBool("released");
              const int cycle = p.cycle();
              if (mode_since < 0 && released && plant.machine_speed < 3.0f) mode_since = cycle;
              const int mode = mode_since >= 0 && cycle - mode_since < 133 ? 4 : 0;
              const float demand = released ? 330.0f : 500.0f;  // creeping at about 1.4 km/h
              const float acc = plant.acceleration / 7.4074f;
              opPumpCurFreeze_privDrive_pkPump(mode, demand, plant.machine_speed, 420.0f, plant.high_pressure, acc,
                                               acc, kcg_false, kcg_false, kcg_false, plant.machine_speed < 0.2f, &op);
              drive_testing::HydroInputs in;
              in.engine_demand_rpm = 1500;
              in.pump_ma = op.pump_current;
              in.motor_ma = 630;
              plant.Step(in, GetCycleTimeMs());
              p.Record("mode", mode);
              p.Record("v", plant.machine_speed);
              p.Record("pump", op.pump_current);
              p.Record("pb", op.park_brake_request != 0);
              p.Record("push", op.push_latch != 0);
            }};
  }
};

TEST(PumpFreeze, PlantTwoToOneIntoStandstillPushesAndRequestsTheParkBrake) {
  RootPlayer p;
  FreezeParameters(p);
  p.SetParameter("CRPumpRmp21StandstillVel", 1.0);
  p.SetParameter("CRPumpRmp21PBReqGearPres", 0);
  ShiftPlantRoot root;
  root.plant.load_bar = 30;
  p.SetRoot(root.Make());
  p.script().Set("released", 400, 1);
  p.Run(700);
  const auto& t = p.table();
  const auto shift = t.RowsWhere("mode", "4");
  ASSERT_FALSE(shift.empty());
  SCOPED_TRACE(t.Print(shift.front() - 2, 12));
  // The prediction reaches standstill during the shift: the push latch takes the current toward
  // the standstill current, and the park brake is requested until the mode leaves 4.
  const auto push = t.RowsWhere("push", "1");
  ASSERT_FALSE(push.empty());
  EXPECT_GE(push.front(), shift.front());
  EXPECT_LT(Real(t, "pump", shift.back()), Real(t, "pump", push.front()));
  const auto brake = t.RowsWhere("pb", "1");
  ASSERT_FALSE(brake.empty());
  EXPECT_GE(brake.front(), shift.front());
  EXPECT_LE(brake.back(), shift.back());
  EXPECT_EQ(t.Value("pb", shift.back() + 1), "0");
}

}  // namespace
}  // namespace drive_test
