// The immobiliser's link call in-process on the host run-time with a replayed key device: the
// call in which a frame completes (three blocks deciphered, the checksum, the state machine,
// a new frame enciphered) as a fraction of the 15 ms main cycle, the mean over a frame's 24
// calls, and heap allocations per call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "immo_replay.h"
#include "immobiliser/immo.h"
#include "immobiliser/security_lib.h"

namespace {

constexpr double kPeriodSeconds = 0.015;

struct Link {
  Link() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
    rt->Messages().Bound(64);
    rt->Operators().display_client = 3;
    rt->Operators().key_change = 0x5EED1234u;
    security_lib_init();
    device.Prepare(rt->Operators().key_change);
  }
  // One call; true when a frame completed in it.
  bool Call() {
    int32_t i, b, sn, pr, kt;
    kcg_bool d, m, v;
    const bool last = device.Next(&index, &byte);
    immo_base(index, byte, &i, &b, &d, &m, &v, &sn, &pr, &kt);
    rt->AdvanceMs(15);
    return last;
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  immo_bench::ReplayedDevice device;
  int32_t index = 24, byte = 0;
};

void BM_FrameCompletingCall(benchmark::State& state) {
  Link link;
  for (int i = 0; i < 24 * 100; ++i) link.Call();  // through the reads and admissions
  double worst = 0.0, total = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < 23; ++i) link.Call();
    const auto start = std::chrono::steady_clock::now();
    link.Call();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    total += took.count();
    if (took.count() > worst) worst = took.count();
  }
  state.counters["period_fraction"] = total / static_cast<double>(state.iterations()) / kPeriodSeconds;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < 24 * 50; ++i) link.Call();
  state.counters["allocations_per_call"] = static_cast<double>(ctl_host::Allocations() - before) / (24 * 50);
  state.counters["worst_period_fraction"] = worst / kPeriodSeconds;
}
BENCHMARK(BM_FrameCompletingCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LinkCallMean(benchmark::State& state) {
  Link link;
  for (int i = 0; i < 24 * 100; ++i) link.Call();
  for (auto _ : state) link.Call();
}
BENCHMARK(BM_LinkCallMean)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
