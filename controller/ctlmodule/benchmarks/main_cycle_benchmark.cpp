// One main-task cycle of the loaded module (parameter image and root) under the host run-time:
// time per cycle as a fraction of the 15 ms period, and heap allocations per cycle, counted by
// this program's own operator new over the whole process (module, run-time and all). Besides the
// module itself, its benchmark build runs a main root full of library operators whose messages
// come and go; the run-time's message list is bounded for it, as the controller's is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "peers.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// The replacements pair malloc with free; the compiler cannot see that the two sides match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr double kPeriodSeconds = 0.015;

constexpr size_t kMessageListEntries = 1024;

struct LoadedRuntime {
  explicit LoadedRuntime(const char* path = CTLMODULE_PATH) {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Memory().WriteInt(ctl_host::Area::D, 1, 705, 1);  // CDCanLineEcu: the engine line is line 1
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

// Runs one cycle per iteration and reports the time and the heap allocations per cycle.
template <typename Cycle>
void Measure(benchmark::State& state, Cycle cycle, const char* path = CTLMODULE_PATH, uint64_t warm_up = 0) {
  LoadedRuntime env(path);
  env.rt->RunMainCycles(warm_up);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cycle(*env.rt);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cycles = static_cast<double>(state.iterations());
  state.counters["period_fraction"] = elapsed.count() / cycles / kPeriodSeconds;
  // Allocations are counted over cycles of their own, away from the benchmark loop's bookkeeping.
  constexpr int kCounted = 1000;
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < kCounted; ++i) cycle(*env.rt);
  state.counters["allocations_per_cycle"] = static_cast<double>(g_allocations.load() - before) / kCounted;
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

}  // namespace

BENCHMARK_MAIN();
