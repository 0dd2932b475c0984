// The machine's main root through the root player: the frame's parameter copy, then one root
// cycle, on the host run-time with the machine's inputs in the raw image.
#include "main_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>

#include "all_receivers.h"
#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "ctl_rt/cell_access.h"
#include "engine_peer.h"
#include "observables.h"
#include "platform/common_lib.h"
#include "raw_io.h"
#include "root_machine_parameters.h"
#include "root_player.h"
#include "service_tool.h"
#include "we_geometry.h"
#include "we_plant.h"

namespace {

using machine_testing::RootPlayer;
using sa_testing::Kind;

outC_QTXIntegration_Toplevel& Ctx() { return Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel; }

void PutReal(size_t offset, float v) { ctl_rt::StoreReal(lzs_io_buffer + offset, v); }
float GetReal(size_t offset) { return ctl_rt::LoadReal(lzs_io_buffer + offset); }

constexpr float kRad = 3.14159265f / 180.0f;

// The cell a parameter of the image comes from.
int ParameterCell(const char* name) {
  for (int i = 0; i < ctl::kParameterCount; ++i)
    if (std::strcmp(ctl::Parameters()[i].name, name) == 0) return ctl::Parameters()[i].cell;
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

// The raw image from the script, then the root.
RootPlayer::Root MachineRoot() {
  return {[] {
            j1939_testing::ForgetLibraryState();
            QTXlink_SCADE0_reset_QTXIntegration_Toplevel();
          },
          [](RootPlayer& p) {
            // The crossed sensor pairs at the script's angles (degrees): lift 0 ... 100 % spans
            // 0 ... 1.5 rad, bucket 0 ... 2 rad.
            we_testing::SensorPair lift, bucket;
            lift.low = bucket.low = 4000.0f;
            lift.high = bucket.high = 20000.0f;
            float signal[2];
            lift.Read(p.InReal("gamma") * kRad / 1.5f * 100.0f, signal);
            PutReal(ctl_root::kRawLiftSensors, signal[0]);
            PutReal(ctl_root::kRawLiftSensors + 4, signal[1]);
            bucket.Read(p.InReal("omega") * kRad / 2.0f * 100.0f, signal);
            PutReal(ctl_root::kRawBucketSensors, signal[0]);
            PutReal(ctl_root::kRawBucketSensors + 4, signal[1]);
            for (int i = 0; i < 2; ++i)
              ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawAngleSensorFaults + i, p.InBool("liftfault") ? 1 : 0);
            PutReal(ctl_root::kRawLiftJoystick, p.InReal("lift"));
            PutReal(ctl_root::kRawEngineSpeed, p.InReal("rpm"));
            PutReal(ctl_root::kRawTravelSpeed, p.InReal("speed"));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawWeKeys + ctl_root::kWeKeyRideControl, p.InBool("ridekey"));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawBuzzerAcknowledge, p.InBool("ack"));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawBucketAdjustRequest, p.InBool("bucketadj") ? 1 : 0);
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawServiceBrakeOption, p.InBool("brakeopt"));
            PutReal(ctl_root::kRawBrakeRequest, p.InReal("brake"));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawPersonDetected, p.InBool("person"));
            PutReal(ctl_root::kRawAuxAxes, p.InReal("aux1"));
            ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawAuxAxisStates, static_cast<uint32_t>(p.InInt("aux1state")));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawEhEnable, p.InBool("eh") ? 1 : 0);
            ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawDisplayKey, static_cast<uint32_t>(p.InInt("key")));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawGreaseLevel, p.InBool("greaselevel") ? 1 : 0);
            PutReal(ctl_root::kRawDrivePressure, p.InReal("pressure"));
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake, p.InBool("closed") ? 1 : 0);
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake + 1, p.InBool("arm") ? 1 : 0);
            ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake + 2, p.InBool("release") ? 1 : 0);
            ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawTravelDirection, static_cast<uint32_t>(p.InInt("dir")));
            QTXlink_SCADE0_QTXIntegration_Toplevel();
            p.Record("liftup", GetReal(ctl_root::kRawLiftUpCurrent));
            p.Record("vel", Ctx().eh_out.lift_cyl_vel);
            p.Record("pump", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawGreasePump) != 0);
            p.Record("hold", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawParkBrakeHold) != 0);
            p.Record("backlock", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawBackwardLock) != 0);
            p.Record("backlight", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawBackwardLock + 1) != 0);
            p.Record("brakeon", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawBrakeValves) != 0);
            p.Record("buzzer", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawBuzzer) != 0);
            p.Record("ride", ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawRideControl) != 0);
            p.Record("adjvalid", Ctx().we.angle_sensors.adjust_angles_valid != 0);
          }};
}

class MainRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_test::MachineParameters(p);
    p.SetParameter("CDCurrentSensErrorDelay", 60);
    p.SetRoot(MachineRoot());
    p.OnPowerUp([this](ctl_host::HostRuntime& rt) { rt.Can().AddPeer(1, &tool); });
  }
  RootPlayer p;
  sa_testing::ServiceTool tool;
};

TEST_F(MainRoot, WithoutItsEnableOpEHKeepsItsContextAndTheRootPassesItsDefaults) {
  // The arm moves with the equipment enabled: opEH runs and the root passes its outputs on.
  outC_opEH loaded;
  std::memcpy(&loaded, &Ctx().we.eh, sizeof loaded);
  p.script().Set("eh", 0, 1).Set("rpm", 0, 1500).Set("lift", 0, 60);
  for (int i = 0; i < 60; ++i) p.script().Set("gamma", i, 10.0f + 0.5f * static_cast<float>(i));
  p.Run(60);
  EXPECT_NE(std::memcmp(&loaded, &Ctx().we.eh, sizeof loaded), 0);
  EXPECT_EQ(Ctx().eh_out.lift_cyl_vel, Ctx().we.eh.LiftCylVel);
  EXPECT_EQ(Ctx().eh_out.lift_up, Ctx().we.eh.LiftUpCurr);
  EXPECT_EQ(Ctx().eh_out.epd_mode_bucket_up, Ctx().we.eh.EPDModeBuckUp);

  // Disabled: the context stands still while the arm keeps moving, and the outputs are the defaults.
  outC_opEH frozen;
  std::memcpy(&frozen, &Ctx().we.eh, sizeof frozen);
  p.script().Set("eh", 60, 0);
  for (int i = 60; i < 80; ++i) p.script().Set("gamma", i, 10.0f + 0.5f * static_cast<float>(i));
  p.Run(20);
  EXPECT_EQ(std::memcmp(&frozen, &Ctx().we.eh, sizeof frozen), 0);
  const RootEhOutputs d = ctl_root::EhDefaults(0, 0, 0);
  EXPECT_EQ(std::memcmp(&d, &Ctx().eh_out, sizeof d), 0);
  EXPECT_EQ(p.table().Value("liftup", 79), "0");
  EXPECT_EQ(p.table().Value("vel", 79), "0");
}

// The crossed sensor pairs through the angle-sensor evaluation give the kinematics and opEH their
// angles and states.
TEST_F(MainRoot, AngleSensorsGiveTheKinematicsTheirAnglesAndStates) {
  p.script().Set("eh", 0, 1).Set("rpm", 0, 1000).Set("gamma", 0, 30).Set("omega", 0, 40);
  p.Run(30);
  EXPECT_NEAR(Ctx().in.lift_angle, 30.0f, 0.05f);
  EXPECT_NEAR(Ctx().in.tilt_angle, 40.0f, 0.05f);
  EXPECT_EQ(Ctx().in.lift_sensor_state, 0);
  EXPECT_EQ(Ctx().in.bucket_sensor_state, 0);
  outC_opWE_Geo direct{};
  opWE_Geo_init(&direct);
  opWE_Geo_reset(&direct);
  opWE_Geo(Ctx().in.lift_angle, Ctx().in.tilt_angle, kcg_false, 0, 0, 0, 0, 0, 0, 0, &direct);
  EXPECT_EQ(Ctx().we.geo.LHZ, direct.LHZ);
}

// A bucket-sensor adjustment run on the Z-bar machine: the lift arm held in the adjustment window,
// the request switch, the display key 7000, the bucket swept through both tilt ends, then the arm
// taken out of the window to end the run. Its one-cycle pair of lift-arm angles teaches the
// kinematics' reference angles (correction values 2021, 2022) at standstill; with the machine
// moving by the end of the run they stay as they were.
TEST(MainRootOmegaAdjustment, TheEndOfABucketSensorRunTeachesTheReferenceAnglesAtStandstill) {
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving);
    RootPlayer p;
    root_test::MachineParameters(p);
    for (const auto& [name, value] : we_testing::LoadGeometryValues(WE_GEOMETRY, "zbar")) p.SetParameter(name, value);
    p.SetParameter("CRWEGeo_gamma_adj", 0.75);  // rad: lift 50 %
    p.SetParameter("CRWEGeo_gamma_adj_delta_opt", 0.05);
    p.SetParameter("CRWEGeo_gamma_adj_delta_max", 0.1);
    p.SetParameter("CDCurrentSensErrorDelay", 60);
    ctl_host::MachineData data;
    data.AddTrigonometry();
    data.Install(p.rt());
    p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1, -7.0f);
    p.rt().Memory().WriteReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2, -7.0f);
    p.SetRoot(MachineRoot());
    const float in_window = 0.75f / kRad, out_of_window = 0.9f / kRad;  // degrees
    p.script().Set("rpm", 0, 1000).Set("gamma", 0, in_window).Set("omega", 0, 57.3f).Set("bucketadj", 2, 1)
        .Set("key", 4, 7000).Set("key", 5, 0).Set("omega", 10, 108.9f).Set("omega", 14, 5.7f)
        .Set("omega", 18, 57.3f).Set("gamma", 40, out_of_window);
    if (moving) p.script().Set("speed", 20, 3);
    p.Run(44);
    const auto ends = p.table().RowsWhere("adjvalid", "1");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], 40);
    const float stored_1 = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_1);
    const float stored_2 = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, GEO_OMEGA_ADJUST_CELL_2);
    if (moving) {
      EXPECT_EQ(stored_1, -7.0f);
      EXPECT_EQ(stored_2, -7.0f);
      continue;
    }
    // The references of the lift-arm angle the run recorded its extremes at (the window's 0.75 rad).
    outC_AdjustOmega12_geoF_Z direct;
    AdjustOmega12_init_geoF_Z(&direct);
    AdjustOmega12_reset_geoF_Z(&direct);
    AdjustOmega12_geoF_Z(kcg_false, 0.75f, 0.75f, &direct);
    ASSERT_TRUE(std::isfinite(direct.omega_2021) && std::isfinite(direct.omega_2022));
    EXPECT_NEAR(stored_1, direct.omega_2021, 1e-4);
    EXPECT_NEAR(stored_2, direct.omega_2022, 1e-4);
    EXPECT_EQ(stored_1, Ctx().we.geo.z_adjust.omega_2021);
    EXPECT_EQ(stored_2, Ctx().we.geo.z_adjust.omega_2022);
  }
}

// On the telescopic boom the load torque's allowed values take the kinematics' fork angle (its
// bucket angle), which differs from the attachment angle the sensors measure.
TEST(MainRootLoadTorque, TheAllowedLoadTakesTheKinematicsForkAngle) {
  RootPlayer p;
  root_test::MachineParameters(p);
  for (const auto& [name, value] : we_testing::LoadGeometryValues(WE_GEOMETRY, "tele")) p.SetParameter(name, value);
  p.SetParameter("CXTeleEnable", 1);
  p.SetParameter("CDWEGeo_KinematicsType", 3);
  const std::pair<const char*, double> allowed[] = {
      {"CRWEGeo_K42", 1e5},  {"CRWEGeo_K43", 10},  {"CRWEGeo_K44", 1000}, {"CRWEGeo_K45", 0.1}, {"CRWEGeo_K46", 100},
      {"CRWEGeo_K47", 5},    {"CRWEGeo_K48", 1000}, {"CRWEGeo_K49", 200}, {"CRWEGeo_K50", 0.05}, {"CRWEGeo_K51", 2000},
      {"CRWEGeo_K52", 1500}, {"CRWEGeo_K53", 0.3}, {"CRWEGeo_K54", 2},   {"CRWEGeo_K55", 300}, {"CRWEGeo_K56", 2000},
      {"CRWEGeo_K57", -0.2}, {"CRWETeleLLMCSafetyFactor", 1.25}, {"CRWEGeo_SW_Fork_parallel", 0.2}};
  for (const auto& [name, value] : allowed) p.SetParameter(name, value);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  p.SetRoot(MachineRoot());
  p.script().Set("rpm", 0, 1000).Set("gamma", 0, 20).Set("omega", 0, 80);
  p.Run(20);
  const outC_QTXIntegration_Toplevel& c = Ctx();
  ASSERT_EQ(c.in.lift_sensor_state, 0);
  ASSERT_GT(std::fabs(c.we.geo.SW - c.in.tilt_angle), 5.0f);
  // The allowed values at the kinematics' fork angle, and at the measured angle for contrast.
  const auto allowed_load = [&c](kcg_real fork_deg) {
    outC_LoadTorqueAllowed_geoTele a;
    LoadTorqueAllowed_init_geoTele(&a);
    LoadTorqueAllowed_reset_geoTele(&a);
    LoadTorqueAllowed_geoTele(c.in.lift_angle * kRad, c.in.tele_length, fork_deg * kRad, c.we.load_torque.torque, &a);
    return a.allowed_load;
  };
  EXPECT_NEAR(c.we.load_torque.allowed.allowed_load, allowed_load(c.we.geo.SW),
              1e-4f * std::fabs(c.we.load_torque.allowed.allowed_load));
  EXPECT_GT(std::fabs(allowed_load(c.in.tilt_angle) - c.we.load_torque.allowed.allowed_load),
            0.01f * std::fabs(c.we.load_torque.allowed.allowed_load));
}

// The ride-control key selects ride control; in the speed-dependent mode the valve opens once the
// machine has travelled faster than the switch-on speed for 50 ms and closes below the switch-off
// speed.
TEST_F(MainRoot, RideControlKeyAndTravelSpeedOpenTheRideControlValve) {
  p.SetParameter("CXWERideControlEnable", 1);
  p.SetParameter("CRWERideCtrlSpdForwOn", 8);
  p.SetParameter("CRWERideCtrlSpdForwOff", 6);
  p.SetParameter("CRWERideCtrlSpdBackwOn", 8);
  p.SetParameter("CRWERideCtrlSpdBackwOff", 6);
  p.script().Set("ridekey", 5, 1).Set("ridekey", 8, 0).Set("speed", 20, 10).Set("speed", 60, 3);
  p.Run(80);
  EXPECT_TRUE(Ctx().we.common.ride_selection);
  EXPECT_EQ(p.table().Value("ride", 19), "0");
  EXPECT_EQ(p.table().Value("ride", 22), "0");  // not yet 50 ms above the switch-on speed
  EXPECT_EQ(p.table().Value("ride", 30), "1");
  EXPECT_EQ(p.table().Value("ride", 59), "1");
  EXPECT_EQ(p.table().Value("ride", 79), "0");  // below the switch-off speed
  EXPECT_TRUE(Ctx().we.common.ride_mode[0]);
}

// The first auxiliary axis drives the telescope on a telescopic machine and circuit 3 on the others;
// a faulty axis drives nothing. What the operators put out leaves through the raw image.
TEST(MainRootAxes, FirstAuxiliaryAxisDrivesTheTelescopeOrCircuitThree) {
  for (bool tele : {true, false}) {
    SCOPED_TRACE(tele);
    RootPlayer q;
    q.SetParameter("CXTeleEnable", tele ? 1 : 0);
    q.SetParameter("CDWEGeo_KinematicsType", tele ? 3 : 1);
    q.SetRoot(MachineRoot());
    q.script().Set("rpm", 0, 1500).Set("aux1", 0, 80).Set("aux1state", 60, 101);
    q.Run(60);
    const outC_AddEquipMap_pkSIWEFunctions& m = Ctx().we.aux_map;
    EXPECT_EQ(tele ? m.tele_request : m.cc3_request, 80.0f);
    EXPECT_EQ(tele ? m.cc3_request : m.tele_request, 0.0f);
    EXPECT_EQ(GetReal(ctl_root::kRawTeleCurrents), Ctx().we.tele.curr_up);
    EXPECT_EQ(GetReal(ctl_root::kRawCircuitCurrents), Ctx().we.circuits.cc3_curr_a);
    EXPECT_EQ(GetReal(ctl_root::kRawCircuitCurrents + 4), Ctx().we.circuits.cc3_curr_b);
    q.Run(10);
    EXPECT_EQ(Ctx().we.main_axes.value[2], 0.0f);
    EXPECT_EQ(tele ? Ctx().we.aux_map.tele_request : Ctx().we.aux_map.cc3_request, 0.0f);
  }
}

// The current safety checks, with room for 1000 on each side.
void SetCurrentSafety(RootPlayer& p) {
  p.SetParameter("CXSWEEHCheckEnable", 1);
  for (const char* name : {"CREHLiftUpCurrMax", "CREHLiftDnCurrMax", "CREHBuckUpCurrMax", "CREHBuckDnCurrMax"})
    p.SetParameter(name, 1000);
}

// A test current opEH puts out still passes the current safety: a lift-arm sensor fault withdraws
// the permission and the side not requested falls to the reduced limit.

TEST_F(MainRoot, TestCurrentsPassTheCurrentSafetyAndASensorFaultWithdrawsThePermission) {
  SetCurrentSafety(p);
  p.SetParameter("MXEHTestCurr", 1);
  p.SetParameter("MREHLiftUpTestCurr", 900);
  p.script().Set("eh", 0, 1).Set("rpm", 0, 1000).Set("gamma", 0, 30);
  p.Run(20);
  ASSERT_EQ(Ctx().we.eh.LiftUpCurr, 900.0f);
  EXPECT_EQ(p.table().Value("liftup", 19), "900");

  // Both lift-arm sensors fail: once the evaluation confirms the fault, the permission is gone, and
  // 100 ms later the ramp of 1000 ms takes the current down to the reduced limit.
  p.script().Set("liftfault", 20, 1);
  int cycles = 0;
  for (; cycles < 100 && Ctx().we.angle_sensors.lift_status != 101; ++cycles) p.Run(1);
  ASSERT_EQ(Ctx().we.angle_sensors.lift_status, 101);
  EXPECT_FALSE(Ctx().safety.lift_safety.permission_1);
  p.Run(100);
  EXPECT_EQ(Ctx().we.eh.LiftUpCurr, 900.0f);
  EXPECT_EQ(GetReal(ctl_root::kRawLiftUpCurrent), 300.0f);

  // Sound again: the permission and the test current return with the sound status.
  p.script().Set("liftfault", 20 + cycles + 100, 0);
  for (int i = 0; i < 100 && Ctx().we.angle_sensors.lift_status != 0; ++i) p.Run(1);
  ASSERT_EQ(Ctx().we.angle_sensors.lift_status, 0);
  EXPECT_TRUE(Ctx().safety.lift_safety.permission_1);
  EXPECT_EQ(GetReal(ctl_root::kRawLiftUpCurrent), 900.0f);
}

// The service tool's bit starts the valve adjustment on a warm machine; its ramp takes the first
// side's place and leaves through the safety layers; a joystick request of 10 % ends it.
TEST_F(MainRoot, ValveAdjustmentRampsTheFirstSideThroughTheSafetyLayersUntilTheJoystickMoves) {
  SetCurrentSafety(p);
  p.SetParameter("CRSWEEHValveAdjCurrStart", 300);
  p.SetParameter("CRSWEEHValveAdjCurrEnd", 900);
  p.SetParameter("CRSWEEHValveAdjCurrStep", 100);
  p.SetParameter("CRSWEEHValveAdjPosDiff", 0.5f);
  PutReal(ctl_root::kRawTemperatures + 4, 45.0f);
  ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, ctl_root::kValveAdjustRequestCell), 1);
  p.script().Set("eh", 0, 1).Set("rpm", 0, 1000).Set("gamma", 0, 30);
  p.Run(150);  // settled after 1 s, then 100 a second
  ASSERT_TRUE(Ctx().valve_adjustment.adjust.active);
  EXPECT_EQ(Ctx().valve_adjustment.adjust.running_step, 1);
  const float ramp = Ctx().valve_adjustment.adjust.currents[0];
  EXPECT_GT(ramp, 300.0f);
  EXPECT_LT(ramp, 900.0f);
  EXPECT_EQ(Ctx().eh_out.lift_up, ramp);
  EXPECT_EQ(GetReal(ctl_root::kRawLiftUpCurrent), ramp);

  p.script().Set("lift", 150, 10);
  p.Run(2);
  EXPECT_FALSE(Ctx().valve_adjustment.adjust.active);
  EXPECT_EQ(Ctx().eh_out.lift_up, Ctx().we.eh.LiftUpCurr);
}

// The engine's groups reach the handlers through the dispatch of the same cycle; a silent engine
// times them out.
TEST_F(MainRoot, EngineGroupsThroughTheDispatchAndTheirTimeOuts) {
  for (const char* check : {"CXTimeoutCheckFuelEcon", "CXTimeoutCheckTBShutdwn"}) p.SetParameter(check, 1);
  p.SetParameter("CDDelayTimeoutFuelEcon", 300);
  p.SetParameter("CDDelayTimeoutTBShutdown", 1500);
  machine_testing::EngineMessagePeer engine;
  engine.Silence(3'000'000, 10'000'000);
  engine.Start(p.rt().Can(), 1, 0, 10'000'000);
  p.Run(100);  // 1.5 s
  EXPECT_FLOAT_EQ(Ctx().machine.engine_fuel.fuel_rate, 20.0f);  // 400 x 0.05 L/h
  EXPECT_FALSE(Ctx().machine.engine_fuel.timeout);
  EXPECT_FALSE(Ctx().machine.engine_shutdown.timeout);
  p.Run(400);  // 7.5 s: silent for 4.5 s
  EXPECT_TRUE(Ctx().machine.engine_fuel.timeout);
  EXPECT_TRUE(Ctx().machine.engine_shutdown.timeout);
}

// The NAP display gets its three frames from the controller (priority 6, PDU format 0xFF,
// specifics 0x12 to 0x14, source 0x21) on the engine line.
TEST_F(MainRoot, CabDisplayFramesOnTheEngineLine) {
  p.SetParameter("CDDisplayType", 5);
  p.script().Set("rpm", 0, 1200);
  p.Run(100);
  std::set<uint32_t> ids;
  for (const ctl_host::CanFrame& f : p.rt().Can().SentOn(1)) ids.insert(f.id & 0x1FFFFFFFu);
  EXPECT_TRUE(ids.count(0x18FF1221u));
  EXPECT_TRUE(ids.count(0x18FF1321u));
  EXPECT_TRUE(ids.count(0x18FF1421u));
  EXPECT_TRUE(Ctx().display.can.enable);
}

// With the anti-theft function off the key counts as accepted and the permit passes through.
TEST_F(MainRoot, ImmobiliserOffPassesThePermit) {
  ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawImmobiliser, 1);
  p.Run(3);
  EXPECT_FALSE(Ctx().immobiliser.lock.on);
  EXPECT_EQ(ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawImmobiliserState), 1);
  EXPECT_EQ(ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawImmobiliserState + 1), 1);
  ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawImmobiliser, 0);
  p.Run(1);
  EXPECT_EQ(ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawImmobiliserState), 0);
}

// The fan reversal interval the driver set stays set after a power cycle.
TEST_F(MainRoot, FanReversalIntervalSurvivesAPowerCycle) {
  p.SetParameter("CXFanReverse", 1);
  p.script().Set("rpm", 0, 1200).Set("key", 10, 26101).Set("key", 14, 0).Set("key", 30, 26101).Set("key", 34, 0);
  p.Run(10);
  const kcg_int before = Ctx().climate.fan.interval;
  p.Run(40);
  const kcg_int set = Ctx().climate.fan.interval;
  EXPECT_NE(set, before);
  EXPECT_EQ(ctl_root::Stored(Ctx(), ctl_root::kSlotFanInterval), set);
  p.PowerCycle();
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, 1981)), set);
  p.Run(2);
  EXPECT_EQ(Ctx().climate.fan.interval, set);
}

TEST_F(MainRoot, DefaultsPassTheEndPositionDampingModesOn) {
  const RootEhOutputs d = ctl_root::EhDefaults(1, 2, 3);
  EXPECT_EQ(d.lift_up + d.lift_down + d.bucket_up + d.bucket_down + d.tank_preload, 0.0f);
  EXPECT_FALSE(d.ride_control);
  EXPECT_EQ(d.lift_valve_pct + d.bucket_valve_pct + d.lift_cyl_vel + d.bucket_cyl_vel, 0.0f);
  EXPECT_EQ(d.epd_mode_lift_up, 1);
  EXPECT_EQ(d.epd_mode_bucket_up, 2);
  EXPECT_EQ(d.epd_mode_bucket_down, 3);
}

TEST_F(MainRoot, ReadsTheOtherTasksCellsAndTheSafetyKeysFromTheRawImage) {
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 112), 4711);
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 143), 2500);
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 272), 3);
  safety_lib_init();
  ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawSafetyKeys, safety_lib_tv_tab[2].key);
  ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawSafetyKeys + 4, 0x12345678u);  // no such key
  SafetyCheck_TVouter2safelib(0xBEEF, 2);
  p.Run(1);
  EXPECT_EQ(Ctx().cells.boot_identification, 4711);
  EXPECT_EQ(Ctx().cells.latched_payload, 2500);
  EXPECT_EQ(Ctx().cells.weighing_status, 3);
  EXPECT_EQ(Ctx().safety_answer[0], 0xBEEF);
  EXPECT_EQ(Ctx().safety_answer[1], 0);
}

TEST_F(MainRoot, ChecksTheStoredRecordsOnceInTheFirstCycle) {
  EXPECT_TRUE(Ctx().init);
  p.Run(1);
  EXPECT_FALSE(Ctx().init);
  const kcg_int first = Ctx().records_checked;
  p.Run(3);
  EXPECT_EQ(Ctx().records_checked, first);
}

TEST_F(MainRoot, EachServiceRequestIsHandledInOneCycleAndTheOperatingTimeSurvivesAPowerCycle) {
  p.Run(2);
  p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kWrite, 50028, {0x10, 0x27, 0x00}));  // 10,000 h
  p.Run(1);
  ASSERT_EQ(tool.answers.size(), 1u);
  EXPECT_EQ(Ctx().stored_operating_time_s, 0);
  p.Run(5);
  EXPECT_EQ(tool.answers.size(), 1u);  // no second answer to the same request
  EXPECT_EQ(Ctx().stored_operating_time_s, 36000000);

  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(Ctx().stored_operating_time_s, 36000000);
  p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kRead, 50000));
  p.Run(1);
  EXPECT_EQ(tool.answers.size(), 2u);
}

// The fan adjustment (50031) reaches the fan's current at full speed while the engine runs, and
// is refused with the fan standing (the answer's fields 0xFF, nothing written).
TEST_F(MainRoot, TheFanAdjustmentIsWrittenWhileTheEngineRunsAndRefusedWithTheFanStanding) {
  struct Case {
    float rpm;
    bool accepted;
  };
  for (const Case& k : {Case{1200.0f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(k.rpm);
    p.PowerCycle();
    p.SetParameter("CRFCFanCurrMin", 400.0f);
    p.script().Set("rpm", 0, k.rpm);
    p.Run(3);
    tool.answers.clear();
    // Command 1, value 900 mA: byte 3 = value's low nibble << 4 | command, byte 4 = value >> 4.
    p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kWrite, 50031, {0x41, 0x38, 0xFF, 0xFF, 0xFF}));
    p.Run(3);
    ASSERT_EQ(tool.answers.size(), 1u);
    const ctl_host::CanFrame& a = tool.answers[0];
    EXPECT_EQ(a.message.data[0], 0xC0);
    EXPECT_EQ(a.message.data[3], k.accepted ? 0x41 : 0xFF);
    EXPECT_EQ(a.message.data[4], k.accepted ? 0x38 : 0xFF);
    EXPECT_EQ(Ctx().sa.poke.fan_command[0], k.accepted ? 1 : -1);
    EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, ParameterCell("CRFCFanCurrMin")),
              k.accepted ? 900.0f : 400.0f);
  }
}

// The machine data and the greasing take the root's one engine-running signal: it holds for
// CDSIMEngRunDelay after the engine stops, and the operating time counts that hold as well.
TEST_F(MainRoot, TheOperatingTimeCountsTheEngineRunningSignalWithItsHold) {
  p.SetParameter("CDSIMEngRunDelay", 300);
  p.PowerCycle();
  p.script().Set("rpm", 0, 1200).Set("rpm", 100, 0);
  p.Run(140);
  const kcg_tag_tOpTimePair_privMachineData& engine = Ctx().machine_data.data.pairs[0];
  const double counted_ms = engine.s * 1000.0 + engine.ms;
  EXPECT_NEAR(counted_ms, 100 * 15 + 300, 15.0);
  EXPECT_FALSE(Ctx().engine_running.out);
}

// The operating-time pairs live in the root's retained cells: the engine's seconds count while it
// runs and go on after a power cycle; a cycle that changes nothing writes nothing.
TEST_F(MainRoot, OperatingTimesCountThroughAPowerCycle) {
  p.script().Set("rpm", 0, 1200);
  p.Run(400);  // 6 s
  const kcg_int before = Ctx().persisted_int[0];
  EXPECT_GE(before, 5);
  EXPECT_LE(before, 6);
  const float remainder = Ctx().persisted_real[0];
  p.PowerCycle();
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, ctl_root::kOpTimeFirstSecondsCell)), before);
  EXPECT_EQ(ctl_rt::LoadReal(ctl_rt::CellAt(lzs_D_mem, 2, ctl_root::kOpTimeFirstMsCell)), remainder);
  p.Run(400);
  EXPECT_GE(Ctx().persisted_int[0], before + 5);
  EXPECT_LE(Ctx().persisted_int[0], before + 7);

  // The engine stands: the running pair stays as it is, stored and in the cells.
  p.script().Set("rpm", p.cycle(), 0);
  p.Run(5);
  const kcg_int standing = Ctx().persisted_int[0];
  p.Run(100);
  EXPECT_EQ(Ctx().persisted_int[0], standing);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, ctl_root::kOpTimeFirstSecondsCell)), standing);
}

// The display's trip key clears the trip pair and nothing else.
TEST_F(MainRoot, TheDisplaysTripKeyClearsOnlyTheTripPair) {
  p.script().Set("rpm", 0, 1200).Set("key", 200, OPTIME_TRIP_RESET_KEY).Set("key", 202, 0);
  p.Run(200);  // 3 s
  EXPECT_GE(Ctx().persisted_int[5], 2);
  const kcg_int engine = Ctx().persisted_int[0];
  EXPECT_EQ(Ctx().persisted_int[5], engine);
  p.Run(3);
  EXPECT_EQ(Ctx().persisted_int[5], 0);
  EXPECT_EQ(Ctx().machine_data.data.trip_seconds, 0);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, ctl_root::kOpTimeFirstSecondsCell + 5)), 0);
  EXPECT_GE(Ctx().persisted_int[0], engine);
}

// The greasing's pause goes on where it stood after a power cycle: its counters come from the
// cells its records name, and the pump output reaches the raw image.
TEST_F(MainRoot, GreasingPauseContinuesAfterAPowerCycle) {
  p.SetParameter("CXCentralGrease", 1);
  p.SetParameter("CDCentrGrTimeMode2", 20);
  p.SetParameter("CDCentrGrPulsesPerCycle", 10);
  p.SetParameter("CDCentrGrLevelOKDelay", 2000);
  p.SetParameter("CDCentrGrDelay4TactErr", 30);
  p.script().Set("rpm", 0, 1200).Set("greaselevel", 0, 1).Set("key", 10, 5902).Set("key", 12, 0);
  p.Run(200);  // the level is confirmed after 2 s, then the pause runs
  ASSERT_EQ(Ctx().greasing.grease.mode, 2);
  const kcg_int full = Ctx().greasing.grease.countdown;
  ASSERT_GT(full, 10);
  p.Run(400);  // 6 s of the pause
  const kcg_int left = Ctx().greasing.grease.countdown;
  EXPECT_LT(left, full);
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(Ctx().greasing.grease.mode, 2);
  EXPECT_LE(Ctx().greasing.grease.countdown, left);
  EXPECT_GE(Ctx().greasing.grease.countdown, left - 1);
  EXPECT_TRUE(p.table().RowsWhere("pump", "1").empty());
  p.Run(67 * (left + 3));  // the rest of the pause: the pump starts
  EXPECT_FALSE(p.table().RowsWhere("pump", "1").empty());
}

// The continuous-test switch lets the greasing pause run down while the machine stands; without it
// the pause waits for the machine to run.
TEST(MainRootGreasing, TheContinuousTestSwitchRunsTheGreasingPauseDownAtStandstill) {
  for (bool test : {false, true}) {
    SCOPED_TRACE(test);
    RootPlayer q;
    root_test::MachineParameters(q);
    q.SetParameter("CXCentralGrease", 1);
    q.SetParameter("CDCentrGrTimeMode2", 20);
    q.SetParameter("CDCentrGrLevelOKDelay", 2000);
    q.SetParameter("CXContTestEnable", test ? 1 : 0);
    q.SetRoot(MachineRoot());
    q.script().Set("rpm", 0, 0).Set("greaselevel", 0, 1).Set("key", 10, 5902).Set("key", 12, 0);
    q.Run(200);
    ASSERT_EQ(Ctx().greasing.grease.mode, 2);
    const kcg_int before = Ctx().greasing.grease.countdown;
    q.Run(200);  // 3 s
    if (test) {
      EXPECT_GE(before - Ctx().greasing.grease.countdown, 2);
      EXPECT_LE(before - Ctx().greasing.grease.countdown, 3);
    } else {
      EXPECT_EQ(Ctx().greasing.grease.countdown, before);
    }
  }
}

// A passed holding check of the park brake renews the forward stamp and counts; both are in the
// root's retained cells after a power cycle.
// The service brake valves run only with the brake option: without it a request leaves them off and
// their record untouched; with it they switch on above 20 % and stay on down to 10 %.
TEST_F(MainRoot, ServiceBrakeValvesRunOnlyWithTheirOption) {
  p.script().Set("brake", 0, 30).Set("brakeopt", 10, 1).Set("brake", 20, 15).Set("brake", 30, 5);
  p.Run(10);
  EXPECT_EQ(p.table().Value("brakeon", 9), "0");
  outC_opSBrkVlv_pkSBrkVlv fresh;
  std::memset(static_cast<void*>(&fresh), 0, sizeof fresh);  // as the root's reset starts it
  opSBrkVlv_init_pkSBrkVlv(&fresh);
  opSBrkVlv_reset_pkSBrkVlv(&fresh);
  EXPECT_EQ(std::memcmp(&fresh, &Ctx().safety.brake_valves, sizeof fresh), 0);  // never called
  p.Run(30);
  EXPECT_EQ(p.table().Value("brakeon", 10), "1");
  EXPECT_EQ(p.table().Value("brakeon", 29), "1");
  EXPECT_EQ(p.table().Value("brakeon", 39), "0");
}

// A person behind the machine locks backward travel once seen for the delay; a shorter sighting
// never does. The backing light comes on backward.
TEST_F(MainRoot, PersonBehindLocksBackwardTravelAfterItsDelay) {
  p.SetParameter("CXOpLockDirBackw", 1);
  p.SetParameter("CDOpLockDirBackwDelay", 150);
  p.script().Set("person", 5, 1).Set("person", 10, 0).Set("person", 20, 1).Set("dir", 40, -1).Set("speed", 40, -2);
  p.Run(50);
  for (int row = 5; row < 20; ++row) EXPECT_EQ(p.table().Value("backlock", row), "0") << row;
  EXPECT_EQ(p.table().Value("backlock", 28), "0");
  EXPECT_EQ(p.table().Value("backlock", 31), "1");
  EXPECT_EQ(p.table().Value("backlight", 39), "0");
  EXPECT_EQ(p.table().Value("backlight", 40), "1");
}

// A machine with the park brake's check due: forward selected, the brake closed, the check armed and
// the brake released in the first cycles.
void StartParkBrakeCheck(RootPlayer& p) {
  p.SetParameter("CRSPBCheckVelocityMax", 2);
  p.SetParameter("DRSPBCheckPressFWD", 200);
  p.SetParameter("DRSPBCheckPressBWD", 180);
  p.SetParameter("CDSPBCheckInterval", 10);
  p.script().Set("dir", 0, 1).Set("closed", 0, 1).Set("pressure", 0, 20).Set("arm", 1, 1).Set("release", 1, 1);
}

// A park brake that does not hold the machine during its check is the buzzer's continuous alarm,
// sounding until the driver acknowledges it.
TEST_F(MainRoot, AFailedParkBrakeCheckSoundsTheBuzzerUntilAcknowledged) {
  StartParkBrakeCheck(p);
  // The machine rolls before the pressure is reached; it stops and the brake is closed again.
  p.script().Set("release", 5, 0).Set("closed", 5, 0).Set("speed", 8, 5).Set("speed", 30, 0).Set("closed", 40, 1);
  p.Run(60);
  ASSERT_TRUE(Ctx().safety.park_check.FailBrakeClosed);
  EXPECT_TRUE(Ctx().greasing.buzzer.alarm_sounding);
  EXPECT_EQ(p.table().Value("buzzer", 59), "1");
  p.script().Set("ack", 60, 1).Set("ack", 62, 0);
  p.Run(10);
  EXPECT_FALSE(Ctx().greasing.buzzer.alarm_sounding);
  EXPECT_EQ(p.table().Value("buzzer", 69), "0");
}

TEST_F(MainRoot, ParkBrakeCheckStampsSurviveAPowerCycle) {
  StartParkBrakeCheck(p);
  p.script().Set("release", 5, 0).Set("closed", 5, 0).Set("pressure", 8, 220);
  p.Run(40);
  EXPECT_FALSE(p.table().RowsWhere("hold", "1").empty());  // the brake was held for the check
  const kcg_int stamp = ctl_root::Stored(Ctx(), ctl_root::kSlotStampFwd);
  EXPECT_GT(stamp, 0);
  EXPECT_EQ(ctl_root::Stored(Ctx(), ctl_root::kSlotCountFwd), 1);
  // The service tool's output states read the held brake.
  p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kRead, 50009));
  p.Run(1);
  ASSERT_EQ(tool.answers.size(), 1u);
  const std::string held = sa_testing::Hex(tool.answers.back());
  p.script().Set("closed", p.cycle(), 1);  // closing the brake ends the hold
  p.Run(3);
  p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kRead, 50009));
  p.Run(1);
  ASSERT_EQ(tool.answers.size(), 2u);
  EXPECT_NE(sa_testing::Hex(tool.answers.back()), held);

  p.PowerCycle();
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, 1976)), stamp);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, 1978)), 1);
  p.Run(2);
  EXPECT_EQ(Ctx().safety.park_check.StampFwd, stamp);
  EXPECT_EQ(Ctx().safety.park_check.CountFwd, 1);
}

// A word of the weighing module's stored column by its field.
int WeighingCell(size_t offset) { return ctl_root::kWeighingFirstCell + static_cast<int>(offset / sizeof(int32_t)); }

TEST_F(MainRoot, WeighingColumnComesFromItsCellsAndSurvivesAPowerCycle) {
  p.Run(1);
  const int selection = WeighingCell(offsetof(wght_module_stored_t, selection));
  const int sum_2 = WeighingCell(offsetof(wght_module_stored_t, memories.sums) + sizeof(kcg_int));
  const int partial = WeighingCell(offsetof(wght_module_stored_t, memories.partial_switch));
  RetainWrite_Int_QTX_Lib(selection, 2);
  RetainWrite_Int_QTX_Lib(sum_2, 48000);
  RetainWrite_Int_QTX_Lib(partial, 1);
  p.Run(2);
  EXPECT_EQ(Ctx().weighing.module.out.stored.selection, 2);
  EXPECT_EQ(Ctx().weighing.module.out.stored.memories.sums[1], 48000);
  EXPECT_TRUE(Ctx().weighing.module.out.stored.memories.partial_switch);
  // The bool's word holds the bool alone.
  EXPECT_EQ(RetainRead_Int_QTX_Lib(partial), 1);

  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(Ctx().weighing.module.out.stored.selection, 2);
  EXPECT_EQ(Ctx().weighing.module.out.stored.memories.sums[1], 48000);
  EXPECT_EQ(RetainRead_Int_QTX_Lib(sum_2), 48000);
}

TEST_F(MainRoot, AnUnsoundWeighingRecordIsRefusedAtStartWithItsSelectionBackAtOne) {
  p.Run(1);
  const int selection = WeighingCell(offsetof(wght_module_stored_t, selection));
  const int total = WeighingCell(offsetof(wght_module_stored_t, total));
  RetainWrite_Int_QTX_Lib(selection, 3);
  RetainWrite_Int_QTX_Lib(total, 7000);
  p.Run(1);
  p.PowerCycle();
  p.rt().Memory().RetainCell(ctl_host::Area::D, 2, selection)[2] ^= 0x10;
  p.Run(2);
  EXPECT_NE(Ctx().records_checked, 0);
  EXPECT_EQ(Ctx().weighing.module.out.stored.selection, 1);
  // The other records keep their values.
  EXPECT_EQ(Ctx().weighing.module.out.stored.total, 7000);
}

TEST_F(MainRoot, TheEventTaskGetsTheWeighingRequestAndItsAnswerReachesTheModule) {
  p.SetParameter("CXWGHTInternAlgEna", 1);
  p.SetParameter("CXWEBoomPressSensor", 1);
  p.Run(3);
  const wght_module_out_t& o = Ctx().weighing.module.out;
  EXPECT_EQ(ctl_rt::LoadU8(ctl_rt::CellAt(lzs_X_mem, 0, 94)) != 0, o.evaluation_request != 0);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 0, 275)), o.weighing_value);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 0, 274)), o.weighing_command);
  EXPECT_EQ(ctl_rt::LoadS32(ctl_rt::CellAt(lzs_D_mem, 2, 122)), o.equipment_number);
  EXPECT_EQ(*static_cast<uint8_t*>(p.rt().Vars().Data("MXTriggerEventTask")) != 0, o.evaluation_request != 0);

  ctl_rt::StoreU8(ctl_rt::CellAt(lzs_X_mem, 0, 93), 1);
  ctl_rt::StoreU32(ctl_rt::CellAt(lzs_D_mem, 0, 162), 5);
  p.Run(1);
  EXPECT_TRUE(Ctx().cells.weighing_accepted);
  EXPECT_EQ(Ctx().cells.weighing_counter, 5);
  EXPECT_EQ(Ctx().weighing.module.internal.previous_counter, 5);
}

TEST(MainRootObservables, OneTableWithTheTypeCountsAndTheFixedNumbers) {
  const std::vector<ctl_root::RootObservable> t = ctl_root::RootObservableTable();
  int counts[3] = {0, 0, 0};
  std::set<size_t> offsets;
  for (uint32_t n = 1; n <= OBS_MAIN_ROOT_FIELDS; ++n) {
    ASSERT_EQ(t[n].number, n);
    counts[t[n].type == OBS_TYPE_BOOL ? 0 : t[n].type == OBS_TYPE_INT ? 1 : 2]++;
    EXPECT_LT(t[n].offset, sizeof(outC_QTXIntegration_Toplevel)) << n;
    EXPECT_TRUE(offsets.insert(t[n].offset).second) << "two observables on one field at " << n;
  }
  EXPECT_EQ(counts[0], 575);
  EXPECT_EQ(counts[1], 305);
  EXPECT_EQ(counts[2], 722);

  const outC_QTXIntegration_Toplevel& c = Ctx();
  auto at = [&](uint32_t n) { return reinterpret_cast<const uint8_t*>(&c) + t[n].offset; };
  auto is = [&](uint32_t n, const void* field) {
    EXPECT_EQ(at(n), field) << n;
    EXPECT_EQ(t[n].type, static_cast<uint32_t>(OBS_TYPE_REAL)) << n;
  };
  is(84, &c.we.load_torque.factor);
  is(85, &c.we.load_torque.allowed.load);
  is(86, &c.we.load_torque.allowed.allowed_load_safety);
  is(87, &c.we.load_torque.allowed.allowed_load);
  const kcg_real* forces[] = {&c.we.geo.forces.lift_force_percent, &c.we.geo.forces.lift_force,
                              &c.we.geo.forces.tilt_force_percent, &c.we.geo.forces.tilt_force,
                              &c.we.geo.forces.bucket_force_percent, &c.we.geo.forces.bucket_force,
                              &c.we.geo.forces.tilt_torque_percent, &c.we.geo.forces.tilt_torque};
  for (uint32_t i = 0; i < 8; ++i) is(1236 + i, forces[i]);
}

// Every number keeps the field it reads and its type; a number pinned to a spare may go to a new
// field of the spare's type, and no other number moves.
TEST(MainRootObservables, EveryNumberKeepsItsField) {
  struct Pin {
    uint32_t number;
    uint32_t type;
    size_t offset;
    const char* path;
    bool spare;
  };
  using Context = outC_QTXIntegration_Toplevel;
#define ROOT_OBSERVABLE_PIN(number, type, path) \
  {number, OBS_TYPE_##type, offsetof(Context, path), #path, std::strncmp(#path, "spare_", 6) == 0},
  const Pin pins[] = {
#include "observables_pinned.inc"
  };
#undef ROOT_OBSERVABLE_PIN
  ASSERT_EQ(sizeof pins / sizeof pins[0], static_cast<size_t>(OBS_MAIN_ROOT_FIELDS));
  const std::vector<ctl_root::RootObservable> t = ctl_root::RootObservableTable();
  ASSERT_EQ(t.size(), static_cast<size_t>(OBS_MAIN_ROOT_FIELDS) + 1);
  for (const Pin& p : pins) {
    const ctl_root::RootObservable& o = t[p.number];
    EXPECT_EQ(o.number, p.number) << p.path;
    EXPECT_EQ(o.type, p.type) << p.number << " " << p.path;
    if (!p.spare) {
      EXPECT_EQ(o.offset, p.offset) << p.number << " " << p.path;
    }
  }
}

// Each slot keeps the retained cell a machine in the field has its value in; new values take new
// slots and cells.
TEST(MainRootMaps, EveryPersistedSlotKeepsItsCell) {
  const int int_cells[] = {1970, 1971, 1972, 1973, 1974, 1975, 1976, 1977, 1978, 1979, 1980, 1981, 1820, 1821, 1822,
                           1823, 1824, 1825, 1826, 1827, 1828, 1829, 1830, 1831, 1832, 1833, 1834, 1835, 1836, 1837,
                           1838, 1839, 1840, 1841, 1842, 1843, 1844, 1845, 1870, 1871, 1872, 1873, 1874, 1875, 1876};
  const int real_cells[] = {1964, 1965, 1966, 1967, 1968, 1969, 1982, 1996, 1997};
  ASSERT_GE(ctl_root::kPersistedInts, static_cast<int>(std::size(int_cells)));
  ASSERT_GE(ctl_root::kPersistedReals, static_cast<int>(std::size(real_cells)));
  for (int i = 0; i < static_cast<int>(std::size(int_cells)); ++i)
    EXPECT_EQ(ctl_root::PersistedCell(ctl_root::IntSlot{i}), int_cells[i]) << i;
  for (int i = 0; i < static_cast<int>(std::size(real_cells)); ++i)
    EXPECT_EQ(ctl_root::PersistedCell(ctl_root::RealSlot{i}), real_cells[i]) << i;
  for (const ctl_root::PersistedValue& v : ctl_root::kPersistenceMap) {
    const bool real = v.kind == ctl_root::PersistedKind::kReal;
    EXPECT_EQ(v.cell, real ? ctl_root::PersistedCell(ctl_root::RealSlot{v.slot})
                           : ctl_root::PersistedCell(ctl_root::IntSlot{v.slot}))
        << v.name;
  }
}

TEST(MainRootMaps, PersistedCellsAndRawSignalsStayClearOfEachOther) {
  // The packages' own retained cells around the root's.
  const int package_cells[] = {1901, 1902, 1903, 1904, 1905, 1906, 1907, 1908, 1909, 1910, 2021, 2022, 123, 212,
                             213, 214, 215, 216, 217, 67, 175, 176, 166, 104, 122};
  std::set<int> used(std::begin(package_cells), std::end(package_cells));
  for (int cell = 2006; cell <= 2045; ++cell) used.insert(cell);  // the weighing curves
  for (const ctl_root::PersistedValue& v : ctl_root::kPersistenceMap) EXPECT_TRUE(used.insert(v.cell).second) << v.name;
  for (int i = 0; i < ctl_root::kWeighingCells; ++i) EXPECT_TRUE(used.insert(ctl_root::kWeighingFirstCell + i).second);
  for (int i = 0; i < ctl_root::kStatisticsCells; ++i)
    EXPECT_TRUE(used.insert(ctl_root::kStatisticsFirstCell + i).second);

  std::set<size_t> offsets;
  for (const ctl_root::RawSignal& s : ctl_root::kRawSignals) EXPECT_TRUE(offsets.insert(s.offset).second) << s.name;
}

}  // namespace
