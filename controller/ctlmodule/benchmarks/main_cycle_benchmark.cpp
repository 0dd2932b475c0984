// One main-task cycle of the loaded module (parameter image and root) under the host run-time:
// time per cycle as a fraction of the 15 ms period, and heap allocations per cycle, counted by
// this program's own operator new over the whole process (module, run-time and all). Besides the
// module itself, its benchmark build runs a main root full of library operators whose messages
// come and go; the run-time's message list is bounded for it, as the controller's is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "peers.h"


namespace {

constexpr double kPeriodSeconds = 0.015;

constexpr size_t kMessageListEntries = 1024;

struct LoadedRuntime {
  explicit LoadedRuntime(const char* path = CTLMODULE_PATH) {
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
    module = ctl_host::LoadedModule::Open(path, &error);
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
      const std::vector<uint8_t> m =
          Dm1Message(second_set ? std::vector<Dtc>{{110, 0}, {100, 1}, {524000, 3}} : std::vector<Dtc>{{110, 0}, {2033, 9}, {3251, 0}});
      frames.push_back(ctl_host::MakeFrame(0x1CECFF00, {0x20, uint8_t(m.size()), 0, 2, 0xFF, 0xCA, 0xFE, 0}));
      for (uint8_t k = 1; k <= 2; ++k) {
        ctl_host::CanFrame f = ctl_host::MakeFrame(0x1CEBFF00, {k});
        f.message.length = 8;
        for (int i = 0; i < 7; ++i) f.message.data[1 + i] = (k - 1) * 7 + i < static_cast<int>(m.size()) ? m[(k - 1) * 7 + i] : 0xFF;
        frames.push_back(f);
      }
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

// The benchmark root with the run-time's efficiency tables 4000 to 4002 in place, so that both
// drive analyses look up every value (the service access answers a request every cycle).
void BM_MainCycleAnalysisTables(benchmark::State& state) {
  Measure(
      state, [](ctl_host::HostRuntime& rt) { rt.RunTaskOnce(0); }, CTLMODULE_BENCHMARK_PATH, 8000,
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

}  // namespace

BENCHMARK_MAIN();
