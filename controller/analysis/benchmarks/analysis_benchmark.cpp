// Both drive analyses, the DEF step, the regeneration records and the code lock for one 15 ms
// cycle beside an empty cycle, with the run-time's efficiency tables 4000 to 4002 in place so that
// every look-up finds its table; heap allocations per cycle counted by this program's operator new.
// The module's benchmark build measures what the machine's root runs of them in the root.
#include <chrono>

#include "analysis_benchmark_root.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/package_benchmark.h"

namespace {

constexpr double kPeriodSeconds = 0.015;

// A smooth per-mille efficiency over (speed ratio, pressure, swivel share).
float Efficiency(const float* x, int n) {
  return n == 3 ? 1000.0f - 80.0f * x[2] - 0.05f * x[1] - 10.0f * x[0] : 1000.0f;
}

void BM_AnalysisCycle(benchmark::State& state) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  rt.Messages().Bound(256);
  for (int table : {4000, 4001, 4002}) rt.LookupTables()[table] = Efficiency;
  ctl_bench::AnalysisRootReset();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ctl_bench::AnalysisRootCycle();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / kPeriodSeconds;
  constexpr int kCounted = 10000;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < kCounted; ++i) ctl_bench::AnalysisRootCycle();
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / kCounted;
}
BENCHMARK(BM_AnalysisCycle)->Name("AnalysisPerCycle");
BENCHMARK(ctl_bench::MeasureEmptyCycle)->Name("EmptyCycle");

}  // namespace

BENCHMARK_MAIN();
