// Compile time of generated projects (generated_project.h), 10k and 100k lines in all. The
// cost per line should stay the same (the 100k project at most about 11x the 10k one).
//
// BM_CompileProject times each size on its own. On a shared machine the two sizes then run
// seconds apart, at different loads, and their ratio swings by a third from run to run.
// BM_CompileRatio measures the ratio itself: each round compiles the 100k project once and the
// 10k project ten times (as many lines), the order turned about from round to round, and the
// ratio is that of the medians of the rounds' CPU times.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "generated_project.h"
#include "pscompiler/pscomp.h"
#include "vemtic_test/temp_root.h"

namespace {

// A generated project in a folder of its own below $TMPDIR (or /tmp), removed with it.
class Project {
 public:
  explicit Project(int lines) { compiler_test::GenerateProject(folder_.path(), lines); }
  std::string Main() const { return folder_ / "vemprj.ps"; }

 private:
  vemtic::test::TempDir folder_;  // throws when no folder can be made
};

uint32_t CompileOnce(const Project& project, std::string* expression) {
  auto ctx = std::make_unique<pscomp_context>();
  pscomp_open_source(ctx.get(), project.Main().c_str(), nullptr, nullptr, 1, 16384);
  const uint32_t rc = pscomp_compile(ctx.get());
  if (rc) pscomp_get_error(ctx.get(), expression, nullptr, nullptr, nullptr);
  benchmark::DoNotOptimize(ctx->table->GetWordCount());
  pscomp_reset(ctx.get());
  return rc;
}

void BM_CompileProject(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  std::string expression;
  CompileOnce(project, &expression);  // warms the heap and the file cache
  for (auto _ : state) {
    if (const uint32_t rc = CompileOnce(project, &expression)) {
      state.SkipWithError(("compile failed: " + std::to_string(rc) + " at " + expression).c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompileProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CompileRatio(benchmark::State& state) {
  constexpr int kSmallPerRound = 10;
  const Project small(10000);
  const Project large(100000);
  std::string expression;
  CompileOnce(small, &expression);
  CompileOnce(large, &expression);
  std::vector<double> smallTimes;  // CPU seconds per 10k compile, mean of a round
  std::vector<double> largeTimes;
  uint32_t failed = 0;
  bool largeFirst = false;
  for (auto _ : state) {
    const auto timeSmall = [&] {
      const double start = ThreadSeconds();
      for (int i = 0; i < kSmallPerRound && !failed; ++i) failed = CompileOnce(small, &expression);
      smallTimes.push_back((ThreadSeconds() - start) / kSmallPerRound);
    };
    const auto timeLarge = [&] {
      const double start = ThreadSeconds();
      if (!failed) failed = CompileOnce(large, &expression);
      largeTimes.push_back(ThreadSeconds() - start);
    };
    if (largeFirst) {
      timeLarge();
      timeSmall();
    } else {
      timeSmall();
      timeLarge();
    }
    largeFirst = !largeFirst;
    if (failed) {
      state.SkipWithError(("compile failed: " + std::to_string(failed) + " at " + expression).c_str());
      break;
    }
  }
  if (failed || smallTimes.empty()) return;
  const double smallMedian = Median(smallTimes);
  const double largeMedian = Median(largeTimes);
  state.counters["ms_10k"] = benchmark::Counter(1e3 * smallMedian);
  state.counters["ms_100k"] = benchmark::Counter(1e3 * largeMedian);
  state.counters["ratio"] = benchmark::Counter(largeMedian / smallMedian);
}
BENCHMARK(BM_CompileRatio)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Freed blocks stay with the process, so that every size compiles into memory that is
  // already mapped: otherwise the large project alone pays the page faults of fresh mappings
  // on each run (expensive on virtual machines) while the small one reuses its heap.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
