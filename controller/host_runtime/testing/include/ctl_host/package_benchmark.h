// A package's own benchmark root for one 15 ms cycle, on the host run-time with its call log off
// (the messages go through it), and the empty cycle to hold it against.
#pragma once

#include <benchmark/benchmark.h>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace ctl_bench {

template <typename Reset, typename Cycle>
void MeasurePackageRoot(benchmark::State& state, Reset reset, Cycle cycle) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  rt.Messages().Bound(256);
  reset();
  for (auto _ : state) {
    cycle();
    benchmark::ClobberMemory();
  }
}

inline void MeasureEmptyCycle(benchmark::State& state) {
  int cycle = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cycle++);
    benchmark::ClobberMemory();
  }
}

}  // namespace ctl_bench
