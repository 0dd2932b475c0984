// One main-task cycle of the loaded module (parameter image and root) under the host run-time:
// time per cycle as a fraction of the 15 ms period, and heap allocations per cycle, counted by
// this program's own operator new over the whole process (module, run-time and all). Besides the
// module itself, its benchmark build runs a main root full of library operators whose messages
// come and go; the run-time's message list is bounded for it, as the controller's is.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "ctl_rt/cell_access.h"
#include "immobiliser/immo.h"
#include "key_device_sim.h"
#include "machine.h"
#include "main_root.h"
#include "peers.h"
#include "persistence_map.h"
#include "raw_io.h"


namespace {

constexpr double kPeriodSeconds = 0.015;

constexpr size_t kMessageListEntries = 1024;

struct LoadedRuntime {
  // With `fresh`, the module is loaded from a private copy, so that its globals start from the
  // load-time state even when the process loaded it before.
  explicit LoadedRuntime(const char* path = CTLMODULE_PATH, bool fresh = false) {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Memory().WriteInt(ctl_host::Area::D, 1, 705, 1);  // CDCanLineEcu: the engine line is line 1
    rt->Memory().WriteInt(ctl_host::Area::D, 1, 1227, 5);  // CDDisplayType: the NAP display
    // MDUnivFreq1Tmeas, MDUnivFreq2Tmeas: the universal module's longest windows (67 cycles).
    rt->Memory().WriteInt(ctl_host::Area::D, 0, 5, 5000);
    rt->Memory().WriteInt(ctl_host::Area::D, 0, 212, 5000);
    // DXWETeleFD_Enable and DDWETele_LMFiltSize: the telescopic boom with every function, order 6.
    rt->Memory().WriteByte(ctl_host::Area::X, 0, 17, 1);
    rt->Memory().WriteInt(ctl_host::Area::D, 0, 147, 6);
    rt->Can().SetSentLog(false);
    std::string error;
    module = ctl_host::LoadedModule::Open(path, &error, fresh ? dir.path() : std::string());
    if (!module) std::abort();
    rt->Messages().Bound(kMessageListEntries);
    rt->Bind(module->Entry());
    rt->StartProgram();
    rt->SetRecording(false);
    rt->RunMainCycles(1);  // the initialisation task's first activation is not a main cycle
  }
  ~LoadedRuntime() {
    module.reset();
    rt.reset();
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  std::unique_ptr<ctl_host::LoadedModule> module;
};

using Setup = std::function<void(ctl_host::HostRuntime&)>;

// Runs one cycle per iteration and reports the time, as a fraction of the task's period, and the
// heap allocations per cycle.
template <typename Cycle>
void Measure(benchmark::State& state, Cycle cycle, const char* path = CTLMODULE_PATH, uint64_t warm_up = 0,
             const Setup& setup = {}, double period_seconds = kPeriodSeconds) {
  LoadedRuntime env(path);
  if (setup) setup(*env.rt);
  env.rt->RunMainCycles(warm_up);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cycle(*env.rt);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cycles = static_cast<double>(state.iterations());
  state.counters["period_fraction"] = elapsed.count() / cycles / period_seconds;
  // Allocations are counted over cycles of their own, away from the benchmark loop's bookkeeping.
  constexpr int kCounted = 1000;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < kCounted; ++i) cycle(*env.rt);
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / kCounted;
  state.counters["message_puts_per_cycle"] =
      static_cast<double>(env.rt->Messages().put_count) / static_cast<double>(env.rt->Task(0).activations);
  // Frames the module left on the engine line: a root that keeps up drops none.
  state.counters["frames_dropped"] = static_cast<double>(env.rt->Can().Ring(1)->Dropped());
}

// The scheduler's 15 ticks of one period with the main activation in them.
void BM_MainCycleScheduled(benchmark::State& state) {
  Measure(state, [](ctl_host::HostRuntime& rt) { rt.RunMainCycles(1); });
}
BENCHMARK(BM_MainCycleScheduled);

// The main task's body alone: the full parameter copy, then the root.
void BM_MainTaskBody(benchmark::State& state) {
  Measure(state, [](ctl_host::HostRuntime& rt) { rt.RunTaskOnce(0); });
}
BENCHMARK(BM_MainTaskBody);

// The benchmark build's main root on a quiet bus: the operator library in a machine's numbers,
// inputs moving so that timers run out, messages come and go and calibrations write correction
// values, and each transmit layout sent. Two minutes of machine time run first, so that every
// operator has been through its states.
void BM_OperatorRootCycle(benchmark::State& state) {
  Measure(state, [](ctl_host::HostRuntime& rt) { rt.RunTaskOnce(0); }, CTLMODULE_BENCHMARK_PATH, 8000);
}
BENCHMARK(BM_OperatorRootCycle);

// The transmission control unit as the root's polling meets it: every ReadDataByIdentifier is
// answered 2 ms later by a single frame with two value bytes. Allocates nothing once the bus's
// schedule has reached its size.
class ReadAnswerPeer : public ctl_host::CanPeer {
 public:
  void OnSent(ctl_host::CanBus& bus, int line, const ctl_host::CanFrame& f, uint64_t time_us) override {
    const uint8_t* d = f.message.data;
    if (f.id != 0x18DA03F2u || d[0] != 0x03 || d[1] != 0x22) return;
    bus.Schedule(line, time_us + 2000, ctl_host::MakeFrame(0x18DAF203u, {0x05, 0x62, d[2], d[3], 0x01, 0x2C, 0x55, 0x55}));
    ++answers;
  }
  uint64_t answers = 0;
};

// The same root with 200 frames of a busy engine line per cycle (transport transfers, every key,
// unknown keys, generic receivers) read with every receiver, and the polling of the transmission
// control unit's variables answered on the same line; the rings are reused and the capture is off.
void BM_MainCycleJ1939Traffic(benchmark::State& state) {
  const std::vector<ctl_host::CanFrame> frames = j1939_testing::CycleMix(200);
  ReadAnswerPeer tcu;
  bool peer_added = false;
  Measure(
      state,
      [&](ctl_host::HostRuntime& rt) {
        if (!peer_added) rt.Can().AddPeer(1, &tcu);
        peer_added = true;
        for (const auto& f : frames) rt.Can().Push(1, f);
        rt.RunMainCycles(1);
      },
      CTLMODULE_BENCHMARK_PATH);
  state.counters["uds_answers"] = static_cast<double>(tcu.answers);
}
BENCHMARK(BM_MainCycleJ1939Traffic);

// A DM1 of the engine's as a broadcast transfer: the announcement and its data packets.
std::vector<ctl_host::CanFrame> BamDm1(const std::vector<j1939_testing::Dtc>& codes) {
  const std::vector<uint8_t> m = j1939_testing::Dm1Message(codes);
  const uint8_t packets = static_cast<uint8_t>((m.size() + 6) / 7);
  std::vector<ctl_host::CanFrame> frames = {
      ctl_host::MakeFrame(0x1CECFF00, {0x20, static_cast<uint8_t>(m.size()), 0, packets, 0xFF, 0xCA, 0xFE, 0})};
  for (uint8_t k = 1; k <= packets; ++k) {
    ctl_host::CanFrame f = ctl_host::MakeFrame(0x1CEBFF00, {k});
    f.message.length = 8;
    for (int i = 0; i < 7; ++i) {
      const size_t at = static_cast<size_t>(k - 1) * 7 + static_cast<size_t>(i);
      f.message.data[1 + i] = at < m.size() ? m[at] : 0xFF;
    }
    frames.push_back(f);
  }
  return frames;
}

// The same root with the diagnostic traffic of the line: the transmission's checked frames
// (ZFETC1, ZFETC2, ZFETC7 and a TSC1, counters running, CRCs right) in every cycle, and once a
// second a broadcast DM1 of the engine with three codes, alternating between two sets so that
// messages are raised and cleared.
void BM_MainCycleDiagnostics(benchmark::State& state) {
  using namespace j1939_testing;
  std::vector<std::vector<ctl_host::CanFrame>> cycles;
  constexpr int kCyclesPerSecond = 67;
  for (int n = 0; n < 2 * kCyclesPerSecond; ++n) {
    std::vector<ctl_host::CanFrame> frames = {
        Zfetc1Frame(static_cast<uint8_t>(n % 15), 1, 2, static_cast<uint16_t>(n), 400),
        Zfetc2Frame(static_cast<uint8_t>(n % 15), 3, static_cast<uint16_t>(n), 7),
        Zfetc7Frame(static_cast<uint8_t>(n % 15), 0x1B, 9, 1),
        Tsc1Frame(0x27, static_cast<uint8_t>(n % 8), static_cast<uint16_t>(800 + n), 125)};
    if (n % kCyclesPerSecond == 0) {
      const bool second_set = n != 0;
      const std::vector<ctl_host::CanFrame> dm1 =
          BamDm1(second_set ? std::vector<Dtc>{{110, 0}, {100, 1}, {524000, 3}} : std::vector<Dtc>{{110, 0}, {2033, 9}, {3251, 0}});
      frames.insert(frames.end(), dm1.begin(), dm1.end());
    }
    cycles.push_back(std::move(frames));
  }
  size_t next = 0;
  Measure(
      state,
      [&](ctl_host::HostRuntime& rt) {
        for (const auto& f : cycles[next]) rt.Can().Push(1, f);
        next = (next + 1) % cycles.size();
        rt.RunMainCycles(1);
      },
      CTLMODULE_BENCHMARK_PATH);
}
BENCHMARK(BM_MainCycleDiagnostics);

// Service-access requests of the tool at 0xF9, one a cycle: reads of inputs, outputs and settings
// and writes that change a setting each time round (serial number, engine-off time, reversing fan).
std::vector<ctl_host::CanFrame> ServiceRequests() {
  constexpr uint32_t kId = 6u << 26 | 0xFFF0u << 8 | 0xF9u;
  return {ctl_host::MakeFrame(kId, {0x00, 0x50, 0xC3}),  // reads: 50000, 50003, 50009, 50016, 50025
          ctl_host::MakeFrame(kId, {0x00, 0x53, 0xC3}),
          ctl_host::MakeFrame(kId, {0x00, 0x59, 0xC3}),
          ctl_host::MakeFrame(kId, {0x00, 0x60, 0xC3}),
          ctl_host::MakeFrame(kId, {0x00, 0x69, 0xC3}),
          ctl_host::MakeFrame(kId, {0x80, 0x50, 0xC3, 0x39, 0x30, 0x00, 0x00, 0xFF}),  // serial 12345
          ctl_host::MakeFrame(kId, {0x80, 0x62, 0xC3, 0x2C, 0x01, 0xFF, 0xFF, 0xFF}),  // engine off 480 s
          ctl_host::MakeFrame(kId, {0x80, 0x63, 0xC3, 10, 0xE8, 0x03, 30, 20}),       // reversing fan 1
          ctl_host::MakeFrame(kId, {0x80, 0x50, 0xC3, 0x3A, 0x30, 0x00, 0x00, 0xFF}),  // serial 12346
          ctl_host::MakeFrame(kId, {0x80, 0x62, 0xC3, 0x2D, 0x01, 0xFF, 0xFF, 0xFF}),  // engine off 481 s
          ctl_host::MakeFrame(kId, {0x80, 0x63, 0xC3, 12, 0xE8, 0x03, 30, 20})};
}

// The benchmark root with the run-time's efficiency tables 4000 to 4002 in place, so that the
// root's drive analysis looks up every value, and a service-access request in every cycle.
void BM_MainCycleAnalysisTables(benchmark::State& state) {
  const std::vector<ctl_host::CanFrame> requests = ServiceRequests();
  size_t next = 0;
  Measure(
      state,
      [&](ctl_host::HostRuntime& rt) {
        rt.Can().Push(1, requests[next]);
        next = (next + 1) % requests.size();
        rt.RunTaskOnce(0);
      },
      CTLMODULE_BENCHMARK_PATH, 8000,
      [](ctl_host::HostRuntime& rt) {
        for (int table : {4000, 4001, 4002})
          rt.LookupTables()[table] = [](const float* x, int) { return 1000.0f - 80.0f * x[2] - 0.05f * x[1]; };
      });
}
BENCHMARK(BM_MainCycleAnalysisTables);

// One slow-task activation (200 ms period): the fault-message stack over a line list of 500 open
// application messages, stepping through them, with the own DM1 every fifth activation.
void BM_SlowTaskActivation(benchmark::State& state) {
  const Setup setup = [](ctl_host::HostRuntime& rt) {
    for (uint32_t i = 0; i < 500; ++i)
      rt.Messages().entries.push_back({0x3000 + i % 64, 0x81000000u | 0xA000u, 0x203, 0, 0});
    rt.Memory().WriteByte(ctl_host::Area::X, 0, 118, 1);  // stack enabled
    rt.Memory().WriteByte(ctl_host::Area::X, 1, 116, 1);  // own DM1 enabled
  };
  bool next = false;
  Measure(
      state,
      [&next](ctl_host::HostRuntime& rt) {
        next = !next;
        rt.Memory().WriteByte(ctl_host::Area::X, 0, 116, next);  // the next key, pressed every other time
        rt.Wait(200);
        rt.RunTaskOnce(3);
      },
      CTLMODULE_PATH, 0, setup, 0.2);
}
BENCHMARK(BM_SlowTaskActivation);

// One event activation saving a driver profile of 100 variables (half of them changed each time)
// into a "DriverPrValues" table of 200 rows. The task has no period: its time per activation is
// what counts (period_fraction is of one second).
void BM_EventActivationProfileStore(benchmark::State& state) {
  const Setup setup = [](ctl_host::HostRuntime& rt) {
    auto& db = rt.Db();
    const int32_t profile = db.AddTable("DriverProfile", {{"Name", IEC_STRING}}, 100);
    for (uint32_t r = 1; r <= 100; ++r) {
      const std::string name = "drv.value" + std::to_string(r);
      db.SetText(profile, 1, r, name);
      rt.Vars().DefineInt(name, static_cast<int32_t>(r));
    }
    db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}}, 200);
    rt.Memory().WriteByte(ctl_host::Area::X, 0, 89, 1);    // save request
    rt.Memory().WriteByte(ctl_host::Area::X, 1, 128, 1);   // saving enabled
    rt.Memory().WriteInt(ctl_host::Area::D, 2, 104, 3);    // profile 3
  };
  int32_t round = 0;
  Measure(
      state,
      [&round](ctl_host::HostRuntime& rt) {
        ++round;
        for (int r = 1; r <= 100; r += 2) ctl_rt::StoreU32(rt.Vars().Data("drv.value" + std::to_string(r)), round);
        rt.RunTaskOnce(2);
      },
      CTLMODULE_PATH, 0, setup, 1.0);
}
BENCHMARK(BM_EventActivationProfileStore)->Unit(benchmark::kMicrosecond);


// ---- The machine's root at its worst case over the scenario's shift ----------------------------

// The worst case of the root as the machine configures it: the Z-bar loader of the scenario with
// parallel execution and table damping (with the linearisation, bucket-up automatic and the
// look-ahead), the filters at order 6, the smoothing window at 21, impulse mode 3 and the
// telescope's compensations; the working basket; the immobiliser.
void WorstCase(ctl_host::HostRuntime& rt) {
  const std::pair<const char*, double> values[] = {
      {"MXEHParallelExecution", 1}, {"CXEHParallelExecution", 1}, {"CXEHEndPosDamping", 1},
      {"CXEHEPDBucketTable", 1}, {"CXEHEPDCompNonLinSpdBucket", 1}, {"CXEHEPDBuckUpAutoEnable", 1},
      {"CXEHJoyReqFiltLookF", 1}, {"CXEHBucketAggrCompEna", 1}, {"DXWETeleBuckUpMBPrsCorr", 1},
      {"CXTeleEnable", 1}, {"CDEHJoyReqFiltLookFSize", 6}, {"DDEHPaExCylLenPTxSize", 6},
      {"DDEHPaExSWDiffPTxSize", 6}, {"CDEHPTxFiltLift", 6}, {"CDEHPTxFiltBuck", 6},
      {"CDEHGolayWindowSize_dy", 21}, {"DDEHBucketImpulsAutomatic", 3}, {"CXWorkingBasket", 1},
      {"CXAntiTheftEnable", 1},
  };
  for (const auto& [name, value] : values) ctl_scenario::SetParameter(rt, name, value);
}

// The main task's body as installed, and the times of its last activation: the thread's processor
// time (what the cycle costs; a shared machine's preemptions are not in it) and the wall time.
ma_task_body_fn g_main_body = nullptr;
double g_main_cpu_seconds = 0, g_main_wall_seconds = 0;
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
void TimedMainBody() {
  const double cpu = ThreadSeconds();
  const auto wall = std::chrono::steady_clock::now();
  g_main_body();
  g_main_wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  g_main_cpu_seconds = ThreadSeconds() - cpu;
}

// The module's own root, cycle by cycle through the scenario's shift (no power cycle): the machine's
// plants answer its outputs, the engine and the transmission talk on the line, and the worst case
// is on: 200 frames a cycle on the engine line (a broadcast DM1 among the busy line's keys, the
// engine's and the transmission's own groups included), basket mode 2, the valve adjustment running
// (its request set, a short drop restarting a finished run), the key device's frame link ending a
// frame every 24 cycles.
struct ShiftRun {
  std::vector<double> cpu;  // the main activation's processor time, per cycle of the shift
  double max_wall = 0, max_scheduled = 0;
  uint64_t allocations = 0, cycles = 0;
  uint64_t basket_mode_2 = 0, adjusting = 0, frames_ended = 0, frames_dropped = 0;
  int device_frames = 0, device_rejected = 0;  // the module's frames the key device took and refused
  double message_puts_per_cycle = 0;
  std::string error;
};

constexpr double kShiftMinutes = 10.0;

void RunShift(ShiftRun* run) {
  using ctl_scenario::Machine;
  LoadedRuntime env(CTLMODULE_PATH, true);
  ctl_host::HostRuntime& rt = *env.rt;
  Machine machine(kShiftMinutes);
  machine.Configure(rt);
  machine.Commission(rt);
  WorstCase(rt);
  // The peers for an hour of machine time: more than the shift.
  machine.StartPeers(rt, 0, 3600ull * 1'000'000);
  // The key device with an operator's key in it, on the module's key-change value.
  const auto key_setting =
      reinterpret_cast<const immo_key_setting_t* (*)()>(env.module->Symbol("immo_DefaultKeySetting"));
  const auto* root = static_cast<const outC_QTXIntegration_Toplevel*>(
      env.module->Symbol("Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel"));
  if (key_setting == nullptr || root == nullptr) {
    run->error = "the module has no immobiliser key setting or no root context";
    return;
  }
  immo_testing::KeyDeviceSim device(*key_setting());
  device.SetKeyChange(rt.Operators().key_change);
  device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  // The host's record of the correction values written holds every cell from the start, as the
  // controller's parameter area has room for each: the first write of a cell (the valve adjustment's
  // results) then allocates nothing.
  for (ctl_host::Area area : {ctl_host::Area::X, ctl_host::Area::B, ctl_host::Area::W, ctl_host::Area::D})
    for (int cell = 1; cell <= 2048; ++cell) rt.WrittenCorrections().insert({cell, area});
  // The main task's activations timed alone.
  g_main_body = rt.Task(0).body;
  const std::string description = rt.Task(0).description;
  rt.InstallBody(0, description.c_str(), &TimedMainBody);
  // 200 frames a cycle: the line's keys around the DM1 transfer, less the peers' own (about two a
  // cycle), so that the reader takes a full window each cycle and the line keeps up.
  std::vector<ctl_host::CanFrame> line[2];
  for (int set = 0; set < 2; ++set) {
    // The engine's DM1 with four codes, two sets alternating each second.
    using j1939_testing::Dtc;
    line[set] = BamDm1(set == 1 ? std::vector<Dtc>{{110, 0}, {100, 1}, {524000, 3}, {97, 15}}
                                : std::vector<Dtc>{{110, 0}, {2033, 9}, {3251, 0}, {94, 1}});
    const std::vector<ctl_host::CanFrame> mix = j1939_testing::CycleMix(200);
    for (size_t i = 4; line[set].size() < 198; ++i) line[set].push_back(mix[i % mix.size()]);
  }

  const std::vector<ctl_scenario::Step>& shift = ctl_scenario::Shift();
  const double total_cycles = kShiftMinutes * 60000.0 / ctl_scenario::kCycleMs;
  const uint64_t half = static_cast<uint64_t>(total_cycles / 2);
  size_t step = 0;
  uint64_t in_step = 0, cycle = 0;
  uint8_t* io = lzs_io_buffer;
  uint64_t cycle_allocations = 0;
  auto one_cycle = [&]() -> double {
    const ctl_scenario::Step& s = shift[step];
    const uint64_t cycles = static_cast<uint64_t>(s.share * total_cycles);
    machine.Inputs(io, s, in_step, cycles);
    // The first half of the shift in basket mode 2 (the selector in position B, its toggle pressed
    // once after 1.5 s), the second half in mode 0 (position A) with the valve adjustment requested,
    // which runs whenever the joysticks rest; a short drop of the request every 30 s restarts a
    // finished run. (The adjustment runs in basket mode 0 only.)
    const bool basket = cycle < half;
    ctl_rt::StoreU8(io + ctl_root::kRawBasket, basket ? 0 : 1);
    ctl_rt::StoreU8(io + ctl_root::kRawBasket + 1, basket ? 1 : 0);
    ctl_rt::StoreU8(io + ctl_root::kRawBasket + 2, 1);
    ctl_rt::StoreU8(io + ctl_root::kRawBasket + 3, cycle >= 100 && cycle < 110 ? 1 : 0);
    rt.Memory().WriteByte(ctl_host::Area::X, 0, ctl_root::kValveAdjustRequestCell, !basket && cycle % 2000 >= 3 ? 1 : 0);
    int32_t index = 0, byte = 0;
    device.Step(ctl_rt::LoadS32(io + ctl_root::kRawToKeyDevice), ctl_rt::LoadS32(io + ctl_root::kRawToKeyDevice + 4),
                &index, &byte);
    ctl_rt::StoreU32(io + ctl_root::kRawFromKeyDevice, static_cast<uint32_t>(index));
    ctl_rt::StoreU32(io + ctl_root::kRawFromKeyDevice + 4, static_cast<uint32_t>(byte));
    run->frames_ended += index == IMMO_FRAME - 1 ? 1 : 0;
    for (const ctl_host::CanFrame& f : line[cycle / 67 % 2]) rt.Can().Push(1, f);

    const uint64_t allocations = ctl_host::Allocations();
    const auto start = std::chrono::steady_clock::now();
    rt.RunMainCycles(1);
    const std::chrono::duration<double> scheduled = std::chrono::steady_clock::now() - start;
    cycle_allocations += ctl_host::Allocations() - allocations;
    run->max_scheduled = std::max(run->max_scheduled, scheduled.count());
    run->max_wall = std::max(run->max_wall, g_main_wall_seconds);

    machine.Outputs(io);
    run->basket_mode_2 += root->basket_mode == 2 ? 1 : 0;
    run->adjusting += root->valve_adjustment.adjust.state == 1 ? 1 : 0;
    ++cycle;
    if (++in_step >= cycles) {
      in_step = 0;
      step = (step + 1) % shift.size();
    }
    return g_main_cpu_seconds;
  };

  // Key on: every operator through its first cycles, then the shift's cycles measured.
  for (int i = 0; i < 200; ++i) one_cycle();
  const size_t measured = static_cast<size_t>(total_cycles) - 200;
  run->cpu.assign(measured, 0.0);
  cycle_allocations = 0;
  for (size_t i = 0; i < measured; ++i) run->cpu[i] = one_cycle();
  run->allocations = cycle_allocations;
  run->cycles = cycle;
  run->frames_dropped = rt.Can().Ring(1)->Dropped();
  run->device_frames = device.frames_received;
  run->device_rejected = device.frames_rejected;
  run->message_puts_per_cycle = static_cast<double>(rt.Messages().put_count) / static_cast<double>(rt.Task(0).activations);
}

// The ten-minute shift run five times over, each in a fresh module. A shared machine's preemptions
// and cache disturbances land on random cycles, while the shift repeats cycle for cycle: the cost of
// a cycle is its smallest time over the runs, and the worst cycle is the largest of these. Reported
// as fractions of the 15 ms period: the mean, the worst cycle and the 99.9th percentile of these
// smallest times, each beside the same figure over every measurement as it came (raw_*: all cycles
// of all runs, preemptions included; raw_max is the largest single measurement), the largest wall
// time of a cycle, the smallest of the runs' own worst cycles, and the heap allocations per cycle
// of the whole process while the cycle runs (module, run-time, bus and the other tasks; the plants
// and the key device between the cycles are the bench's: the device keeps a log of each frame).
void BM_MainRootWorstCase(benchmark::State& state) {
  std::vector<ShiftRun> runs;
  for (auto _ : state) {
    runs.emplace_back();
    RunShift(&runs.back());
    if (!runs.back().error.empty()) {
      state.SkipWithError(runs.back().error.c_str());
      return;
    }
    double sum = 0;
    for (double t : runs.back().cpu) sum += t;
    state.SetIterationTime(sum);
  }
  const size_t n = runs.front().cpu.size();
  std::vector<double> cost(n);
  double sum = 0, raw_max = 0, max_wall = 0, max_scheduled = 0;
  uint64_t allocations = 0;
  for (size_t i = 0; i < n; ++i) {
    cost[i] = runs.front().cpu[i];
    for (const ShiftRun& r : runs) cost[i] = std::min(cost[i], r.cpu[i]);
    sum += cost[i];
  }
  std::vector<double> raw;  // every measurement of every run, as it came
  std::vector<double> run_max;
  for (const ShiftRun& r : runs) {
    raw.insert(raw.end(), r.cpu.begin(), r.cpu.end());
    run_max.push_back(*std::max_element(r.cpu.begin(), r.cpu.end()));
    raw_max = std::max(raw_max, run_max.back());
    max_wall = std::max(max_wall, r.max_wall);
    max_scheduled = std::max(max_scheduled, r.max_scheduled);
    allocations += r.allocations;
  }
  std::vector<double> sorted = cost;
  std::sort(sorted.begin(), sorted.end());
  const ShiftRun& last = runs.back();
  state.counters["period_fraction"] = sum / static_cast<double>(n) / kPeriodSeconds;
  state.counters["max_period_fraction"] = sorted.back() / kPeriodSeconds;
  state.counters["p999_period_fraction"] = sorted[static_cast<size_t>(0.999 * static_cast<double>(n - 1))] / kPeriodSeconds;
  state.counters["raw_max_period_fraction"] = raw_max / kPeriodSeconds;
  std::sort(raw.begin(), raw.end());
  std::sort(run_max.begin(), run_max.end());
  double raw_sum = 0;
  for (double t : raw) raw_sum += t;
  state.counters["raw_period_fraction"] = raw_sum / static_cast<double>(raw.size()) / kPeriodSeconds;
  state.counters["raw_p999_period_fraction"] =
      raw[static_cast<size_t>(0.999 * static_cast<double>(raw.size() - 1))] / kPeriodSeconds;
  // The runs' own worst cycles spread from this to raw_max_period_fraction.
  state.counters["run_max_smallest_period_fraction"] = run_max.front() / kPeriodSeconds;
  state.counters["max_wall_period_fraction"] = max_wall / kPeriodSeconds;
  // The scheduler's 15 ticks around the activation, with the slow task and the event task's
  // weighing evaluations where they fall: the largest wall time, for comparison.
  state.counters["max_scheduled_period_fraction"] = max_scheduled / kPeriodSeconds;
  state.counters["allocations_per_cycle"] = static_cast<double>(allocations) / static_cast<double>(n * runs.size());
  const double cycles = static_cast<double>(last.cycles);
  state.counters["basket_mode_2_share"] = static_cast<double>(last.basket_mode_2) / cycles;
  state.counters["adjustment_running_share"] = static_cast<double>(last.adjusting) / cycles;
  state.counters["key_frames_ended"] = static_cast<double>(last.frames_ended);
  state.counters["key_frames_answered"] = last.device_frames;
  state.counters["key_frames_refused"] = last.device_rejected;
  state.counters["frames_dropped"] = static_cast<double>(last.frames_dropped);
  state.counters["message_puts_per_cycle"] = last.message_puts_per_cycle;
}
BENCHMARK(BM_MainRootWorstCase)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
