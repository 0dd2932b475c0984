// One main-task cycle over a chain of 1,000 operator instances (on-delay
// timers, ramps and PID controllers in equal shares), run inside a 15 ms task
// of the host run-time with its call log off. Reports ns per operator instance.
#include <benchmark/benchmark.h>
#include <string>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "operator_chain.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

namespace {

constexpr int kTimers = 334;
constexpr int kRamps = 333;
constexpr int kPids = 333;
constexpr int kInstances = kTimers + kRamps + kPids;

struct Chain {
  outC_TON_ValidatedFunctions timers[kTimers];
  outC_Ramp1Time ramps[kRamps];
  outC_PIDControl_Regler pids[kPids];
  kcg_real set_point = 0.0f;
  kcg_int cycle = 0;
  kcg_real sink = 0.0f;
};

Chain g_chain;

void ResetChain() {
  for (auto& r : g_chain.timers) TON_reset_ValidatedFunctions(&r);
  for (auto& r : g_chain.ramps) Ramp1Time_reset(&r);
  for (auto& r : g_chain.pids) PIDControl_reset_Regler(&r);
}

// Each instance feeds the next, so nothing can be hoisted out of the cycle.
void Cycle() {
  Chain& c = g_chain;
  c.set_point = (c.cycle++ / 50) % 2 == 0 ? 100.0f : -40.0f;
  c.sink = ctl_bench::RunOperatorChain(c.set_point, c.timers, c.ramps, c.pids);
}

void BM_OperatorChainCycle(benchmark::State& state) {
  ctl_host::TempDir dir;
  {
    ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
    rt.Bind(sc_app_init);
    rt.SetRecording(false);
    rt.CreateTask(0, "SCADE0", 15, nullptr, 31);
    rt.InstallBody(0, "SCADE0 top level", Cycle);
    ResetChain();
    for (auto _ : state) {
      rt.RunTaskOnce(0);
      benchmark::DoNotOptimize(g_chain.sink);
    }
    // Seconds per operator instance, shown with its SI prefix (n = ns).
    state.counters["per_operator"] = benchmark::Counter(
        kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}
BENCHMARK(BM_OperatorChainCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
