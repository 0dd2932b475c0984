// The wheel loader of the scenario and the cycle benchmark, from the packages' own plants.
#include "machine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_rt/cell_access.h"
#include "eh_loader.h"
#include "parameter_cells.h"
#include "peers.h"
#include "persistence_map.h"
#include "raw_io.h"
#include "weighing/wght_module.h"

namespace ctl_scenario {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kGammaMax = 1.5;  // radians the lift-arm sensor spans

// The weighing's lift with its pump ripple and sensor noise, but no drag, so that its curves, taken
// at rest, hold at the speed the valves give.
weighing_test::LiftPlantConfig LiftConfig() {
  weighing_test::LiftPlantConfig c;
  c.drag = 0.0;
  c.cold_drag = 0.0;
  c.heating = 0.0;  // the coolers give the oil's temperature
  return c;
}

climate_testing::CoolerPlant::Options CoolerOptions() {
  climate_testing::CoolerPlant::Options o;
  o.ambient = 18.0;  // a mild day
  return o;
}

machine_testing::GreasePump::Config GreaseConfig() {
  machine_testing::GreasePump::Config c;
  c.counter = true;  // a running tact counter, a tact every 300 ms while the pump runs
  c.period_ms = 300;
  return c;
}

}  // namespace

uint8_t* TaskCellAt(ctl_host::HostRuntime& rt, const ctl::TaskCell& c) {
  return rt.Memory().Cell(c.area == 'X' ? ctl_host::Area::X : ctl_host::Area::D, c.bank, c.cell);
}

void SetParameter(ctl_host::HostRuntime& rt, const std::string& name, double value) {
  uint8_t* cell = ctl_root::ParameterAt(rt, name.c_str());
  if (cell == nullptr) throw std::runtime_error("no parameter " + name);
  const char kind = name.size() > 1 ? name[1] : 'D';  // CR, DR, MR: real; CX, DX, MX: bool; the rest int
  if (kind == 'R') ctl_rt::StoreReal(cell, static_cast<float>(value));
  else if (kind == 'X') ctl_rt::StoreU8(cell, value != 0.0 ? 1 : 0);
  else ctl_rt::StoreU32(cell, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

const std::vector<Step>& Shift() {
  // name, share, rpm, km/h, lift targets, bucket, power cycle after, key, brake closed, release at end, fill
  static const std::vector<Step> steps = {
      {"key on", 0.02, 0, 0, {}, 0, false, 0, true},
      {"start", 0.03, 800, 0, {}, 0, false, 5902, true, true},  // greasing mode 2
      {"release brake and drive", 0.09, 1400, 8, {10}, 100, false},
      // Three full lifts warm the weighing up, a fourth with the empty bucket takes its zero.
      {"warm-up lifts", 0.17, 1800, 0, {85, 10, 85, 10, 85, 10}, 0, false},
      {"empty lift", 0.06, 1800, 0, {85, 10}, 0, false},
      // The service tool adjusts the valves with the arm resting low and the bucket rolled back.
      {"valve adjustment", 0.10, 1400, 0, {}, 0, false, 0, false, false, -1, -1, -1, true},
      {"fill", 0.05, 1600, 3, {5}, 100, false, 0, false, false, kPayloadKg},
      {"lift", 0.07, 1800, 0, {85}, 0, false},
      {"weigh", 0.04, 1200, 0, {}, 0, false},
      {"dump", 0.06, 1200, 0, {}, -100, false},
      {"return", 0.09, 1400, -6, {10}, 100, false},
      {"stop", 0.04, 0, 0, {}, 0, false},
      {"brake on", 0.04, 0, 0, {}, 0, true, 0, true},
      // After the restart lift-arm sensor 1's wire is open for a while: its fault comes and goes;
      // later the engine control unit falls silent for a moment.
      {"restart", 0.14, 900, 0, {}, 0, false, 0, true, false, -1, 0.2, 0.45, false, 0.6, 0.62},
  };
  return steps;
}

Machine::Machine(double minutes)
    : minutes_(minutes),
      linkage_(WE_GEOMETRY, "zbar"),
      lift_(LiftConfig()),
      cooler_(CoolerOptions()),
      grease_(GreaseConfig()) {
  drive_.engine_speed = 0.0f;  // keyed off
  drive_.stalled = true;
  drive_.load_bar = 30.0f;  // the flat yard: below the park brake check's 40 bar once the driver lets go
  drive_.clutch_fill_ma = 545.0f;  // the 2+1 drive's clutch
  drive_.max_acceleration_kmh_s = 3.0f;  // a loaded wheel loader
  we_.lift.position = 10.0f;
  we_.bucket.position = 90.0f;  // rolled back
  we_.engine_rpm = 0.0f;
  // The bucket sensor spans the linkage's tilt-lever angles with 5 % to spare on either side.
  double lo = 1e9, hi = -1e9;
  for (double l = 0; l <= 100; l += 5)
    for (double b = 0; b <= 100; b += 5) {
      const double omega = linkage_.Read(l, b).second_deg * kRad;
      lo = std::min(lo, omega);
      hi = std::max(hi, omega);
    }
  omega_1_ = lo - 0.05 * (hi - lo);
  omega_2_ = hi + 0.05 * (hi - lo);
  geometry_ = linkage_.Read(we_.lift.position, we_.bucket.position);
  lift_.PlaceAt(we_.lift.position, we_.bucket.position);
  cooler_.SetTemperature(climate_testing::CoolerPlant::kChargeAir, 45.0);
  cooler_.SetTemperature(climate_testing::CoolerPlant::kHydOil, 55.0);
  cooler_.SetTemperature(climate_testing::CoolerPlant::kHydOil2, 55.0);
  cooler_.SetTemperature(climate_testing::CoolerPlant::kCoolant, 85.0);
}

void Machine::Configure(ctl_host::HostRuntime& rt) const {
  // The Z-bar loader of the working-equipment package: link set, sensors, valves and speed tables.
  for (const auto& [name, value] : we_testing::EhLoaderParameters()) SetParameter(rt, name, value);
  SetParameter(rt, "CREHAdjOmega1", omega_1_);
  SetParameter(rt, "CREHAdjOmega2", omega_2_);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Parse(we_testing::EhSpeedTables());
  data.Install(rt);

  SetParameter(rt, "CDCanLineEcu", 1);
  SetParameter(rt, "CXSWEEHCheckEnable", 1);
  // Ride control on above 8 km/h, off below 6, both ways.
  for (const char* name : {"CRWERideCtrlSpdForwOn", "CRWERideCtrlSpdBackwOn"}) SetParameter(rt, name, 8);
  for (const char* name : {"CRWERideCtrlSpdForwOff", "CRWERideCtrlSpdBackwOff"}) SetParameter(rt, name, 6);
  // The engine's groups are supervised: a silent engine would put its time-out messages.
  for (const char* check : {"CXTimeoutCheckFuelEcon", "CXTimeoutCheckDM1", "CXTimeoutCheckTBShutdwn", "CXTOutCheckSCRSrv2"})
    SetParameter(rt, check, 1);
  SetParameter(rt, "CDDelayTimeoutFuelEcon", 300);
  SetParameter(rt, "CDDelayTimeoutDM1", 1500);
  SetParameter(rt, "CDDelayTimeoutTBShutdown", 1500);
  SetParameter(rt, "CDDlyTimeoutSCRInfo2", 1500);
  // The engine state: speed, temperatures, oil and air-filter pressures supervised; the limits of
  // a healthy engine.
  for (const char* check : {"CXChkEngSpdTout", "CXTimeoutCheckET1", "CXTimeoutCheckEFLP", "CXTimeoutCheckEIEC"})
    SetParameter(rt, check, 1);
  SetParameter(rt, "CDDelayTimeoutECU", 300);
  for (const char* name : {"CDDelayTimeoutET1", "CDDelayTimeoutEFLP", "CDDelayTimeoutEIEC"}) SetParameter(rt, name, 3000);
  SetParameter(rt, "CREngOverSpdWarn", 2300);
  SetParameter(rt, "CREngOverSpd", 2500);
  SetParameter(rt, "CREngFuelOverTemp", 95);
  SetParameter(rt, "CREngAirRestrValue", 6);
  SetParameter(rt, "CREngHighPressErr", 100);
  for (const char* delay : {"CDEngOverSpdWarnDelay", "CDEngOverSpdDelay", "CDEngFuelOverTempDelay", "CDEngAirRestDelay",
                            "CDEngHighPressErrDelay", "CDEngOilPressDelay"})
    SetParameter(rt, delay, 2000);
  // The 2+1 drive: the clutch carries motor 1 at 800 mA and lets it go at 100 mA; up into the
  // second gear above 6 km/h, back below 3 km/h, whatever the pedal.
  SetParameter(rt, "CXActDrive2p1", 1);
  SetParameter(rt, "CDDrCluImax", 800);
  SetParameter(rt, "CDDrCluImin", 100);
  SetParameter(rt, "CDCltchCpleEPMot100Delay", 150);
  for (const char* x : {"CRSwitchMachspdG12AccPdlX1", "CRSwitchMachspdG21AccPdlX1"}) SetParameter(rt, x, 0);
  for (const char* x : {"CRSwitchMachspdG12AccPdlX2", "CRSwitchMachspdG21AccPdlX2"}) SetParameter(rt, x, 50);
  for (const char* x : {"CRSwitchMachspdG12AccPdlX3", "CRSwitchMachspdG21AccPdlX3"}) SetParameter(rt, x, 100);
  for (const char* y : {"CRSwitchMachspdG12Y1", "CRSwitchMachspdG12Y2", "CRSwitchMachspdG12Y3"}) SetParameter(rt, y, 6);
  for (const char* y : {"CRSwitchMachspdG21Y1", "CRSwitchMachspdG21Y2", "CRSwitchMachspdG21Y3",
                        "CRSwitchMachspdG21Y1AccN", "CRSwitchMachspdG21Y2AccN"})
    SetParameter(rt, y, 3);
  SetParameter(rt, "CREPMotSwitchFacG12SOF", 100);
  SetParameter(rt, "CREPMotSpdMaxG12", 5000);
  SetParameter(rt, "CRSwitchG12AccPdlThr", 10);
  SetParameter(rt, "CRReverseAccToG1_Y1", 1);
  SetParameter(rt, "CRReverseAccToG1_Y2", 1);
  // The travel drive on the hydrostatic plant: the pump's and the motor's current spans, the
  // engine's speed range, the pump factor's ramps over the whole span in 300 ms, and a blocking
  // curve that gives the whole pump span from 100 rpm on.
  SetParameter(rt, "CRPumpMinCurrent", drive_.pump_min_ma);
  SetParameter(rt, "CRPumpMaxCurrent", drive_.pump_max_ma);
  SetParameter(rt, "CRDrEPMot2Imin", drive_.motor_imin_ma);
  SetParameter(rt, "CRDrEPMot2Imax", drive_.motor_imax_ma);
  SetParameter(rt, "CREngMinSpeed", 800);
  SetParameter(rt, "CREngMaxSpeed", 2200);
  SetParameter(rt, "CRPumpEngSpdCalcY1", 1000);
  SetParameter(rt, "CRPumpEngSpdCalcY2", 1000);
  SetParameter(rt, "CRPumpNormalRampStep", 1000);
  for (const char* t : {"CDPumpNormalRmpTUp", "CDPumpNormalRmpTDown", "CDPumpTransitRmpTup", "CDPumpTransitRmpTdwn"})
    SetParameter(rt, t, 300);
  const char* speeds[] = {"CRDrPmpBlockCrvRPM_X1", "CRDrPmpBlockCrvRPM_X2", "CRDrPmpBlockCrvRPM_X3",
                          "CRDrPmpBlockCrvRPM_X4", "CRDrPmpBlockCrvRPM_X5", "CRDrPmpBlockCrvRPM_X6",
                          "CRDrPmpBlockCrvRPM_X7", "CRDrPmpBlockCrvRPM_X8"};
  for (int i = 0; i < 8; ++i) SetParameter(rt, speeds[i], i == 0 ? 0 : 100 * i);
  for (const char* current : {"CRDrPmpBlockCrv930Crr", "CRDrPmpBlockCrv1300Crr", "CRDrPmpBlockCrv1600Crr",
                              "CRDrPmpBlockCrv1900Crr", "CRDrPmpBlockCrv2200Crr", "CRDrPmpBlockCrv2400Crr",
                              "CRDrPmpBlockCrv2450Crr"})
    SetParameter(rt, current, drive_.pump_max_ma);
  // The park brake's holding check: forward above 200 bar, due every 10 minutes.
  SetParameter(rt, "CRSPBCheckVelocityMax", 2);
  SetParameter(rt, "DRSPBCheckPressFWD", 200);
  SetParameter(rt, "DRSPBCheckPressBWD", 180);
  SetParameter(rt, "CDSPBCheckInterval", 10);
  SetParameter(rt, "CDDisplayType", 5);        // the NAP display, fed over J1939
  // The own DM1 every second from the slow task: its enable is a cell of the slow task's own.
  ctl_rt::StoreU8(TaskCellAt(rt, ctl::kOwnDm1EnableCell), 1);
  SetParameter(rt, "CDmachinSpecType", 1101);  // a wheel loader of the first machine class
  SetParameter(rt, "CRFCHydOilTempErr", 95);   // hydraulic oil too hot from 95 °C
  SetParameter(rt, "CXCentralGrease", 1);
  SetParameter(rt, "CDCentrGrCyclesOnLowLvl", 3);
  // Greasing mode 2 pauses a fifth of the shift, so that a short shift greases too.
  SetParameter(rt, "CDCentrGrTimeMode2", std::max(5.0, std::round(minutes_ * 60.0 / 5.0)));
  SetParameter(rt, "CDCentrGrPulsesPerCycle", 10);
  SetParameter(rt, "CDCentrGrLevelOKDelay", 2000);
  SetParameter(rt, "CDCentrGrDelay4TactErr", 30);
  // The valve adjustment: each step ramps from 300 to 900 mA at 100 mA/s and stores the current
  // (less 20) at which its cylinder has moved half a percent.
  SetParameter(rt, "CRSWEEHValveAdjCurrStart", 300);
  SetParameter(rt, "CRSWEEHValveAdjCurrEnd", 900);
  SetParameter(rt, "CRSWEEHValveAdjCurrStep", 100);
  SetParameter(rt, "CRSWEEHValveAdjCurrRedSv", 20);
  SetParameter(rt, "CRSWEEHValveAdjPosDiff", 0.5);

  // The payload weighing in its internal branch on the lift's boom pressure; the cylinder's bore
  // is the weighing lift's (0.008 m²).
  const std::pair<const char*, double> weighing[] = {
      {"CXWGHTModule", 1},
      {"CXWGHTInternAlgEna", 1},
      {"CXWEBoomPressSensor", 1},
      {"CDWGHTBuckNormFact", 3000},
      {"CDWGHTTargetTol", 100},
      {"CDWGHTBucketNullMax_WGHTAlgorithm", 500},
      {"CDWGHTAlgBucketEvalMin_WGHTAlgorithm", 200},
      {"CDWGHTNullMaxTimeout", 36000},
      {"CRWEGeo_DK", 100.93},
      {"CRWEGeo_DKS", 0.0},
      {"CRWGHTAlgInputFltAlpha_WGHTAlgorithm", 0.3},
      {"CRWGHTAlgPCTOTThrHi_WGHTAlgorithm", 220.0},
      {"CRWGHTAlgVMax4PCTOT_WGHTAlgorithm", 0.5},
      {"CRWGHTEstForceMaxDiff_WGHTAlgorithm", 30.0},
      {"CRWGHTEstLiftAngleSigMin_WGHTAlgorithm", 20.0},
      {"CRWGHTEstLiftAngleSigMax_WGHTAlgorithm", 90.0},
      {"CRWGHTEstBucketPosMin_WGHTAlgorithm", 50.0},
      {"CRWGHTAlgBucketCylLenMin_WGHTAlgorithm", 80.0},
      {"CRWGHTEstBuckMaxChg_WGHTAlgorithm", 5.0},
      {"CRWGHTAlgLiftAngleDelta_WGHTAlgorithm", 25.0},
      {"CRWGHTAlgLiftCylPercMin_WGHTAlgorithm", 10.0},
      {"CRWGHTAlgLiftCylPercMax_WGHTAlgorithm", 90.0},
      {"CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm", 5.0},
  };
  for (const auto& [name, value] : weighing) SetParameter(rt, name, value);
  // The event task's limits of the force spread (kN) and the lift-speed spread, in cells of its
  // own; the fan's parameters stay at their defaults.
  ctl_rt::StoreReal(TaskCellAt(rt, ctl::kWeighingForceSpreadLimitCell), kWeighingForceSpreadLimit);
  ctl_rt::StoreReal(TaskCellAt(rt, ctl::kWeighingSpeedSpreadLimitCell), kWeighingSpeedSpreadLimit);
}

void Machine::Commission(ctl_host::HostRuntime& rt) const {
  // The weighing's curves of this lift for 0, 3,000 and 6,000 kg: the cylinder's force over the
  // lift stroke, kN, in the event task's retained cells (field i of curve k at 2045 - 5k - i).
  const weighing_test::LiftPlantConfig& c = lift_.config();
  const double payloads[3] = {0.0, 3000.0, 6000.0};
  auto write = [&rt](int cell, uint32_t word) {
    ctl_host::IecMemory& m = rt.Memory();
    m.WriteWord(ctl_host::Area::D, 2, cell, word);
    uint8_t* retain = m.RetainCell(ctl_host::Area::D, 2, cell);
    uint8_t* inverted = m.InvertedCell(ctl_host::Area::D, 2, cell);
    for (int b = 0; b < 4; ++b) {
      retain[b] = static_cast<uint8_t>(word >> (8 * b));
      inverted[b] = static_cast<uint8_t>(~retain[b]);
    }
  };
  auto real = [](double v) {
    uint32_t w;
    const float f = static_cast<float>(v);
    std::memcpy(&w, &f, sizeof w);
    return w;
  };
  // The weighing module's settings: memory 1 selected, one truck entered, the first of the three
  // selections, ready in the normal loading mode, the weighing window from 30 to 70 % of the lift
  // for both equipments, the zero's reference temperature.
  auto module = [&](size_t offset, uint32_t word) { write(ctl_root::kWeighingFirstCell + static_cast<int>(offset / 4), word); };
  module(offsetof(wght_module_stored_t, memories.selected), 1);
  module(offsetof(wght_module_stored_t, memories.entered_count), 1);
  module(offsetof(wght_module_stored_t, selection), 1);
  module(offsetof(wght_module_stored_t, saved_state), 4);
  for (size_t k = 0; k < 2; ++k) {
    module(offsetof(wght_module_stored_t, lower) + 4 * k, real(30.0));
    module(offsetof(wght_module_stored_t, width) + 4 * k, real(40.0));
  }
  module(offsetof(wght_module_stored_t, zero_temperature), real(45.0));
  for (int k = 0; k < 3; ++k) {
    const double g = 9.81e-3 * (c.arm_mass + payloads[k]);
    const int cell = 2045 - 5 * k;
    write(cell, 1);
    write(cell - 1, static_cast<uint32_t>(static_cast<int32_t>(payloads[k])));
    write(cell - 2, real(-0.00004 * g));
    write(cell - 3, real(0.006 * g));
    write(cell - 4, real(g));
  }
}

void Machine::EngineGroups(ctl_host::CanBus& bus, uint64_t cycle) const {
  const double rpm = drive_.engine_speed;
  const auto speed = static_cast<uint16_t>(rpm / 0.125);
  bus.Push(1, 0x0CF00400u, {0xF0, 125, 140, static_cast<uint8_t>(speed), static_cast<uint8_t>(speed >> 8), 0x00,
                            static_cast<uint8_t>(rpm > 400 ? 0 : 0xF), 0xFF});
  if (cycle % 67 != 0) return;
  bus.Push(1, 0x18FEEE00u, {85 + 40, 40 + 40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const uint8_t oil = rpm > 400 ? 75 : 0;  // 3 bar running
  bus.Push(1, 0x18FEEF00u, {0xFF, 0xFF, 0xFF, oil, 0xFF, 0xFF, 0xFF, 0xFF});
  bus.Push(1, 0x18FEF600u, {0xFF, 0xFF, 0xFF, 0xFF, 20, 0xFF, 0xFF, 0xFF});  // 1 kPa across the filter
}

void Machine::StartPeers(ctl_host::HostRuntime& rt, uint64_t from_us, uint64_t until_us) const {
  engine_.Start(rt.Can(), 1, from_us, until_us);
  j1939_testing::StartTransmission(rt.Can(), 1, from_us, until_us);
}

double Machine::LiftJoystick(const Step& s, uint64_t i) {
  if (i == 0) target_ = 0;
  while (target_ < s.lift_to.size()) {
    const double to = s.lift_to[target_];
    const double at = we_.lift.position;
    if (at < to - 1.5) return 100.0;
    if (at > to + 1.5) return -100.0;
    ++target_;
  }
  return 0.0;
}

void Machine::Inputs(uint8_t* io, const Step& s, uint64_t i, uint64_t n) {
  using namespace ctl_root;
  step_ = &s;

  // The driver sets the lever to the step's direction and works the pedal toward the step's speed;
  // the module's pump and motor currents move the machine (Outputs). In the first second after the
  // release the driver pushes against the brake held for its check.
  braked_ = s.brake_closed || held_;
  building_ = !s.brake_closed && s.travel > 0 && i < 67;
  brake_.Step(building_, 220.0f, 20.0f, braked_ || building_, s.travel < 0 ? -1 : 1, kCycleMs);
  const double target = std::fabs(s.travel);
  if (building_) pedal_ = 50.0;
  else if (target == 0.0 || braked_) pedal_ = 0.0;
  else pedal_ = std::clamp(pedal_ + 0.2 * (target - drive_.machine_speed), 0.0, 100.0);
  travel_ = braked_ || building_ ? brake_.speed() : (s.travel < 0 ? -1.0 : 1.0) * drive_.machine_speed;
  const double pressure = building_ ? brake_.pressure() : drive_.high_pressure;

  ctl_rt::StoreReal(io + kRawDrivePedals, static_cast<float>(pedal_));
  ctl_rt::StoreReal(io + kRawDriveHighPressure, static_cast<float>(pressure));
  ctl_rt::StoreReal(io + kRawMotorSpeed, braked_ || building_ ? 0.0f : drive_.motor_speed);
  ctl_rt::StoreReal(io + kRawDrivePressure, static_cast<float>(pressure));
  ctl_rt::StoreU8(io + kRawParkBrake, s.brake_closed ? 1 : 0);
  ctl_rt::StoreU8(io + kRawParkBrake + 1, 1);
  const bool release = s.release_at_end && i + 40 >= n;
  ctl_rt::StoreU8(io + kRawParkBrake + 2, release ? 1 : 0);
  // The lever stays in neutral while the driver does not mean to drive.
  const int32_t lever = s.travel < 0 ? -1 : s.travel > 0 ? 1 : 0;
  ctl_rt::StoreU32(io + kRawTravelDirection, static_cast<uint32_t>(lever));
  ctl_rt::StoreReal(io + kRawEngineSpeed, drive_.engine_speed);
  ctl_rt::StoreReal(io + kRawTravelSpeed, static_cast<float>(travel_));

  // The driver's joysticks; the bucket scoops at the end of the fill.
  if (s.fill_kg >= 0.0 && i + 1 == n) lift_.Fill(s.fill_kg);
  ctl_rt::StoreReal(io + kRawLiftJoystick, static_cast<float>(LiftJoystick(s, i)));
  double bucket = s.bucket;
  if (bucket > 0.0 && we_.bucket.position >= 95.0f) bucket = 0.0;  // rolled back: the driver lets go
  if (bucket < 0.0 && we_.bucket.position <= 20.0f) bucket = 0.0;  // tipped out
  ctl_rt::StoreReal(io + kRawBucketJoystick, static_cast<float>(bucket));

  // The crossed angle sensors over the linkage's angles.
  const double share = static_cast<double>(i) / static_cast<double>(n);
  we_.lift_sensors.fault[0] = share >= s.sensor_open_from && share < s.sensor_open_to ? we_testing::SensorFault::kOpen
                                                                                     : we_testing::SensorFault::kNone;
  float signal[2];
  we_.lift_sensors.Read(static_cast<float>(geometry_.gamma_deg * kRad / kGammaMax * 100.0), signal);
  for (int k = 0; k < 2; ++k) ctl_rt::StoreReal(io + kRawLiftSensors + 4 * k, signal[k]);
  const double omega = geometry_.second_deg * kRad;
  we_.bucket_sensors.Read(static_cast<float>((omega - omega_1_) / (omega_2_ - omega_1_) * 100.0), signal);
  for (int k = 0; k < 2; ++k) ctl_rt::StoreReal(io + kRawBucketSensors + 4 * k, signal[k]);
  // The lift cylinder carries the weighing lift's load; the tilt cylinder the working plant's.
  ctl_rt::StoreReal(io + kRawLiftPiston, static_cast<float>(lift_.out().pressure));
  ctl_rt::StoreReal(io + kRawLiftRod, 0.0f);
  ctl_rt::StoreReal(io + kRawTilt1, we_.bucket.pressure);
  ctl_rt::StoreReal(io + kRawTilt2, 0.0f);

  ctl_rt::StoreReal(io + kRawSupplyVoltage, 27.6f);
  ctl_rt::StoreReal(io + kRawEngineHighPressure, 250.0f);
  ctl_rt::StoreU8(io + kRawEhEnable, drive_.engine_speed > 400.0f ? 1 : 0);
  using climate_testing::CoolerPlant;
  const float temperatures[4] = {cooler_.Reading(CoolerPlant::kChargeAir), cooler_.Reading(CoolerPlant::kHydOil),
                                 cooler_.Reading(CoolerPlant::kCoolant), static_cast<float>(cooler_.Ambient())};
  for (int k = 0; k < 4; ++k) ctl_rt::StoreReal(io + kRawTemperatures + 4 * k, temperatures[k]);
  ctl_rt::StoreU8(io + kRawGreaseLevel, grease_.level_ok() ? 1 : 0);
  ctl_rt::StoreU32(io + kRawGreaseTact, static_cast<uint32_t>(grease_.tact()));
  ctl_rt::StoreU32(io + kRawDisplayKey, static_cast<uint32_t>(i < 3 ? s.key : 0));
}

namespace {

// A current the module put out, 0 when it is not a number.
float Current(const uint8_t* io, size_t offset) {
  const float v = ctl_rt::LoadReal(io + offset);
  return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

void Machine::Outputs(const uint8_t* io) {
  using namespace ctl_root;
  const double dt = kCycleMs / 1000.0;
  // The drive on the module's currents and second-gear valve; the engine follows the driver's hand
  // throttle and starts on the starter when the driver asks for speed.
  drive_testing::HydroInputs h;
  h.pump_ma = std::max(Current(io, kRawPumpCurrents), Current(io, kRawPumpCurrents + 4));
  h.motor_ma = Current(io, kRawMotorCurrent);
  h.clutch_ma = Current(io, kRawClutchCurrent);
  h.second_gear = ctl_rt::LoadU8(io + kRawDriveOutputs + 1) != 0;
  h.engine_demand_rpm = step_ != nullptr ? static_cast<float>(step_->rpm) : 0.0f;
  h.starter = drive_.stalled && h.engine_demand_rpm > 0.0f;
  h.braked = braked_ || building_;
  drive_.Step(h, kCycleMs);

  float current[4];
  const size_t at[4] = {kRawLiftUpCurrent, kRawLiftDownCurrent, kRawBucketUpCurrent, kRawBucketDownCurrent};
  for (int k = 0; k < 4; ++k) {
    current[k] = ctl_rt::LoadReal(io + at[k]);
    if (!std::isfinite(current[k])) {
      nan_current_ = true;
      current[k] = 0.0f;
    }
    max_current_ = std::max(max_current_, static_cast<double>(current[k]));
  }
  we_.engine_rpm = drive_.engine_speed;
  we_.Step(current[0], current[1], current[2], current[3], static_cast<float>(dt));
  geometry_ = linkage_.Read(we_.lift.position, we_.bucket.position);
  lift_.SetOil(oil());
  lift_.Follow(we_.lift.position, we_.bucket.position, dt);

  held_ = ctl_rt::LoadU8(io + kRawParkBrakeHold) != 0;
  const bool pump = ctl_rt::LoadU8(io + kRawGreasePump) != 0;
  pump_seen_ = pump_seen_ || pump;
  grease_.Step(pump, kCycleMs);
  const bool running = drive_.engine_speed > 400.0f;
  cooler_.SetLoad(running ? 0.3 + 0.4 * drive_.engine_speed / 2000.0 : 0.0);
  cooler_.Step(dt, ctl_rt::LoadReal(io + kRawFanCurrent), ctl_rt::LoadU8(io + kRawFanReversingValve) != 0);
  if (running) running_s_ += dt;
  distance_m_ += std::fabs(travel_) / 3.6 * dt;
}

}  // namespace ctl_scenario
