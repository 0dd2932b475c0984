// Both drive analyses, the DEF step, the regeneration records and the code lock for one 15 ms
// cycle beside an empty cycle. The module's benchmark build measures what the machine's root runs
// of them in the root.
#include "benchmark_root.h"
#include "package_benchmark.h"

namespace {

void BM_AnalysisCycle(benchmark::State& state) {
  ctl_bench::MeasurePackageRoot(state, ctl_bench::AnalysisRootReset, ctl_bench::AnalysisRootCycle);
}
BENCHMARK(BM_AnalysisCycle)->Name("AnalysisPerCycle");
BENCHMARK(ctl_bench::MeasureEmptyCycle)->Name("EmptyCycle");

}  // namespace

BENCHMARK_MAIN();
