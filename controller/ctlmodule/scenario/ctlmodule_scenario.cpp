// ctlmodule_scenario: the module loaded into the host run-time with a wheel loader around it (the
// packages' own plants and peers), driven through a working shift over simulated minutes: key on,
// engine start, brake release and drive, an empty lift, fill, lift, weigh, dump, return, stop,
// brake on, a power cycle and a restart. It checks the machine's root against the machine
// (operating time, distance, weighed load, valve currents, park brake stamps, greasing, the
// module's own frames on the engine line as tshark decodes them, machine messages) and writes a
// summary, a CSV trace and the captures of the engine line. A check the module cannot answer yet
// (its root does not run the function) is reported as not run; --strict counts it as failed.
#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "machine.h"
#include "parameter_cells.h"
#include "persistence_map.h"
#include "raw_io.h"
#include "readings.h"
#include "weighing/wght_module.h"

namespace {

using ctl_scenario::kCycleMs;

struct Options {
  std::string module = CTLMODULE_PATH;
  std::string out = "ctlmodule_scenario_out";
  double minutes = 10.0;
  bool strict = false;
};

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: ctlmodule_scenario [--minutes N] [--out DIR] [--module PATH] [--strict]\n"
               "  Runs ctlmodule on the host run-time through a simulated working shift and checks it.\n"
               "  --minutes N    simulated length of the shift (default 10; the weighing's warm-up\n"
               "                 lifts and the valve adjustment's steps want 3 at least)\n"
               "  --out DIR      where summary.txt, trace.csv and the captures go (default %s)\n"
               "  --module PATH  the module to load (default the built ctlmodule.so)\n"
               "  --strict       a check the module cannot answer yet counts as failed\n"
               "  --version      the module's registered version and environment, and its build\n"
               "  --help         this text\n"
               "  Exit status: 0 every check passed (with checks not run unless --strict), 1 a check\n"
               "  failed or did not run under --strict, or the module could not be loaded or run, 2 a\n"
               "  wrong command line.\n",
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

enum class Outcome { kOk, kFail, kNotRun };
struct Check {
  std::string what;
  Outcome outcome;
  std::string detail;
};
Check Verdict(std::string what, bool ok, std::string detail = "") {
  return {std::move(what), ok ? Outcome::kOk : Outcome::kFail, std::move(detail)};
}

// The captures hold SocketCAN frames; tshark shows them as J1939 only when told to.
constexpr const char* kJ1939Decode[] = {"-d", "can.subdissector,j1939"};

// A capture as tshark decodes it: one line a frame, "PGN<tab>source<tab>data hex".
bool Decode(const std::string& pcap, std::string* fields) {
  const auto result = vemtic::Commands().Run({"tshark", "-r", pcap, kJ1939Decode[0], kJ1939Decode[1], "-T", "fields",
                                              "-e", "j1939.pgn", "-e", "j1939.src_addr", "-e", "j1939.data"},
                                             std::chrono::milliseconds(60000));
  *fields = result.output;
  return result.exit_code == 0;
}

// The frames on the engine line in decoded lines: count per "source:PGN".
std::map<std::string, int> LineFrames(const std::string& fields) {
  std::map<std::string, int> pgns;
  std::istringstream out(fields);
  for (std::string line; std::getline(out, line);) {
    std::istringstream words(line);
    std::string pgn, source;
    if (line.find('\t') == std::string::npos || !(words >> pgn >> source)) continue;
    ++pgns[source + ":" + pgn];
  }
  return pgns;
}

// The correction values the valve adjustment stores, one a step (D area, bank 1): the first three;
// the fourth step runs only on the machine type that has it.
constexpr int kValveAdjustCells[] = {2004, 2003, 2002};

// One word of the weighing module's stored column as the root keeps it in its retained cells.
int32_t WeighingWord(ctl_host::HostRuntime& rt, size_t offset) {
  return rt.Memory().ReadInt(ctl_host::Area::D, 2, ctl_root::kWeighingFirstCell + static_cast<int>(offset / 4));
}

// The service tool on the engine line: a write request (PGN 0xFFF0, from 0xF9) and the module's
// answer in hex.
struct ServiceTool : ctl_host::CanPeer {
  void Write(ctl_host::CanBus& bus, uint16_t did, uint8_t byte_3, uint8_t byte_4) {
    ctl_host::CanFrame f;
    f.id = 6u << 26 | 0xFFF0u << 8 | 0xF9u;
    const uint8_t data[8] = {0x80, static_cast<uint8_t>(did & 0xFF), static_cast<uint8_t>(did >> 8), byte_3, byte_4,
                             0xFF, 0xFF, 0xFF};
    f.message.length = 8;
    std::memcpy(f.message.data, data, sizeof data);
    bus.Push(1, f);
  }
  void OnSent(ctl_host::CanBus&, int, const ctl_host::CanFrame& f, uint64_t) override {
    if ((f.id >> 8 & 0x3FFFF) != 0xFFF0u || (f.id & 0xFF) != 0x21u) return;
    answer.clear();
    for (int i = 0; i < f.message.length; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", f.message.data[i]);
      answer += b;
    }
  }
  std::string answer;
};

int Run(const Options& o) {
  std::filesystem::create_directories(o.out);
  const std::string work = o.out + "/controller";
  std::filesystem::create_directories(work);
  std::ofstream trace(o.out + "/trace.csv");
  trace << "s,step,rpm,travel_kmh,lift_stroke_pct,tilt_stroke_pct,gamma_deg,lift_bar,payload_kg,oil_C,fan_pct,"
           "lift_up_mA,lift_down_mA,bucket_up_mA,bucket_down_mA,engine_s_module,grease_pump,weighed_total_kg,"
           "weighed_last_kg,buckets\n";

  const std::vector<ctl_scenario::Step>& shift = ctl_scenario::Shift();
  const double total_cycles = o.minutes * 60000.0 / kCycleMs;
  ctl_scenario::Machine machine(o.minutes);
  std::shared_ptr<ctl_host::NonVolatileImage> image;
  std::vector<std::string> registration;
  std::set<uint32_t> message_codes;
  uint64_t message_puts = 0;
  std::map<uint32_t, std::map<uint32_t, int>> message_transitions;  // code -> transition -> count
  std::vector<std::string> captures;
  std::map<std::string, int> line_frames;  // "source:PGN"
  std::map<std::string, int> own_pgns;
  std::map<std::string, bool> brake_at_end;  // the park brake's close output at each step's end
  bool decoded = true;
  int32_t engine_s_module = 0;
  double top_speed = 0;  // km/h, the plant's
  int power_on = 0;
  std::vector<int32_t> stamps;  // the forward check's stamp at the end of each power-on
  int32_t weighed_kg = 0, weighed_buckets = 0;
  float fan_min_speed = NAN, fan_oil_d = NAN;
  int32_t total_after_restart = 0;
  bool distance_run = false;
  std::vector<ctl_scenario::DisplayView> display_views;  // per power-on
  std::vector<std::vector<float>> adjustments;  // the valve adjustment's values at each power-on's end
  double distance_module_m = 0.0;
  uint64_t cycle = 0;
  // The service tool adjusts the fan's current at full speed (50031, 850 mA) once with the engine
  // off, which the module refuses, and once with it running.
  constexpr int kFanAdjustMa = 850;
  const std::set<std::string> fan_adjust_steps = {"key on", "return"};
  ServiceTool tool;
  std::map<std::string, std::string> fan_answers;  // step -> the answer's bytes
  std::vector<float> fan_current_at_end;           // CRFCFanCurrMin at each power-on's end

  size_t step = 0;
  while (step < shift.size()) {
    Controller c(o, work, image, static_cast<uint32_t>(cycle * kCycleMs / 1000));
    ctl_host::HostRuntime& rt = *c.rt;
    ++power_on;
    machine.Configure(rt);
    if (power_on == 1) machine.Commission(rt);
    const std::string pcap = o.out + "/capture-" + std::to_string(power_on) + ".pcap";
    rt.Can().StartCapture(pcap);
    captures.push_back(pcap);
    rt.Can().AddPeer(1, &tool);
    if (rt.Bind(c.module->Entry()) != 0) throw std::runtime_error("the module refused the binding");
    if (registration.empty()) registration = Registration(rt);
    rt.StartProgram();
    // The engine control unit and the transmission on the engine line for the whole power-on.
    machine.StartPeers(rt, 0, static_cast<uint64_t>(o.minutes * 60e6) + 1'000'000);
    rt.SetRecording(false);
    bool cycled = false;
    for (; step < shift.size() && !cycled; ++step) {
      const ctl_scenario::Step& s = shift[step];
      const uint64_t cycles = static_cast<uint64_t>(s.share * total_cycles);
      for (uint64_t i = 0; i < cycles; ++i, ++cycle) {
        machine.Inputs(lzs_io_buffer, s, i, cycles);
        if (!s.EngineSilent(i, cycles)) machine.EngineGroups(rt.Can(), cycle);
        if (i == 0 && power_on == 1 && fan_adjust_steps.count(s.name)) {
          tool.answer.clear();
          tool.Write(rt.Can(), 50031, static_cast<uint8_t>((kFanAdjustMa & 0xF) << 4),
                     static_cast<uint8_t>(kFanAdjustMa >> 4));
        }
        if (i == 5 && power_on == 1 && fan_adjust_steps.count(s.name))
          fan_answers[s.name] = tool.answer.empty() ? "no answer" : tool.answer;
        // The service tool's request of the valve adjustment.
        rt.Memory().WriteByte(ctl_host::Area::X, 0, ctl_root::kValveAdjustRequestCell, s.adjust_valves ? 1 : 0);
        rt.RunMainCycles(1);
        machine.Outputs(lzs_io_buffer);
        if (i + 1 == cycles && power_on == 1)
          brake_at_end[s.name] = ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawDriveOutputs + 3) != 0;
        top_speed = std::max(top_speed, std::fabs(machine.travel()));
        engine_s_module = rt.Memory().ReadInt(ctl_host::Area::D, 2, ctl_root::kOpTimeFirstSecondsCell);
        if (cycle % 67 == 0) {
          char row[512];
          std::snprintf(row, sizeof row,
                        "%.2f,%s,%.0f,%.2f,%.2f,%.2f,%.2f,%.1f,%.0f,%.1f,%.0f,%.1f,%.1f,%.1f,%.1f,%d,%d,%d,%d,%d\n",
                        static_cast<double>(cycle) * kCycleMs / 1000.0, s.name, machine.rpm(), machine.travel(),
                        machine.lift_stroke(), machine.tilt_stroke(), machine.gamma_deg(), machine.lift_pressure(),
                        machine.payload(), machine.oil(), machine.fan_speed(),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawLiftUpCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawLiftDownCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawBucketUpCurrent),
                        ctl_rt::LoadReal(lzs_io_buffer + ctl_root::kRawBucketDownCurrent), engine_s_module,
                        ctl_rt::LoadU8(lzs_io_buffer + ctl_root::kRawGreasePump),
                        WeighingWord(rt, offsetof(wght_module_stored_t, total)),
                        WeighingWord(rt, offsetof(wght_module_stored_t, last_payload)),
                        WeighingWord(rt, offsetof(wght_module_stored_t, bucket_count)));
          trace << row;
        }
      }
      if (std::strcmp(s.name, "weigh") == 0) {
        weighed_kg = WeighingWord(rt, offsetof(wght_module_stored_t, total));
        weighed_buckets = WeighingWord(rt, offsetof(wght_module_stored_t, bucket_count));
        // The fan's own parameters as the weighing ran with them.
        fan_min_speed = ctl_rt::LoadReal(ctl_root::ParameterAt(rt, "CRFCFanSpeedMin"));
        fan_oil_d = ctl_rt::LoadReal(ctl_root::ParameterAt(rt, "CRFCHydOilD"));
      }
      cycled = s.power_cycle_after;
    }
    for (const ctl_host::MessagePut& put : rt.Messages().puts) {
      if (put.transition == 0) message_codes.insert(put.code);  // raised, not cleared
      ++message_transitions[put.code][put.transition];
    }
    message_puts += rt.Messages().put_count;
    stamps.push_back(rt.Memory().ReadInt(ctl_host::Area::D, 2, 1976));
    total_after_restart = WeighingWord(rt, offsetof(wght_module_stored_t, total));
    std::vector<float> adjusted;
    for (int cell : kValveAdjustCells) {
      const bool written = rt.WrittenCorrections().count({cell, ctl_host::Area::D}) != 0;
      adjusted.push_back(written ? rt.Memory().ReadReal(ctl_host::Area::D, 1, cell) : NAN);
    }
    adjustments.push_back(adjusted);
    fan_current_at_end.push_back(ctl_rt::LoadReal(ctl_root::ParameterAt(rt, "CRFCFanCurrMin")));
    distance_run = ctl_scenario::StoredDistance(
        ctl_root::kPersistenceMap, sizeof ctl_root::kPersistenceMap / sizeof ctl_root::kPersistenceMap[0],
        [&rt](const ctl_root::PersistedValue& v) -> double {
          return v.kind == ctl_root::PersistedKind::kReal ? rt.Memory().ReadReal(ctl_host::Area::D, 2, v.cell)
                                                          : rt.Memory().ReadInt(ctl_host::Area::D, 2, v.cell);
        },
        &distance_module_m);
    rt.Can().StopCapture();
    std::string fields;
    decoded = Decode(pcap, &fields) && decoded;
    for (const auto& [key, n] : LineFrames(fields)) {
      line_frames[key] += n;
      if (key.rfind("33:", 0) == 0) own_pgns[key.substr(3)] += n;
    }
    display_views.push_back(ctl_scenario::ReadDisplay(fields));
    image = std::make_shared<ctl_host::NonVolatileImage>(rt.SaveNonVolatile());
  }

  std::vector<Check> checks;
  char text[256];
  const double plant_s = machine.running_s();
  std::snprintf(text, sizeof text, "module %d s, plant %.1f s", engine_s_module, plant_s);
  checks.push_back(Verdict("operating time within 1 % of the plant's (and 1 s)",
                           std::fabs(engine_s_module - plant_s) <= 0.01 * plant_s + 1.0, text));
  const double plant_m = machine.distance_m();
  if (distance_run) {
    std::snprintf(text, sizeof text, "module %.1f m, plant %.1f m", distance_module_m, plant_m);
    checks.push_back(Verdict("distance within 1 % of the plant's", std::fabs(distance_module_m - plant_m) <= 0.01 * plant_m,
                             text));
  } else {
    std::snprintf(text, sizeof text, "plant %.1f m; no distance counter in the root's persistence map", plant_m);
    checks.push_back({"distance within 1 % of the plant's", Outcome::kNotRun, text});
  }
  // The weighing's tolerance: 2 % of the load and 50 kg.
  const double tolerance = 0.02 * ctl_scenario::kPayloadKg + 50.0;
  std::snprintf(text, sizeof text, "weighed %d kg in %d bucket(s), loaded %.0f kg, tolerance %.0f kg", weighed_kg,
                weighed_buckets, ctl_scenario::kPayloadKg, tolerance);
  checks.push_back(Verdict("weighed load within the weighing's tolerance",
                           weighed_buckets == 1 && std::fabs(weighed_kg - ctl_scenario::kPayloadKg) <= tolerance, text));
  // The weighing's limits are its own: it weighs with the fan's minimum speed and oil controller
  // gain at their defaults.
  std::snprintf(text, sizeof text, "CRFCFanSpeedMin %.1f, CRFCHydOilD %.1f", fan_min_speed, fan_oil_d);
  checks.push_back(Verdict("weighed with the fan's own parameters at their defaults",
                           fan_min_speed == 0.0f && fan_oil_d == 0.0f && weighed_buckets == 1 &&
                               std::fabs(weighed_kg - ctl_scenario::kPayloadKg) <= tolerance,
                           text));
  std::snprintf(text, sizeof text, "%d kg after the restart", total_after_restart);
  checks.push_back(Verdict("the weighed total kept across the power cycle", total_after_restart == weighed_kg, text));
  // The valve adjustment's steps stored the currents at which their cylinders moved, within the
  // ramp's range, and the values are the same after the power cycle.
  std::string values;
  bool stored = adjustments.size() == 2, kept_values = adjustments.size() == 2;
  for (size_t k = 0; stored && k < adjustments[0].size(); ++k) {
    const float v = adjustments[0][k];
    std::snprintf(text, sizeof text, "%s%.0f", k ? ", " : "", v);
    values += text;
    stored = stored && v >= 280.0f && v <= 900.0f;
    kept_values = kept_values && adjustments[1][k] == v;
  }
  checks.push_back(Verdict("the valve adjustment stored its steps' currents", stored, values + " mA"));
  // The fan adjustment: refused (its fields 0xFF) while the engine is off, written while it runs,
  // and the written current is there after the power cycle.
  {
    char expected[64];
    std::snprintf(expected, sizeof expected, "C0 6F C3 %02X %02X", (kFanAdjustMa & 0xF) << 4, kFanAdjustMa >> 4);
    const bool refused = fan_answers["key on"] == "C0 6F C3 FF FF FF FF FF";
    const bool accepted = fan_answers["return"].rfind(expected, 0) == 0;
    const bool kept_current = fan_current_at_end.size() == 2 && fan_current_at_end[0] == kFanAdjustMa &&
                              fan_current_at_end[1] == kFanAdjustMa;
    std::string detail = "engine off: " + fan_answers["key on"] + "; running: " + fan_answers["return"] + "; current";
    for (float f : fan_current_at_end) {
      std::snprintf(text, sizeof text, " %.0f", f);
      detail += text;
    }
    checks.push_back(Verdict("the service tool's fan adjustment (50031) written while the engine runs, refused off",
                             refused && accepted && kept_current, detail + " mA"));
  }
  checks.push_back(Verdict("the valve adjustment's values kept across the power cycle", kept_values));
  checks.push_back(Verdict("valve currents finite", !machine.nan_current()));
  std::snprintf(text, sizeof text, "largest %.0f mA", machine.max_current());
  checks.push_back(Verdict("valve currents within the current limits", machine.max_current() <= 1000.0, text));
  std::snprintf(text, sizeof text, "stamps %d, %d", stamps.empty() ? 0 : stamps.front(), stamps.empty() ? 0 : stamps.back());
  checks.push_back(Verdict("the park brake's check passed and its stamp is there after the restart",
                           stamps.size() == 2 && stamps[0] != 0 && stamps[1] == stamps[0], text));
  // Held from key-on until the driver's release in neutral, open for the drive.
  checks.push_back(Verdict("the park brake held at key-on and open while driving",
                           brake_at_end["key on"] && !brake_at_end["release brake and drive"] && !brake_at_end["return"]));
  checks.push_back(Verdict("the grease pump ran", machine.pump_seen(), "tacts " + std::to_string(machine.grease_pulses())));
  std::string engine_groups, transmission_groups;
  int engine_frames = 0, transmission_frames = 0;
  for (const auto& [key, n] : line_frames) {
    if (key.rfind("0:", 0) == 0) {
      engine_groups += key.substr(2) + ":" + std::to_string(n) + " ";
      engine_frames += n;
    } else if (key.rfind("3:", 0) == 0) {
      transmission_groups += key.substr(2) + ":" + std::to_string(n) + " ";
      transmission_frames += n;
    }
  }
  checks.push_back(Verdict("tshark decoded the captures", decoded));
  checks.push_back(Verdict("the engine's groups were on the line", engine_frames > 0, engine_groups));
  checks.push_back(Verdict("the transmission's groups were on the line", transmission_frames > 0, transmission_groups));
  std::string pgns;
  for (const auto& [pgn, n] : own_pgns) pgns += pgn + ":" + std::to_string(n) + " ";
  const bool display = own_pgns.count("65298") && own_pgns.count("65299") && own_pgns.count("65300");
  checks.push_back(Verdict("the NAP display's frames (65298 to 65300) from 0x21", display, pgns));
  // CCVS every 90 ms (the sixth cycle): the engine's status of the machine's speed, brake and clutch.
  const int ccvs = own_pgns.count("65265") ? own_pgns["65265"] : 0;
  checks.push_back(Verdict("the engine-status frame (65265) from 0x21 about every 90 ms",
                           std::abs(ccvs - static_cast<int>(cycle / 6)) <= 4, "frames " + std::to_string(ccvs)));
  // What the display showed: the top speed of the drive (whole km/h) and, at the end, the engine
  // speed of the restarted engine.
  int shown_speed = -1, shown_rpm = -1;
  for (const ctl_scenario::DisplayView& v : display_views) shown_speed = std::max(shown_speed, v.max_speed_kmh);
  if (!display_views.empty()) shown_rpm = display_views.back().last_engine_rpm;
  std::snprintf(text, sizeof text, "top speed shown %d km/h, plant %.1f km/h; engine shown %d rpm, plant %.0f rpm",
                shown_speed, top_speed, shown_rpm, machine.rpm());
  checks.push_back(Verdict("the display showed the machine speed and the engine speed",
                           std::abs(shown_speed - static_cast<int>(std::floor(top_speed))) <= 1 &&
                               std::fabs(shown_rpm - machine.rpm()) <= 10.0,
                           text));
  // The messages the shift must bring, and nothing else (ctl_scenario::kShiftMessages).
  std::set<uint32_t> staying, passing;
  for (const ctl_scenario::ShiftMessage& m : ctl_scenario::kShiftMessages) (m.stays ? staying : passing).insert(m.code);
  {
    const std::map<uint32_t, int>& t = message_transitions[ctl_scenario::kMsgEngineLost];
    const int raised = t.count(0) ? t.at(0) : 0, cleared = t.count(1) ? t.at(1) : 0;
    std::snprintf(text, sizeof text, "raised %d, cleared %d", raised, cleared);
    checks.push_back(Verdict("the lost engine group's message came with the silence and went after it",
                             raised == 1 && cleared == 1, text));
  }
  std::string stray, missing, kept;
  auto code_text = [](uint32_t code) { return ctl_scenario::MessageCodeText(code) + " "; };
  for (uint32_t code : message_codes)
    if (!staying.count(code) && !passing.count(code)) stray += code_text(code);
  for (uint32_t code : staying)
    if (!message_codes.count(code)) missing += code_text(code);
  for (uint32_t code : passing) {
    if (!message_codes.count(code)) missing += code_text(code);
    else if (message_transitions[code][1] < message_transitions[code][0]) kept += code_text(code);
  }
  checks.push_back(Verdict("the expected machine messages came", missing.empty(), missing.empty() ? "" : "missing " + missing));
  checks.push_back(Verdict("the sensor fault's message went with the fault", kept.empty(), kept.empty() ? "" : "still raised " + kept));
  checks.push_back(Verdict("no stray machine message", stray.empty(), stray));
  // The own DM1 goes out every second while an own trouble code is active; none is in this shift.
  const int own_dm1 = own_pgns.count("65226") ? own_pgns["65226"] : 0;
  std::snprintf(text, sizeof text, "%d frames", own_dm1);
  checks.push_back(Verdict("no own DM1 on the line (no own trouble code active)", own_dm1 == 0, text));

  std::ofstream summary(o.out + "/summary.txt");
  std::ostringstream s;
  s << "ctlmodule scenario: " << o.minutes << " simulated minutes, " << power_on << " power-ons, " << cycle
    << " main cycles\n";
  if (registration.size() == 4)
    s << "module " << registration[0] << " environment " << registration[1] << " built " << registration[2] << " "
      << registration[3] << "\n";
  std::snprintf(text, sizeof text, "plant: engine ran %.1f s, travelled %.0f m, arm at %.1f %% of its stroke\n", plant_s,
                plant_m, machine.lift_stroke());
  s << text;
  s << ctl_scenario::MessageSummary(message_puts, message_transitions) << "\n";
  int failed = 0, not_run = 0;
  for (const Check& k : checks) {
    const char* mark = k.outcome == Outcome::kOk ? "ok      " : k.outcome == Outcome::kFail ? "FAIL    " : "NOT RUN ";
    s << mark << k.what << (k.detail.empty() ? "" : " (" + k.detail + ")") << "\n";
    failed += k.outcome == Outcome::kFail ? 1 : 0;
    not_run += k.outcome == Outcome::kNotRun ? 1 : 0;
  }
  s << checks.size() - failed - not_run << " passed, " << failed << " failed, " << not_run
    << " not run by the module" << (o.strict && not_run > 0 ? " (counted as failed: --strict)" : "") << "\n";
  s << "trace: " << o.out << "/trace.csv\n";
  // One capture of the engine line per power-on, in SocketCAN's layout.
  s << "captures (the engine line, one per power-on; decode: tshark -r CAPTURE " << kJ1939Decode[0] << " "
    << kJ1939Decode[1] << "):";
  for (size_t i = 0; i < captures.size(); ++i) s << " " << captures[i] << " (power-on " << i + 1 << ")";
  s << "\n";
  summary << s.str();
  std::fputs(s.str().c_str(), stdout);
  return failed == 0 && !(o.strict && not_run > 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool version = false;
  static const option kLong[] = {{"minutes", required_argument, nullptr, 'm'},
                                 {"out", required_argument, nullptr, 'o'},
                                 {"module", required_argument, nullptr, 'M'},
                                 {"version", no_argument, nullptr, 'v'},
                                 {"strict", no_argument, nullptr, 's'},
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
      case 's': o.strict = true; break;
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
