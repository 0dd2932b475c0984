#pragma once
// The latency counters of panelcfg's benchmarks: calls, p50 and p99 in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace panelcfg::test {

inline void ReportLatencies(benchmark::State& state, std::vector<double>& latencies) {
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) {
    state.SkipWithError("no call succeeded");
    return;
  }
  state.counters["calls"] = static_cast<double>(latencies.size());
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

}  // namespace panelcfg::test
