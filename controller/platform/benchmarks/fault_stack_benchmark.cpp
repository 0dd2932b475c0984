// One step of the fault-message stack in the slow task (200 ms period) over a line list of 500
// entries, with the DM1 refresh (ten entries of up to 30 positions read, the own DM1 sent) in
// every step: time per step as a fraction of the period, and heap allocations per step counted by
// this program's own operator new over the whole process (run-time included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "platform/fault_stack.h"


namespace {

constexpr double kSlowPeriodSeconds = 0.2;
constexpr int kEntries = 500;

void BM_FaultStackStepWithDm1Refresh(benchmark::State& state) {
  ctl_host::TempDir dir;
  auto rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
  rt->Bind(sc_app_init);
  rt->SetRecording(false);
  rt->Can().SetSentLog(false);
  // Mostly other nodes' and acknowledged messages, an open application code every 40 positions.
  auto& entries = rt->Messages().entries;
  for (int i = 0; i < kEntries; ++i) {
    const bool open_code = i % 40 == 0;
    entries.push_back({open_code ? 0x3534u : 0x6080u, open_code ? 0x8100A000u : (0xC0000000u | 0xA000u | (i % 3 == 0 ? 8u : 0u)),
                       0x203, 0, 0});
  }
  outC_opCheckMsgStack_pkShFMsgStack stack{};
  opCheckMsgStack_init_pkShFMsgStack(&stack);
  opCheckMsgStack_reset_pkShFMsgStack(&stack);
  auto step = [&] {
    rt->Wait(200);
    stack.counter.count = kcg_int{0};  // the next count is 1: a refresh step
    stack.counter.init = kcg_false;
    opCheckMsgStack_pkShFMsgStack(kcg_false, kcg_false, kcg_false, kcg_true, 20, 0, kcg_false, 1, kcg_true, 20, &stack);
  };
  for (int i = 0; i < 10; ++i) step();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / kSlowPeriodSeconds;
  constexpr int kCounted = 1000;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < kCounted; ++i) step();
  state.counters["allocations_per_step"] = static_cast<double>(ctl_host::Allocations() - before) / kCounted;
  state.counters["dm1_codes"] = stack.dm1_count;
}
BENCHMARK(BM_FaultStackStepWithDm1Refresh);

}  // namespace

BENCHMARK_MAIN();
