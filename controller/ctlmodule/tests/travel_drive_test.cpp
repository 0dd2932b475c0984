// The main root's travel drive, its clutch and engine-status frames, the engine state and the park
// brake, through the root player: the machine's inputs in the raw image, the root's outputs on the
// hydrostatic drive plant and the test bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "all_receivers.h"
#include "ctl_rt/cell_access.h"
#include "hydro_plant.h"
#include "main_root.h"
#include "raw_io.h"
#include "root_player.h"
#include "service_tool.h"

namespace {

using machine_testing::RootPlayer;

outC_QTXIntegration_Toplevel& Ctx() { return Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel; }
void PutReal(size_t offset, float v) { ctl_rt::StoreReal(lzs_io_buffer + offset, v); }
float GetReal(size_t offset) { return ctl_rt::LoadReal(lzs_io_buffer + offset); }
void PutByte(size_t offset, bool v) { ctl_rt::StoreU8(lzs_io_buffer + offset, v ? 1 : 0); }
bool GetByte(size_t offset) { return ctl_rt::LoadU8(lzs_io_buffer + offset) != 0; }
void PutInt(size_t offset, int32_t v) { ctl_rt::StoreU32(lzs_io_buffer + offset, static_cast<uint32_t>(v)); }
int32_t GetInt(size_t offset) { return ctl_rt::LoadS32(lzs_io_buffer + offset); }

// The root on the hydrostatic plant: the plant's engine, motor and machine speeds and its high
// pressure go into the raw image, the root's pump and motor currents and its engine demand drive
// the plant. The script sets the pedal, the direction lever and the park brake.
struct DriveMachine {
  drive_testing::HydroPlant plant;
  bool stall = false;  // the engine dies and stays off

  RootPlayer::Root Make() {
    return {[this] {
              j1939_testing::ForgetLibraryState();
              plant = drive_testing::HydroPlant{};
              stall = false;
              QTXlink_SCADE0_reset_QTXIntegration_Toplevel();
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  // The engine control unit: EEC1 with the plant's engine speed, ET1 with a warm engine, EFLP with
  // the script's oil pressure (raw, 4 kPa a bit).
  void EngineFrames(RootPlayer& p) {
    const auto raw = static_cast<uint16_t>(plant.engine_speed / 0.125f);
    ctl_host::CanBus& bus = p.rt().Can();
    bus.Push(1, 0x0CF00400u, {0xF0, 125, 140, static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8), 0, 0, 0xFF});
    bus.Push(1, 0x18FEEE00u, {85 + 40, 40 + 40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    bus.Push(1, 0x18FEEF00u, {0xFF, 0xFF, 0xFF, static_cast<uint8_t>(p.InInt("oilp")), 0xFF, 0xFF, 0xFF, 0xFF});
  }

  void Cycle(RootPlayer& p) {
    const int32_t dir = p.InInt("dir");
    if (stall) plant.engine_speed = 0.0f;
    PutReal(ctl_root::kRawEngineSpeed, plant.engine_speed);
    PutReal(ctl_root::kRawTravelSpeed, dir < 0 ? -plant.machine_speed : plant.machine_speed);
    PutReal(ctl_root::kRawDrivePedals, p.InReal("pedal"));
    PutReal(ctl_root::kRawDrivePedals + 4, p.InReal("inch"));
    plant.slope_kmh_per_s = p.InReal("slope");
    PutReal(ctl_root::kRawDriveHighPressure, p.InBool("hpnan") ? NAN : plant.high_pressure);
    PutReal(ctl_root::kRawMotorSpeed, plant.motor_speed);
    PutReal(ctl_root::kRawSupplyVoltage, 27.0f);
    PutReal(ctl_root::kRawTemperatures + 4, p.InReal("oil"));
    PutInt(ctl_root::kRawTravelDirection, dir);
    PutByte(ctl_root::kRawParkBrake, p.InBool("closed"));
    PutByte(ctl_root::kRawParkBrake + 2, p.InBool("release"));
    PutByte(ctl_root::kRawDriveKeys + 2, p.InBool("rangekey"));
    PutByte(ctl_root::kRawDriveKeys + 3, p.InBool("rimpullkey"));
    if (p.InBool("ecu")) EngineFrames(p);
    QTXlink_SCADE0_QTXIntegration_Toplevel();
    const float forward = GetReal(ctl_root::kRawPumpCurrents);
    const float reverse = GetReal(ctl_root::kRawPumpCurrents + 4);
    drive_testing::HydroInputs in;
    in.pump_ma = forward > reverse ? forward : reverse;
    in.motor_ma = GetReal(ctl_root::kRawMotorCurrent);
    // A motor adjustment run stands the machine on its service brake and may open the clutch.
    in.braked = Ctx().drive.motor_adjust_run != 0 || p.InBool("braked");
    in.clutch_open_request = in.braked && Ctx().drive.records.motor_adjust.r1;
    const RootTravelDrive& d = Ctx().drive;
    in.engine_demand_rpm = d.engine_demand_active ? d.engine_demand : 800.0f + p.InReal("pedal") * 12.0f;
    plant.Step(in, 15);
    p.Record("fwd", forward);
    p.Record("rev", reverse);
    p.Record("motor", in.motor_ma);
    p.Record("speed", plant.machine_speed);
    p.Record("mode", Ctx().drive.mode);
    p.Record("close", GetByte(ctl_root::kRawDriveOutputs + 3));
    p.Record("pbstate", GetInt(ctl_root::kRawDriveDisplay + 8));
    p.Record("range", GetInt(ctl_root::kRawDriveDisplay + 4));
    p.Record("clutch", GetReal(ctl_root::kRawClutchCurrent));
    p.Record("couple", Ctx().drive.couple_state);
    p.Record("rolling", Ctx().drive.records.roll[0].rolling);
    p.Record("q", Ctx().cab.drive_quadrant);
    p.Record("config", Ctx().cab.drive_configuration);
  }
};

class TravelDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CDWEGeo_KinematicsType", 1);
    p.SetParameter("CRPumpMinCurrent", 300);
    p.SetParameter("CRPumpMaxCurrent", 600);
    p.SetParameter("CRDrEPMot2Imin", 200);
    p.SetParameter("CRDrEPMot2Imax", 630);
    p.SetParameter("CDSIMEngRunDelay", 500);
    // The engine's speed range; the blocking limit follows the engine's own speed.
    p.SetParameter("CREngMinSpeed", 800);
    p.SetParameter("CREngMaxSpeed", 2200);
    p.SetParameter("CRPumpEngSpdCalcY1", 1000);
    p.SetParameter("CRPumpEngSpdCalcY2", 1000);
    // The pump factor's ramps: the whole span in 300 ms.
    p.SetParameter("CRPumpNormalRampStep", 1000);
    for (const char* t : {"CDPumpNormalRmpTUp", "CDPumpNormalRmpTDown", "CDPumpTransitRmpTup", "CDPumpTransitRmpTdwn"})
      p.SetParameter(t, 300);
    // The blocking curve gives the whole pump span from 100 rpm on.
    const char* speeds[] = {"CRDrPmpBlockCrvRPM_X1", "CRDrPmpBlockCrvRPM_X2", "CRDrPmpBlockCrvRPM_X3",
                            "CRDrPmpBlockCrvRPM_X4", "CRDrPmpBlockCrvRPM_X5", "CRDrPmpBlockCrvRPM_X6",
                            "CRDrPmpBlockCrvRPM_X7", "CRDrPmpBlockCrvRPM_X8"};
    for (int i = 0; i < 8; ++i) p.SetParameter(speeds[i], i == 0 ? 0 : 100 * i);
    for (const char* current :
         {"CRDrPmpBlockCrv930Crr", "CRDrPmpBlockCrv1300Crr", "CRDrPmpBlockCrv1600Crr", "CRDrPmpBlockCrv1900Crr",
          "CRDrPmpBlockCrv2200Crr", "CRDrPmpBlockCrv2400Crr", "CRDrPmpBlockCrv2450Crr"})
      p.SetParameter(current, 600);
    p.SetRoot(machine.Make());
  }
  RootPlayer p;
  DriveMachine machine;
};

// Rows of a column that hold the value.
int CountOf(const RootPlayer& p, const std::string& column, const std::string& value) {
  return static_cast<int>(p.table().RowsWhere(column, value).size());
}

TEST_F(TravelDrive, ThePedalDrivesThePumpOnTheSideOfTheSelectedDirectionOnly) {
  // Key on in neutral with the brake released, then forward, neutral, reverse.
  p.script().Set("release", 0, 1).Set("dir", 0, 0).Set("pedal", 0, 80);
  p.script().Set("dir", 100, 1).Set("dir", 500, 0).Set("dir", 700, -1);
  p.Run(1000);
  struct Case {
    int row;
    bool forward, reverse;
  };
  for (const Case& k :
       {Case{90, false, false}, Case{490, true, false}, Case{690, false, false}, Case{990, false, true}}) {
    SCOPED_TRACE(k.row);
    EXPECT_EQ(std::stof(p.table().Value("fwd", k.row)) > 300.0f, k.forward);
    EXPECT_EQ(std::stof(p.table().Value("rev", k.row)) > 300.0f, k.reverse);
  }
  // The pedal's share of the pump span: 300 + 0.8 x 300 mA while nothing limits it.
  EXPECT_EQ(p.table().Value("fwd", 490), "540");
  EXPECT_GT(std::stof(p.table().Value("speed", 490)), 8.0f);
  EXPECT_LT(std::stof(p.table().Value("speed", 690)), 0.5f);  // the standing pump stopped the machine
  EXPECT_GT(std::stof(p.table().Value("speed", 990)), 8.0f);
  // Full displacement of the motor at start: its maximum current.
  EXPECT_EQ(p.table().Value("motor", 490), "630");
}

TEST_F(TravelDrive, TheDriveRangeButtonStepsTheAppliedRange) {
  p.script().Set("rangekey", 10, 1).Set("rangekey", 12, 0).Set("rangekey", 200, 1).Set("rangekey", 202, 0);
  p.Run(400);
  EXPECT_EQ(p.table().Value("range", 5), "1");
  EXPECT_EQ(p.table().Value("range", 190), "2");
  EXPECT_EQ(p.table().Value("range", 399), "3");
}

// Up-shift above 6 km/h, down-shift below 3 km/h, whatever the pedal; the motor factor and speed
// never block a shift.
void ShiftAt6And3(RootPlayer& p) {
  for (const char* x : {"CRSwitchMachspdG12AccPdlX1", "CRSwitchMachspdG21AccPdlX1"}) p.SetParameter(x, 0);
  for (const char* x : {"CRSwitchMachspdG12AccPdlX2", "CRSwitchMachspdG21AccPdlX2"}) p.SetParameter(x, 50);
  for (const char* x : {"CRSwitchMachspdG12AccPdlX3", "CRSwitchMachspdG21AccPdlX3"}) p.SetParameter(x, 100);
  for (const char* y : {"CRSwitchMachspdG12Y1", "CRSwitchMachspdG12Y2", "CRSwitchMachspdG12Y3"}) p.SetParameter(y, 6);
  for (const char* y : {"CRSwitchMachspdG21Y1", "CRSwitchMachspdG21Y2", "CRSwitchMachspdG21Y3",
                        "CRSwitchMachspdG21Y1AccN", "CRSwitchMachspdG21Y2AccN"})
    p.SetParameter(y, 3);
  p.SetParameter("CREPMotSwitchFacG12SOF", 100);
  p.SetParameter("CREPMotSpdMaxG12", 5000);
  p.SetParameter("CRSwitchG12AccPdlThr", 10);
  p.SetParameter("CRReverseAccToG1_Y1", 1);
  p.SetParameter("CRReverseAccToG1_Y2", 1);
}

// The 2+1 drive shifts up with the speed over the up-shift curve: the clutch is released to its
// minimum current for the second gear; slowing down it recouples through the couple sequence and
// carries its full current in the first gear again.
// The 2+1 drive with its clutch currents, driven forward above the up-shift speed and left to
// roll out below the down-shift speed over 1200 cycles.
void TwoPlusOneUpAndDown(RootPlayer& p) {
  p.SetParameter("CXActDrive2p1", 1);
  ShiftAt6And3(p);
  p.SetParameter("CDDrCluImax", 800);
  p.SetParameter("CDDrCluImin", 100);
  p.SetParameter("CDCltchCpleEPMot100Delay", 150);
  p.script().Set("oil", 0, 40).Set("release", 0, 1).Set("dir", 0, 0).Set("dir", 20, 1).Set("pedal", 20, 80);
  p.script().Set("pedal", 600, 0);
  p.Run(1200);
}

TEST_F(TravelDrive, TheTwoPlusOneDriveReleasesTheClutchForTheSecondGearAndRecouplesForTheFirst) {
  TwoPlusOneUpAndDown(p);
  const std::vector<int> second = p.table().RowsWhere("mode", "3");
  ASSERT_FALSE(second.empty()) << p.table().Print(0, 600);
  EXPECT_EQ(p.table().Value("clutch", second.back()), "100");
  // Up through 1 and 2, down through 4 and 7; the couple sequence runs 2, 4, 5 back to 1.
  for (const char* mode : {"1", "2", "4", "7"}) EXPECT_GT(CountOf(p, "mode", mode), 0) << mode;
  for (const char* state : {"2", "4", "5"}) EXPECT_GT(CountOf(p, "couple", state), 0) << state;
  EXPECT_EQ(p.table().Value("mode", 1199), "0") << p.table().Print(550, 300);
  EXPECT_EQ(p.table().Value("couple", 1199), "1");
  EXPECT_EQ(p.table().Value("clutch", 1199), "800");
}

// Efficiency tables of a loss-free drive: every look-up 1000 per mille.
void LossFreeTables(RootPlayer& p) {
  for (int table : {4000, 4001, 4002}) p.rt().LookupTables()[table] = [](const float*, int) { return 1000.0f; };
}

// The one-motor drive's analysis on the drive's own values of the cycle: the pressure difference
// over the charge pressure, the motor's torque from its displacement share through the first
// gear's ratio, the pump's angle (loss-free: the theoretical one); driving forward, held back
// while slowing down, driving in reverse.
TEST_F(TravelDrive, TheDriveAnalysisFollowsTheOneMotorDrivesPressureFactorAndQuadrant) {
  LossFreeTables(p);
  p.SetParameter("CRClutchG1Transmission", 5);
  p.SetParameter("CRClutchG2Transmission", 2);
  p.script().Set("release", 0, 1).Set("dir", 0, 0).Set("dir", 20, 1).Set("pedal", 20, 80);
  p.Run(300);
  const outC_calcTorqueSoF_pkMachineAnalysis& a = Ctx().analysis.drive_sof;
  const RootTravelDrive& d = Ctx().drive;
  EXPECT_EQ(Ctx().cab.drive_quadrant, 1);
  ASSERT_GT(d.in.high_pressure, 32.0f);
  EXPECT_FLOAT_EQ(a.dp, d.in.high_pressure - 32.0f);
  const float motor = a.dp * (d.motor_factor / 100.0f * 80.0f / 1.0e6f) * 15915.5f;
  EXPECT_NEAR(a.output_torque, motor * 5.0f * 0.98f, 1e-3f * std::fabs(motor) + 1e-3f);
  EXPECT_FLOAT_EQ(a.torque_a, a.output_torque);
  EXPECT_FLOAT_EQ(a.torque_b, 30000.0f);
  EXPECT_GT(a.pump_angle, 0.0f);
  EXPECT_NEAR(a.pump_angle, a.theoretical_pump_angle, 1e-3f * a.theoretical_pump_angle);

  p.script().Set("pedal", 300, 0).Set("dir", 500, -1).Set("pedal", 500, 80);
  p.Run(500);
  const std::vector<int> held = p.table().RowsWhere("q", "0");
  ASSERT_FALSE(held.empty()) << p.table().Print(295, 40);
  EXPECT_GE(held.front(), 300);
  EXPECT_LT(held.back(), 500);
  EXPECT_EQ(p.table().Value("q", 799), "3");
  // Driving in reverse the pressure difference counts the other way.
  EXPECT_FLOAT_EQ(Ctx().analysis.drive_sof.dp, -(Ctx().drive.in.high_pressure - 32.0f));
}

// The 2+1 drive's analysis follows its configuration: no gas in the first gear, the first gear
// driving, the second gear with motor 1 released; each configuration's pair only in its own.
TEST_F(TravelDrive, TheTwoPlusOneAnalysisTakesTheConfigurationFromGearAndPedal) {
  LossFreeTables(p);
  p.SetParameter("CRDrHAMotVgMax", 160);
  p.SetParameter("CRDrHAMotVgMin", 40);
  p.SetParameter("CRDrHAMotPressRegBegin", 250);
  p.SetParameter("CRDrHAMotSpeedMax", 3000);
  TwoPlusOneUpAndDown(p);
  EXPECT_EQ(p.table().Value("config", 10), "1");
  EXPECT_EQ(p.table().Value("config", 100), "2");
  const std::vector<int> second = p.table().RowsWhere("mode", "3");
  ASSERT_FALSE(second.empty());
  for (int row : second) ASSERT_EQ(p.table().Value("config", row), "3") << row;
  EXPECT_EQ(p.table().Value("config", 1199), "1");
  // The last cycle: no gas in the first gear, motor 1 at full swivel.
  const outC_calcTorque2plus1_pkMachineAnalysis& a = Ctx().analysis.drive_2p1;
  EXPECT_EQ(a.configuration, 1);
  EXPECT_FLOAT_EQ(a.motor1_angle, 100.0f);
  EXPECT_FLOAT_EQ(a.torque_config[1], 30000.0f);
  EXPECT_FLOAT_EQ(a.torque_config[2], 30000.0f);
  EXPECT_FLOAT_EQ(a.torque_config[0], a.output_torque);
}

// After key-on the brake stays closed until the driver presses the release with the lever in
// neutral; a stalled engine at standstill closes it without a message.
TEST_F(TravelDrive, TheParkBrakeHoldsAfterKeyOnUntilNeutralAndClosesWhenTheEngineStalls) {
  // Key on in gear, the release pressed in gear (no effect) and then in neutral.
  p.script().Set("dir", 0, 1).Set("release", 50, 1).Set("release", 55, 0).Set("dir", 100, 0);
  p.script().Set("release", 110, 1).Set("release", 115, 0).Set("dir", 140, 1).Set("pedal", 140, 50);
  p.script().Set("pedal", 400, 0).Set("dir", 400, 0);
  p.Run(400);
  EXPECT_EQ(p.table().Value("close", 90), "1");     // key on in gear: held
  EXPECT_EQ(p.table().Value("pbstate", 90), "20");  // closing: the brake reports open
  EXPECT_EQ(p.table().Value("close", 200), "0");
  EXPECT_EQ(p.table().Value("pbstate", 200), "0");
  // Stand still, then stall the engine.
  p.Run(200);
  machine.stall = true;
  p.Run(100);
  EXPECT_EQ(p.table().Value("close", 699), "1");
  EXPECT_TRUE(Ctx().park_brake.close_silent);
}

// The engine-status frame every 100 ms with the wheel-based speed and the park brake switch; no
// engine speed request while the drive asks none.
TEST_F(TravelDrive, CcvsCarriesTheSpeedAndTheParkBrakeAndNoTsc1WhileTheDriveAsksNothing) {
  p.rt().Can().SetSentLog(true);
  p.script()
      .Set("release", 0, 1)
      .Set("dir", 0, 0)
      .Set("dir", 20, 1)
      .Set("pedal", 20, 80)
      .Set("closed", 0, 1)
      .Set("closed", 60, 0);
  p.Run(400);
  std::vector<ctl_host::CanFrame> ccvs;
  int tsc1 = 0;
  for (const ctl_host::CanFrame& f : p.rt().Can().SentOn(1)) {
    const uint32_t id = f.id & 0x1FFFFFFFu;
    if (id == 0x18FEF121u) ccvs.push_back(f);
    if (((id >> 8) & 0xFFFFu) == 0x0000u && (id & 0xFFu) == 0x21u) ++tsc1;
  }
  // 400 cycles of 15 ms, one frame every sixth cycle (90 ms).
  EXPECT_NEAR(static_cast<double>(ccvs.size()), 400.0 / 6.0, 2.0);
  ASSERT_GT(ccvs.size(), 10u);
  EXPECT_EQ((ccvs.front().message.data[0] >> 2) & 3, 1);  // park brake switch on
  const can_message_t& last = ccvs.back().message;
  EXPECT_EQ((last.data[0] >> 2) & 3, 0);
  const float kmh = static_cast<float>(last.data[1] | (last.data[2] << 8)) / 256.0f;
  EXPECT_NEAR(kmh, machine.plant.machine_speed, 0.5f);
  EXPECT_EQ(tsc1, 0);
}

std::vector<const ctl_host::MessagePut*> PutsOf(RootPlayer& p, uint32_t code) {
  std::vector<const ctl_host::MessagePut*> puts;
  for (const ctl_host::MessagePut& put : p.rt().Messages().puts)
    if (put.code == code) puts.push_back(&put);
  return puts;
}

// The engine's received values reach the engine state scaled and supervised: a low oil pressure
// is reported after its delay; a silent engine makes its speed not available.
TEST_F(TravelDrive, TheEngineStateReadsTheEnginesGroupsAndTheirTimeOuts) {
  p.SetParameter("CXChkEngSpdTout", 1);
  p.SetParameter("CDDelayTimeoutECU", 300);
  p.SetParameter("CDEngOilPressDelay", 600);
  p.SetParameter("CREngOverSpdWarn", 2300);
  p.SetParameter("CREngOverSpd", 2500);
  p.SetParameter("CREngIdleSpeed", 900);
  p.SetParameter("CREngIdleCoolWTemp", 60);
  // 3 bar, then 0.2 bar (below the 0.32 bar an idling engine needs), then the engine falls silent.
  p.script().Set("ecu", 0, 1).Set("oilp", 0, 75).Set("oilp", 100, 5).Set("ecu", 200, 0);
  p.Run(100);
  const RootEngine& e = Ctx().engine;
  EXPECT_NEAR(e.speed.value, machine.plant.engine_speed, 1.0f);
  EXPECT_FALSE(e.speed.error);
  EXPECT_NEAR(e.oil_pressure.value, 3.0f, 1e-4f);
  EXPECT_NEAR(e.coolant.value, 85.0f, 1e-4f);
  EXPECT_TRUE(e.state.idle);  // 800 rpm, warm, pedal released
  EXPECT_TRUE(PutsOf(p, 0x6025).empty());
  p.Run(100);
  EXPECT_TRUE(e.state.oil_pressure_low);
  ASSERT_EQ(PutsOf(p, 0x6025).size(), 1u);
  EXPECT_EQ(PutsOf(p, 0x6025).front()->transition, 0u);
  // Silent: after the time-out the speed is not available and counts as 0.
  p.Run(15);
  EXPECT_FALSE(e.speed.error);
  p.Run(15);
  EXPECT_TRUE(e.speed.error);
  EXPECT_EQ(e.speed.value, 0.0f);
  EXPECT_EQ(e.state.min_oil_pressure, 0.0f);
}

// The drive's readings follow the root's one rule for values that are not a number: a measured
// reading (the drive's high pressure) keeps its last number, a driver's command (the pedal) rests.
TEST_F(TravelDrive, ADriveReadingThatIsNotANumberKeepsItsLastNumberAndAPedalRests) {
  p.script().Set("pedal", 0, 60).Set("dir", 0, 1);
  p.Run(40);
  const float last = Ctx().drive.in.high_pressure;
  ASSERT_GT(last, 0.0f);
  p.script().Set("hpnan", 40, 1).Set("pedal", 40, NAN);
  p.Run(3);
  EXPECT_EQ(Ctx().drive.in.high_pressure, last);
  EXPECT_EQ(Ctx().drive.in.pedal, 0.0f);
  EXPECT_TRUE(std::isfinite(Ctx().drive.pump_ma));
}

// A silent engine control unit is the controller's own message 0xA02F (SPN 2000, FMI 9 in its
// DM1): raised once its supervised group is overdue, with that group's number and time-out, and
// cleared when the engine talks again; an unsupervised group raises nothing.
TEST_F(TravelDrive, ASilentEngineRaisesTheLostEngineMessageUntilItTalksAgain) {
  p.SetParameter("CXChkEngSpdTout", 1);
  p.SetParameter("CDDelayTimeoutECU", 300);
  p.script().Set("ecu", 0, 1).Set("ecu", 100, 0).Set("ecu", 200, 1);
  p.Run(100);
  EXPECT_TRUE(PutsOf(p, 0xA02F).empty());
  p.Run(30);  // 450 ms silent
  const auto raised = PutsOf(p, 0xA02F);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0]->transition, 0u);
  float pgn = 0.0f, limit = 0.0f;  // the reals' bit patterns
  std::memcpy(&pgn, &raised[0]->value1, sizeof pgn);
  std::memcpy(&limit, &raised[0]->value2, sizeof limit);
  EXPECT_EQ(pgn, static_cast<float>(0xF004));
  EXPECT_EQ(limit, 300.0f);
  p.Run(100);  // talking again from cycle 200
  const auto both = PutsOf(p, 0xA02F);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]->transition, 1u);
  // Without the supervision the same silence is no message.
  p.SetParameter("CXChkEngSpdTout", 0);
  p.script().Set("ecu", 300, 0);
  p.Run(100);
  EXPECT_EQ(PutsOf(p, 0xA02F).size(), 2u);
}

// The engine state's lamps in the raw image and on the cab display module (layout A): an oil
// pressure too low for the engine's speed lights the oil lamp; a stalled engine the charge lamp.
TEST_F(TravelDrive, TheEngineLampsReachTheRawImageAndTheCabDisplay) {
  p.SetParameter("CDEngOilPressDelay", 600);
  p.SetParameter("CDDisplayType", 0);
  p.SetParameter("CDSelfTestDelay", 30);
  p.script().Set("ecu", 0, 1).Set("oilp", 0, 75).Set("oilp", 100, 5);
  struct Lamps {
    bool charge, oil;
  };
  auto raw = [] { return Lamps{GetByte(ctl_root::kRawEngineLamps), GetByte(ctl_root::kRawEngineLamps + 1)}; };
  auto display = [] {
    return Lamps{GetByte(ctl_root::kRawDisplayModule), GetByte(ctl_root::kRawDisplayModule + 1)};
  };
  struct Step {
    int cycles;
    bool stall;
    Lamps expected;
  };
  const Step steps[] = {
      {90, false, {false, false}},  // running with its oil pressure
      {110, false, {false, true}},  // 0.2 bar for more than 600 ms
      {60, true, {true, false}},    // stalled: the charge lamp, no oil check without the engine
  };
  for (const Step& s : steps) {
    machine.stall = s.stall;
    p.Run(s.cycles);
    SCOPED_TRACE(s.cycles);
    EXPECT_EQ(raw().charge, s.expected.charge);
    EXPECT_EQ(raw().oil, s.expected.oil);
    EXPECT_EQ(display().charge, s.expected.charge);
    EXPECT_EQ(display().oil, s.expected.oil);
    EXPECT_EQ(raw().charge, static_cast<bool>(Ctx().engine.state.charge_indication));
  }
}

// The service tool asks for the clutch's fast-drain measurement on a standing 2+1 drive: the
// engine is asked for its minimum speed over TSC1, the pump and motor take the run's currents and
// the clutch steps to 1100 mA once they have held for two seconds.
TEST_F(TravelDrive, TheFastDrainAsksTheEngineForItsMinimumSpeedOverTsc1AndStepsTheClutch) {
  p.SetParameter("CXActDrive2p1", 1);
  p.SetParameter("CREngMinSpeed", 820);
  p.SetParameter("CDDrCluImax", 800);
  p.rt().Can().SetSentLog(true);
  p.script().Set("oil", 0, 60).Set("release", 0, 1).Set("dir", 0, 0);
  p.Run(20);
  ASSERT_TRUE(Ctx().drive.adjust_enable);
  p.rt().Can().Push(1, sa_testing::Request(0xF9, sa_testing::Kind::kWrite, 50021, {0x10, 0x00}));
  p.Run(300);
  EXPECT_TRUE(Ctx().drive.adjust_running[1]);
  std::vector<ctl_host::CanFrame> tsc1;
  for (const ctl_host::CanFrame& f : p.rt().Can().SentOn(1))
    if ((f.id & 0x1FFFFFFFu) == 0x0C000021u) tsc1.push_back(f);
  // Every 10 ms asked, so every cycle; speed control at 820 rpm (0.125 rpm a bit).
  EXPECT_GE(tsc1.size(), 290u);
  ASSERT_FALSE(tsc1.empty());
  EXPECT_EQ(tsc1.back().message.data[0] & 3, 1);
  EXPECT_EQ(tsc1.back().message.data[1] | (tsc1.back().message.data[2] << 8), 820 * 8);
  EXPECT_NEAR(machine.plant.engine_speed, 820.0f, 15.0f);  // less the pump's droop
  // The run's currents: pump 330 mA, motor 600 mA, the clutch stepped to 1100 mA after 2 s.
  EXPECT_EQ(p.table().Value("motor", 319), "600");
  EXPECT_EQ(p.table().Value("clutch", 319), "1100");
  EXPECT_EQ(p.table().Value("clutch", 100), "0");
}

// Operators the machine's variant does not have keep their records as they were: the 2+1 clutch
// and its service runs, the shift-on-the-fly gear error and monitoring, the park brake override.
TEST_F(TravelDrive, TheVariantsOperatorsTheMachineLacksKeepTheirRecords) {
  p.script().Set("oil", 0, 60).Set("release", 0, 1).Set("dir", 0, 0).Set("dir", 20, 1).Set("pedal", 20, 80);
  p.Run(1);
  const RootTravelDrive& d = Ctx().drive;
  const RootTravelDrive loaded = d;
  const ctl_safety::Records brake = Ctx().safety;
  p.Run(300);
  EXPECT_EQ(std::memcmp(&loaded.records.couple, &d.records.couple, sizeof d.records.couple), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.clutch_setter, &d.records.clutch_setter, sizeof d.records.clutch_setter), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.adjust_start, &d.records.adjust_start, sizeof d.records.adjust_start), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.drain, &d.records.drain, sizeof d.records.drain), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.gear_error, &d.records.gear_error, sizeof d.records.gear_error), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.rattle, &d.records.rattle, sizeof d.records.rattle), 0);
  EXPECT_EQ(std::memcmp(&loaded.records.bypass, &d.records.bypass, sizeof d.records.bypass), 0);
  EXPECT_EQ(std::memcmp(&brake.park_override, &Ctx().safety.park_override, sizeof brake.park_override), 0);
  EXPECT_EQ(p.table().Value("clutch", 300), "0");
  // The operators that run on every machine did run.
  EXPECT_NE(std::memcmp(&loaded.records.pump_freeze, &d.records.pump_freeze, sizeof d.records.pump_freeze), 0);
  EXPECT_NE(std::memcmp(&brake.park_lock, &Ctx().safety.park_lock, sizeof brake.park_lock), 0);
}

// The shift-on-the-fly drive counts its shifts in retained memory: the counts go on after a power
// cycle from where they stood.
TEST_F(TravelDrive, TheShiftCountsOfTheShiftOnTheFlyDriveSurviveAPowerCycle) {
  p.SetParameter("CXActDriveShiftOnFly", 1);
  ShiftAt6And3(p);
  p.script().Set("oil", 0, 40).Set("release", 0, 1).Set("dir", 0, 0).Set("dir", 20, 1);
  for (int k = 0; k < 2; ++k) p.script().Set("pedal", 20 + 800 * k, 80).Set("pedal", 420 + 800 * k, 0);
  p.Run(1600);
  const int up = Ctx().drive.records.sampling[0].count;
  const int down = Ctx().drive.records.sampling[1].count;
  EXPECT_GE(up, 2) << p.table().Column("mode");
  EXPECT_GE(down, 2);
  EXPECT_EQ(p.rt().Memory().ReadInt(ctl_host::Area::D, 2, 1875), up);
  EXPECT_EQ(p.rt().Memory().ReadInt(ctl_host::Area::D, 2, 1876), down);
  p.PowerCycle();  // the script's cycles go on counting
  p.script().Set("dir", 1600, 0).Set("dir", 1620, 1).Set("pedal", 1620, 80);
  p.Run(400);
  EXPECT_EQ(Ctx().drive.records.sampling[0].count, up + 1);
}

// The service tool starts the hydraulic motor's maximum-current run: the engine is asked for the
// run's speed over TSC1, the pump steps up, the motor current climbs until the motor speed levels
// off; the current found becomes the motor's maximum current and the run ends.
TEST_F(TravelDrive, TheMotorsMaximumCurrentRunStoresTheCurrentWhereTheMotorSpeedLevelsOff) {
  p.SetParameter("CRAdjEPMot_Diesel", 1500);
  p.SetParameter("CRAdjEPMotImaxMotSpdDiff", 5);
  p.rt().Can().SetSentLog(true);
  p.script().Set("oil", 0, 60).Set("release", 0, 1).Set("dir", 0, 0);
  p.Run(20);
  p.rt().Can().Push(1, sa_testing::Request(0xF9, sa_testing::Kind::kWrite, 50021, {0x01, 0x00}));
  p.Run(2);  // the service access takes the request last in its cycle, the drive in the next
  EXPECT_EQ(Ctx().drive.motor_adjust_run, 1);
  bool searched = false;
  int cycles = 0;
  for (; cycles < 10000 && Ctx().drive.motor_adjust_run != 0; ++cycles) {
    p.Run(1);
    searched = searched || Ctx().drive.records.motor_adjust.state == ADJ_EPMOT_SEARCHING;
  }
  ASSERT_TRUE(searched);
  ASSERT_LT(cycles, 10000);
  EXPECT_FALSE(Ctx().drive.adjust_running[2]);
  // The plant's motor displacement is full from 630 mA: the speed stops changing one step later.
  const float imax = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 85);
  EXPECT_GE(imax, 630.0f);
  EXPECT_LE(imax, 650.0f);
  int tsc1_at_run_speed = 0;
  for (const ctl_host::CanFrame& f : p.rt().Can().SentOn(1))
    if ((f.id & 0x1FFFFFFFu) == 0x0C000021u && (f.message.data[1] | (f.message.data[2] << 8)) == 1500 * 8)
      ++tsc1_at_run_speed;
  EXPECT_GT(tsc1_at_run_speed, 100);
  // The run does not start again while the request stands; full displacement now takes the new maximum.
  p.Run(200);
  EXPECT_EQ(Ctx().drive.motor_adjust_run, 0);
  EXPECT_EQ(Ctx().drive.motor_ma, imax);
}

// A standing machine in neutral that creeps down a slope is reported as rolling away once it has
// gone the set distance for the set time; in neutral with the inch pedal pressed the roll-away
// watch asks for the park brake, which closes.
TEST_F(TravelDrive, RollingAwayInNeutralIsReportedAndTheInchPedalClosesTheParkBrake) {
  p.SetParameter("CXDCAvoidUnRollOut", 1);
  p.SetParameter("CRDCAvoidUnRollOutDist", 0.3);
  p.SetParameter("CDDCAvoidUnRollOutDelay", 200);
  p.SetParameter("CXDCPBOnNeutralInch", 1);
  p.SetParameter("DRDCAvoidUnRollOutInchPdl", 50);
  p.script().Set("release", 0, 1).Set("release", 5, 0).Set("dir", 0, 0).Set("slope", 100, 1.0).Set("inch", 600, 90);
  p.Run(700);
  const std::vector<int> rolling = p.table().RowsWhere("rolling", "1");
  ASSERT_FALSE(rolling.empty()) << p.table().Column("speed", 100, 100);
  // 0.6 km/h covers 0.3 m in 1.8 s, confirmed 0.2 s later.
  EXPECT_GT(rolling.front(), 100 + 120);
  EXPECT_LT(rolling.front(), 100 + 200);
  EXPECT_EQ(p.table().Value("close", 590), "0");
  // Closed at once and kept closed after the watch's request has passed.
  EXPECT_EQ(p.table().Value("close", 10), "0");  // released in neutral after key-on
  const std::vector<int> closed = p.table().RowsWhere("close", "1");
  ASSERT_FALSE(closed.empty());
  const int first = *std::find_if(closed.begin(), closed.end(), [](int row) { return row > 10; });
  EXPECT_GE(first, 600);
  EXPECT_LT(first, 620);
  EXPECT_EQ(p.table().Value("close", 699), "1");
  EXPECT_FALSE(Ctx().drive.park_request);
}

// The driver's rimpull level limits the pump at a crawl and fades out toward 4 km/h.
TEST_F(TravelDrive, TheRimpullLevelLimitsThePumpAtACrawlOnly) {
  p.SetParameter("CXRimpullRedEnable", 1);
  p.SetParameter("CRRimpullRed1", 50);
  p.script().Set("release", 0, 1).Set("dir", 0, 0).Set("rimpullkey", 5, 1).Set("rimpullkey", 7, 0);
  p.script().Set("dir", 20, 1).Set("pedal", 20, 80).Set("braked", 20, 1).Set("braked", 200, 0);
  p.Run(400);
  EXPECT_EQ(Ctx().drive.rimpull_level, 1);
  // Held on the service brake: half the pump span (300 + 0.5 x 300 mA); driving beyond 4 km/h the
  // reduction has faded out to the pedal's 540 mA.
  EXPECT_EQ(p.table().Value("fwd", 199), "450");
  EXPECT_GT(std::stof(p.table().Value("speed", 399)), 4.0f);
  EXPECT_EQ(p.table().Value("fwd", 399), "540");
}

}  // namespace
