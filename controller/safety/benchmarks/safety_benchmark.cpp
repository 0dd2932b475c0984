// Every safety operator for one 15 ms cycle beside an empty cycle, on the host run-time with its
// call log off (the messages go through it).
#include "ctl_host/package_benchmark.h"
#include "safety_benchmark_root.h"

namespace {

void BM_SafetyCycle(benchmark::State& state) {
  ctl_bench::MeasurePackageRoot(state, ctl_bench::SafetyRootReset, ctl_bench::SafetyRootCycle);
}
BENCHMARK(BM_SafetyCycle)->Name("SafetyOperatorsPerCycle");
BENCHMARK(ctl_bench::MeasureEmptyCycle)->Name("EmptyCycle");

}  // namespace

BENCHMARK_MAIN();
