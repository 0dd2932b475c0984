// Every safety operator for one 15 ms cycle beside an empty cycle, on the host run-time with its
// call log off (the messages go through it).
#include <benchmark/benchmark.h>

#include "benchmark_root.h"
#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace {

template <bool kEmpty>
void BM_SafetyCycle(benchmark::State& state) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  rt.Messages().Bound(256);
  ctl_bench::SafetyRootReset();
  int cycle = 0;
  for (auto _ : state) {
    if (kEmpty) {
      benchmark::DoNotOptimize(cycle++);
    } else {
      ctl_bench::SafetyRootCycle();
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK_TEMPLATE(BM_SafetyCycle, false)->Name("SafetyOperatorsPerCycle");
BENCHMARK_TEMPLATE(BM_SafetyCycle, true)->Name("EmptyCycle");

}  // namespace

BENCHMARK_MAIN();
