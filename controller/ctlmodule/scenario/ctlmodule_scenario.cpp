// ctlmodule_scenario: the module loaded into the host run-time with a machine around it, driven
// through a working shift over simulated minutes: key on, engine start, drive, fill, lift, hold,
// dump, return, stop, a power cycle and a restart. It checks what the machine's root runs today
// against the machine (operating time, valve currents, greasing, the module's own frames on the
// engine line as tshark decodes them, machine messages) and writes a summary, a CSV trace and the
// captures of the engine line.
#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "display_std_lib/command_runner.h"
#include "engine_peer.h"
#include "parameter_cells.h"
#include "persistence_map.h"
#include "raw_io.h"
#include "we_plant.h"

namespace {

constexpr int kCycleMs = 15;

struct Options {
  std::string module = CTLMODULE_PATH;
  std::string out = "ctlmodule_scenario_out";
  double minutes = 10.0;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: ctlmodule_scenario [--minutes N] [--out DIR] [--module PATH]\n"
               "  Runs ctlmodule on the host run-time through a simulated working shift and checks it.\n"
               "  --minutes N    simulated length of the shift (default 10)\n"
               "  --out DIR      where summary.txt, trace.csv and the captures go (default %s)\n"
               "  --module PATH  the module to load (default the built ctlmodule.so)\n"
               "  --version      the module's registered version and environment, and its build\n"
               "  --help         this text\n",
               "ctlmodule_scenario_out");
}

// One controller power-on: a run-time and a fresh copy of the module on it.
struct Controller {
  // The calendar goes on across power cycles: `elapsed_s` after the first power-on.
  Controller(const Options& o, const std::string& dir, std::shared_ptr<const ctl_host::NonVolatileImage> image,
             uint32_t elapsed_s = 0) {
    ctl_host::HostRuntime::Options options{dir};
    options.calendar_start_s += elapsed_s;
    options.non_volatile = std::move(image);
    rt = std::make_unique<ctl_host::HostRuntime>(options);
    std::string error;
    module = ctl_host::LoadedModule::Open(o.module, &error, dir);
    if (!module) throw std::runtime_error("cannot load " + o.module + ": " + error);
  }
  ~Controller() {
    module.reset();
    rt.reset();
  }
  std::unique_ptr<ctl_host::HostRuntime> rt;
  std::unique_ptr<ctl_host::LoadedModule> module;
};

// What the module registered when it was bound: version, environment, build date and time.
std::vector<std::string> Registration(ctl_host::HostRuntime& rt) {
  for (const ctl_host::Call& c : rt.Calls())
    if (c.slot == 19) return {c.Text(0), c.Text(1), c.Text(2), c.Text(3)};
  return {};
}

void SetParameter(ctl_host::HostRuntime& rt, const char* name, double value, char kind) {
  uint8_t* cell = ctl_root::ParameterAt(rt, name);
  if (cell == nullptr) throw std::runtime_error(std::string("no parameter ") + name);
  if (kind == 'R') ctl_rt::StoreReal(cell, static_cast<float>(value));
  else if (kind == 'B') ctl_rt::StoreU8(cell, value != 0.0 ? 1 : 0);
  else ctl_rt::StoreU32(cell, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// The machine's parameters: engine line 1, a Z-bar loader, the central greasing in mode 2 with a
// pause of a fifth of the shift, so that a short shift greases too.
void Configure(ctl_host::HostRuntime& rt, double minutes) {
  SetParameter(rt, "CDCanLineEcu", 1, 'D');
  SetParameter(rt, "CDWEGeo_KinematicsType", 1, 'D');
  // The angle sensors' spans and scales (the plant's sensor pairs).
  for (const char* name : {"CRWELiftAngleSig1Min", "CRWELiftAngleSig2Min", "CRWEBuckAngleSig1Min", "CRWEBuckAngleSig2Min"})
    SetParameter(rt, name, 4000, 'R');
  for (const char* name : {"CRWELiftAngleSig1Max", "CRWELiftAngleSig2Max", "CRWEBuckAngleSig1Max", "CRWEBuckAngleSig2Max"})
    SetParameter(rt, name, 20000, 'R');
  SetParameter(rt, "CRWEGeo_gammaMax", 1.5, 'R');
  // Ride control on above 8 km/h, off below 6, both ways.
  for (const char* name : {"CRWERideCtrlSpdForwOn", "CRWERideCtrlSpdBackwOn"}) SetParameter(rt, name, 8, 'R');
  for (const char* name : {"CRWERideCtrlSpdForwOff", "CRWERideCtrlSpdBackwOff"}) SetParameter(rt, name, 6, 'R');
  SetParameter(rt, "CREHAdjOmega2", 2, 'R');
  SetParameter(rt, "CXSWEEHCheckEnable", 1, 'B');
  for (const char* name : {"CREHLiftUpCurrMax", "CREHLiftDnCurrMax", "CREHBuckUpCurrMax", "CREHBuckDnCurrMax"})
    SetParameter(rt, name, 1000, 'R');
  // The engine's groups are supervised: a silent engine would put its time-out messages.
  for (const char* check : {"CXTimeoutCheckFuelEcon", "CXTimeoutCheckDM1", "CXTimeoutCheckTBShutdwn", "CXTOutCheckSCRSrv2"})
    SetParameter(rt, check, 1, 'B');
  SetParameter(rt, "CDDelayTimeoutFuelEcon", 300, 'D');
  SetParameter(rt, "CDDelayTimeoutDM1", 1500, 'D');
  SetParameter(rt, "CDDelayTimeoutTBShutdown", 1500, 'D');
  SetParameter(rt, "CDDlyTimeoutSCRInfo2", 1500, 'D');
  // The engine state: speed, temperatures, oil and air-filter pressures supervised; the limits of
  // a healthy engine.
  for (const char* check : {"CXChkEngSpdTout", "CXTimeoutCheckET1", "CXTimeoutCheckEFLP", "CXTimeoutCheckEIEC"})
    SetParameter(rt, check, 1, 'B');
  SetParameter(rt, "CDDelayTimeoutECU", 300, 'D');
  for (const char* name : {"CDDelayTimeoutET1", "CDDelayTimeoutEFLP", "CDDelayTimeoutEIEC"})
    SetParameter(rt, name, 3000, 'D');
  SetParameter(rt, "CREngOverSpdWarn", 2300, 'R');
  SetParameter(rt, "CREngOverSpd", 2500, 'R');
  SetParameter(rt, "CREngFuelOverTemp", 95, 'R');
  SetParameter(rt, "CREngAirRestrValue", 6, 'R');
  SetParameter(rt, "CREngHighPressErr", 100, 'R');
  for (const char* delay : {"CDEngOverSpdWarnDelay", "CDEngOverSpdDelay", "CDEngFuelOverTempDelay", "CDEngAirRestDelay",
                            "CDEngHighPressErrDelay", "CDEngOilPressDelay"})
    SetParameter(rt, delay, 2000, 'D');
  // The park brake's holding check: forward above 200 bar, due every 10 minutes.
  SetParameter(rt, "CRSPBCheckVelocityMax", 2, 'R');
  SetParameter(rt, "DRSPBCheckPressFWD", 200, 'R');
  SetParameter(rt, "DRSPBCheckPressBWD", 180, 'R');
  SetParameter(rt, "CDSPBCheckInterval", 10, 'D');
  SetParameter(rt, "CDDisplayType", 5, 'D');  // the NAP display, fed over J1939
  SetParameter(rt, "CDmachinSpecType", 1101, 'D');  // a wheel loader of the first machine class
  SetParameter(rt, "CRFCHydOilTempErr", 95, 'R');  // hydraulic oil too hot from 95 °C
  SetParameter(rt, "CXCentralGrease", 1, 'B');
  SetParameter(rt, "CDCentrGrCyclesOnLowLvl", 3, 'D');
  SetParameter(rt, "CDCentrGrTimeMode2", std::max(5.0, std::round(minutes * 60.0 / 5.0)), 'D');
  SetParameter(rt, "CDCentrGrPulsesPerCycle", 10, 'D');
  SetParameter(rt, "CDCentrGrLevelOKDelay", 2000, 'D');
  SetParameter(rt, "CDCentrGrDelay4TactErr", 30, 'D');
}

// The driver's script: each step lasts a share of the shift.
struct Step {
  const char* name;
  double share;
  double rpm;
  double travel;  // km/h
  double lift;    // joystick percent
  double bucket;
  bool power_cycle_after;
  int32_t key = 0;  // the display's soft key, pressed in the step's first cycles
  bool brake_closed = false;
  bool release_at_end = false;  // the driver presses the brake release in the step's last 0.6 s
};
const Step kSteps[] = {
    {"key on", 0.02, 0, 0, 0, 0, false, 0, true},
    {"start", 0.03, 800, 0, 0, 0, false, 5902, true, true},  // greasing mode 2
    {"release brake, drive", 0.15, 1400, 8, 0, 0, false},
    {"fill", 0.08, 1600, 3, -20, 60, false}, {"lift", 0.12, 1800, 0, 70, 0, false},
    {"weigh", 0.05, 1200, 0, 0, 0, false},    {"dump", 0.05, 1200, 0, 0, -70, false},
    {"return", 0.15, 1400, -6, -50, 20, false}, {"stop", 0.05, 0, 0, 0, 0, false},
    {"brake on", 0.05, 0, 0, 0, 0, true, 0, true},
    {"restart", 0.25, 900, 0, 0, 0, false, 0, true},
};

// The machine around the module: the engine control unit's groups on the engine line (the
// machine tests' engine peer), an engine speed that follows the driver's speed with a lag, a lift arm
// and a bucket that move with the valve currents, a grease pump that gives a tact every 300 ms while
// it runs and a level switch that reports grease.
struct Plant {
  double rpm = 0, travel = 0, gamma = 5, omega = 40;
  we_testing::SensorPair lift_sensors{4000.0f, 20000.0f}, bucket_sensors{4000.0f, 20000.0f};
  double running_s = 0;  // the engine's running time as the plant saw it
  double distance_m = 0;
  int32_t tact = 0;
  int tact_ms = 0;
  bool pump_seen = false;
  double max_current = 0;
  bool nan_current = false;

  // Releasing the brake starts the park brake's holding check: the driver selects forward and
  // builds drive pressure for the first second while the check holds the brake.
  bool held = false;
  double pressure = 20;

  void Inputs(const Step& s, uint64_t cycle_in_step, uint64_t step_cycles) {
    rpm += (s.rpm - rpm) * 0.05;
    if (s.rpm == 0 && rpm < 50) rpm = 0;
    const bool building = !s.brake_closed && s.travel > 0 && cycle_in_step < 67;
    pressure = building ? 220.0 : 20.0;
    travel = held || s.brake_closed || building ? 0.0 : s.travel;
    ctl_rt::StoreReal(lzs_io_buffer + ctl_root::kRawDrivePressure, static_cast<float>(pressure));
    ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake, s.brake_closed ? 1 : 0);
    ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake + 1, 1);
    const bool release = s.release_at_end && cycle_in_step + 40 >= step_cycles;
    ctl_rt::StoreU8(lzs_io_buffer + ctl_root::kRawParkBrake + 2, release ? 1 : 0);
    // The lever stays in neutral while the driver does not mean to drive.
    const int32_t lever = s.travel < 0 ? -1 : s.travel > 0 ? 1 : 0;
    ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawTravelDirection, static_cast<uint32_t>(lever));
    using namespace ctl_root;
    ctl_rt::StoreReal(lzs_io_buffer + kRawEngineSpeed, static_cast<float>(rpm));
    ctl_rt::StoreReal(lzs_io_buffer + kRawTravelSpeed, static_cast<float>(travel));
    ctl_rt::StoreReal(lzs_io_buffer + kRawLiftJoystick, static_cast<float>(s.lift));
    ctl_rt::StoreReal(lzs_io_buffer + kRawBucketJoystick, static_cast<float>(s.bucket));
    // The crossed angle sensors: lift 0 ... 100 % over 0 ... 1.5 rad, bucket over 0 ... 2 rad.
    constexpr double kRad = 3.14159265358979 / 180.0;
    float signal[2];
    lift_sensors.Read(static_cast<float>(gamma * kRad / 1.5 * 100.0), signal);
    for (int i = 0; i < 2; ++i) ctl_rt::StoreReal(lzs_io_buffer + kRawLiftSensors + 4 * i, signal[i]);
    bucket_sensors.Read(static_cast<float>(omega * kRad / 2.0 * 100.0), signal);
    for (int i = 0; i < 2; ++i) ctl_rt::StoreReal(lzs_io_buffer + kRawBucketSensors + 4 * i, signal[i]);
    ctl_rt::StoreReal(lzs_io_buffer + kRawSupplyVoltage, 27.6f);
    ctl_rt::StoreReal(lzs_io_buffer + kRawEngineHighPressure, 250.0f);
    ctl_rt::StoreU8(lzs_io_buffer + kRawEhEnable, rpm > 400 ? 1 : 0);
    ctl_rt::StoreU8(lzs_io_buffer + kRawGreaseLevel, 1);
    // A warm machine on a mild day.
    const float temperatures[4] = {45.0f, 55.0f, 85.0f, 18.0f};
    for (int i = 0; i < 4; ++i) ctl_rt::StoreReal(lzs_io_buffer + kRawTemperatures + 4 * i, temperatures[i]);
    ctl_rt::StoreU32(lzs_io_buffer + kRawGreaseTact, static_cast<uint32_t>(tact));
    ctl_rt::StoreU32(lzs_io_buffer + kRawDisplayKey, static_cast<uint32_t>(cycle_in_step < 3 ? s.key : 0));
  }

  void Outputs() {
    using namespace ctl_root;
    double current[4];
    const size_t at[4] = {kRawLiftUpCurrent, kRawLiftDownCurrent, kRawBucketUpCurrent, kRawBucketDownCurrent};
    for (int i = 0; i < 4; ++i) {
      current[i] = ctl_rt::LoadReal(lzs_io_buffer + at[i]);
      if (!std::isfinite(current[i])) nan_current = true;
      max_current = std::max(max_current, current[i]);
    }
    // Speed of the arm and the bucket from the net current, degrees a cycle.
    gamma = std::clamp(gamma + (current[0] - current[1]) * 2e-5, 0.0, 80.0);
    omega = std::clamp(omega + (current[2] - current[3]) * 2e-5, 0.0, 90.0);
    held = ctl_rt::LoadU8(lzs_io_buffer + kRawParkBrakeHold) != 0;
    const bool pump = ctl_rt::LoadU8(lzs_io_buffer + kRawGreasePump) != 0;
    pump_seen = pump_seen || pump;
    if (pump && (tact_ms += kCycleMs) >= 300) {
      tact_ms = 0;
      ++tact;
    }
    if (rpm > 400) running_s += kCycleMs / 1000.0;
    distance_m += std::fabs(travel) / 3.6 * kCycleMs / 1000.0;
  }
};

// The engine control unit's running values: EEC1 every cycle, the temperatures, the oil and the
// air-filter pressures about every second, from a healthy engine at the plant's speed.
void EngineGroups(ctl_host::CanBus& bus, double rpm, uint64_t cycle) {
  const auto speed = static_cast<uint16_t>(rpm / 0.125);
  bus.Push(1, 0x0CF00400u, {0xF0, 125, 140, static_cast<uint8_t>(speed), static_cast<uint8_t>(speed >> 8), 0x00,
                            static_cast<uint8_t>(rpm > 400 ? 0 : 0xF), 0xFF});
  if (cycle % 67 != 0) return;
  bus.Push(1, 0x18FEEE00u, {85 + 40, 40 + 40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const uint8_t oil = rpm > 400 ? 75 : 0;  // 3 bar running
  bus.Push(1, 0x18FEEF00u, {0xFF, 0xFF, 0xFF, oil, 0xFF, 0xFF, 0xFF, 0xFF});
  bus.Push(1, 0x18FEF600u, {0xFF, 0xFF, 0xFF, 0xFF, 20, 0xFF, 0xFF, 0xFF});  // 1 kPa across the filter
}

struct Check {
  std::string what;
  bool ok;
  std::string detail;
};

// The frames on the engine line as tshark decodes a capture: count per "source:PGN".
std::map<std::string, int> LineFrames(const std::string& pcap, bool* decoded) {
  const auto result = vemtic::Commands().Run({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields",
                                              "-e", "j1939.pgn", "-e", "j1939.src_addr"},
                                             std::chrono::milliseconds(60000));
  *decoded = result.exit_code == 0;
  std::map<std::string, int> pgns;
  std::istringstream out(result.output);
  for (std::string line; std::getline(out, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    ++pgns[line.substr(tab + 1) + ":" + line.substr(0, tab)];
  }
  return pgns;
}

int Run(const Options& o) {
  std::filesystem::create_directories(o.out);
  const std::string work = o.out + "/controller";
  std::filesystem::create_directories(work);
  std::ofstream trace(o.out + "/trace.csv");
  trace << "s,step,rpm,travel_kmh,gamma_deg,omega_deg,lift_up_mA,lift_down_mA,bucket_up_mA,bucket_down_mA,"
           "engine_s_module,grease_pump\n";

  const double total_cycles = o.minutes * 60000.0 / kCycleMs;
  Plant plant;
  std::shared_ptr<ctl_host::NonVolatileImage> image;
  std::vector<std::string> registration;
  std::set<uint32_t> message_codes;
  uint64_t message_puts = 0;
  std::map<uint32_t, std::map<uint32_t, int>> message_transitions;  // code -> transition -> count
  std::vector<std::string> captures;
  std::map<std::string, int> line_frames;  // "source:PGN"
  std::map<std::string, int> own_pgns;
  bool decoded = true;
  int32_t engine_s_module = 0;
  int power_on = 0;
  std::vector<int32_t> stamps;  // the forward check's stamp at the end of each power-on
  uint64_t cycle = 0;
  std::map<std::string, bool> brake_at_end;  // the park brake's close output at each step's end

  size_t step = 0;
  while (step < sizeof kSteps / sizeof kSteps[0]) {
    Controller c(o, work, image, static_cast<uint32_t>(cycle * kCycleMs / 1000));
    ctl_host::HostRuntime& rt = *c.rt;
    ++power_on;
    Configure(rt, o.minutes);
    const std::string pcap = o.out + "/capture-" + std::to_string(power_on) + ".pcap";
    rt.Can().StartCapture(pcap);
    captures.push_back(pcap);
    if (rt.Bind(c.module->Entry()) != 0) throw std::runtime_error("the module refused the binding");
    if (registration.empty()) registration = Registration(rt);
    rt.StartProgram();
    // The engine control unit on the engine line for the whole power-on.
    machine_testing::EngineMessagePeer engine;
    engine.Start(rt.Can(), 1, 0, static_cast<uint64_t>(o.minutes * 60e6) + 1'000'000);
    rt.SetRecording(false);
    bool cycled = false;
    for (; step < sizeof kSteps / sizeof kSteps[0] && !cycled; ++step) {
      const Step& s = kSteps[step];
      const uint64_t cycles = static_cast<uint64_t>(s.share * total_cycles);
      for (uint64_t i = 0; i < cycles; ++i, ++cycle) {
        plant.Inputs(s, i, cycles);
        EngineGroups(rt.Can(), plant.rpm, cycle);
        rt.RunMainCycles(1);
        plant.Outputs();
        if (i + 1 == cycles && power_on == 1)
          brake_at_end[s.name] = ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawDriveOutputs + 3) != 0;
        engine_s_module = rt.Memory().ReadInt(ctl_host::Area::D, 2, ctl_root::kOpTimeFirstSecondsCell);
        if (cycle % 67 == 0) {
          char row[256];
          std::snprintf(row, sizeof row, "%.2f,%s,%.0f,%.1f,%.2f,%.2f,%.1f,%.1f,%.1f,%.1f,%d,%d\n",
                        static_cast<double>(cycle) * kCycleMs / 1000.0, s.name, plant.rpm, plant.travel,
                        plant.gamma, plant.omega, ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawLiftUpCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawLiftDownCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawBucketUpCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawBucketDownCurrent), engine_s_module,
                        ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawGreasePump));
          trace << row;
        }
      }
      cycled = s.power_cycle_after;
    }
    for (const ctl_host::MessagePut& put : rt.Messages().puts) {
      if (put.transition == 0) message_codes.insert(put.code);  // raised, not cleared
      ++message_transitions[put.code][put.transition];
    }
    message_puts += rt.Messages().put_count;
    stamps.push_back(rt.Memory().ReadInt(ctl_host::Area::D, 2, 1976));
    rt.Can().StopCapture();
    bool ok = true;
    for (const auto& [key, n] : LineFrames(pcap, &ok)) {
      line_frames[key] += n;
      if (key.rfind("33:", 0) == 0) own_pgns[key.substr(3)] += n;
    }
    decoded = decoded && ok;
    image = std::make_shared<ctl_host::NonVolatileImage>(rt.Memory().SaveNonVolatile());
  }

  std::vector<Check> checks;
  const double plant_s = plant.running_s;
  const double diff = std::fabs(engine_s_module - plant_s);
  char text[256];
  std::snprintf(text, sizeof text, "module %d s, plant %.1f s", engine_s_module, plant_s);
  checks.push_back({"operating time within 1 % of the plant's (and 1 s)", diff <= 0.01 * plant_s + 1.0, text});
  checks.push_back({"valve currents finite", !plant.nan_current, ""});
  std::snprintf(text, sizeof text, "largest %.0f mA", plant.max_current);
  checks.push_back({"valve currents within the current limits", plant.max_current <= 1000.0, text});
  checks.push_back({"the arm answered the joystick", plant.gamma > 5.0 || plant.max_current > 0.0, ""});
  std::snprintf(text, sizeof text, "stamps %d, %d", stamps.empty() ? 0 : stamps.front(),
                stamps.empty() ? 0 : stamps.back());
  checks.push_back({"the park brake's check passed and its stamp is there after the restart",
                    stamps.size() == 2 && stamps[0] != 0 && stamps[1] == stamps[0], text});
  checks.push_back({"the grease pump ran", plant.pump_seen, "tacts " + std::to_string(plant.tact)});
  // Held from key-on until the driver's release in neutral, open for the drive.
  checks.push_back({"the park brake held at key-on and open while driving",
                    brake_at_end["key on"] && !brake_at_end["release brake, drive"] && !brake_at_end["return"], ""});
  std::string engine_groups;
  int engine_frames = 0;
  for (const auto& [key, n] : line_frames)
    if (key.rfind("0:", 0) == 0) {
      engine_groups += key.substr(2) + ":" + std::to_string(n) + " ";
      engine_frames += n;
    }
  checks.push_back({"tshark decoded the captures", decoded, ""});
  checks.push_back({"the engine's groups were on the line", engine_frames > 0, engine_groups});
  std::string pgns;
  for (const auto& [pgn, n] : own_pgns) pgns += pgn + ":" + std::to_string(n) + " ";
  const bool display = own_pgns.count("65298") && own_pgns.count("65299") && own_pgns.count("65300");
  checks.push_back({"the NAP display's frames (65298 to 65300) from 0x21", display, pgns});
  // CCVS every 90 ms (the sixth cycle): the engine's status of the machine's speed, brake and clutch.
  const int ccvs = own_pgns.count("65265") ? own_pgns["65265"] : 0;
  checks.push_back({"the engine-status frame (65265) from 0x21 about every 90 ms",
                    std::abs(ccvs - static_cast<int>(cycle / 6)) <= 4, "frames " + std::to_string(ccvs)});
  // The messages the shift must bring, and nothing else: the start information of the machine data
  // at each power-on and the engine's trouble code (SPN 100, FMI 1) that the engine's DM1 reports.
  const std::set<uint32_t> expected = {0x8500A36Fu, 0x01006400u};
  std::string stray, missing;
  for (uint32_t code : message_codes)
    if (!expected.count(code)) {
      std::snprintf(text, sizeof text, "%08X ", code);
      stray += text;
    }
  for (uint32_t code : expected)
    if (!message_codes.count(code)) {
      std::snprintf(text, sizeof text, "%08X ", code);
      missing += text;
    }
  checks.push_back({"the expected machine messages came", missing.empty(), missing.empty() ? "" : "missing " + missing});
  checks.push_back({"no stray machine message", stray.empty(), stray});
  std::snprintf(text, sizeof text, "own DM1 frames: %d", own_pgns.count("65226") ? own_pgns["65226"] : 0);
  const std::string own_dm1 = text;

  std::ofstream summary(o.out + "/summary.txt");
  std::ostringstream s;
  s << "ctlmodule scenario: " << o.minutes << " simulated minutes, " << power_on << " power-ons, " << cycle
    << " main cycles\n";
  if (registration.size() == 4)
    s << "module " << registration[0] << " environment " << registration[1] << " built " << registration[2] << " "
      << registration[3] << "\n";
  std::snprintf(text, sizeof text, "plant: engine ran %.1f s, travelled %.0f m, arm at %.1f deg\n", plant.running_s,
                plant.distance_m, plant.gamma);
  s << text;
  s << own_dm1 << "\n";
  s << "machine messages put: " << message_puts << ", codes:";
  for (const auto& [code, transitions] : message_transitions) {
    std::snprintf(text, sizeof text, " %08X", code);
    s << text << "(";
    for (const auto& [t, n] : transitions) s << (t == 0 ? "raised " : t == 1 ? "cleared " : "other ") << n << " ";
    s << ")";
  }
  s << "\n";
  int failed = 0;
  for (const Check& k : checks) {
    s << (k.ok ? "ok   " : "FAIL ") << k.what << (k.detail.empty() ? "" : " (" + k.detail + ")") << "\n";
    failed += k.ok ? 0 : 1;
  }
  s << "not checked yet (the root does not run them): distance against the drive, the weighed load\n";
  s << "trace: " << o.out << "/trace.csv; captures:";
  for (const std::string& c : captures) s << " " << c;
  s << "\n";
  summary << s.str();
  std::fputs(s.str().c_str(), stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool version = false;
  static const option kLong[] = {{"minutes", required_argument, nullptr, 'm'},
                                 {"out", required_argument, nullptr, 'o'},
                                 {"module", required_argument, nullptr, 'M'},
                                 {"version", no_argument, nullptr, 'v'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", kLong, nullptr)) != -1;) {
    switch (c) {
      case 'm': {
        char* end = nullptr;
        o.minutes = std::strtod(optarg, &end);
        if (end == optarg || *end != '\0' || !(o.minutes > 0.0) || o.minutes > 24 * 60) {
          std::fprintf(stderr, "ctlmodule_scenario: --minutes wants a number of minutes above 0, up to 1440\n");
          return 2;
        }
        break;
      }
      case 'o': o.out = optarg; break;
      case 'M': o.module = optarg; break;
      case 'v': version = true; break;
      case 'h': Usage(stdout); return 0;
      default: Usage(stderr); return 2;
    }
  }
  if (optind < argc) {
    Usage(stderr);
    return 2;
  }
  try {
    if (version) {
      ctl_host::TempDir dir;
      Controller c(o, dir.path(), nullptr);
      if (c.rt->Bind(c.module->Entry()) != 0) throw std::runtime_error("the module refused the binding");
      const std::vector<std::string> r = Registration(*c.rt);
      if (r.size() != 4) throw std::runtime_error("the module registered no version");
      std::printf("ctlmodule %s environment %s built %s %s\n", r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str());
      return 0;
    }
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ctlmodule_scenario: %s\n", e.what());
    return 1;
  }
}
