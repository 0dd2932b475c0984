// The weighing operators on their own host run-time: the benchmark build's weighing root (every
// main-task weighing operator on the lift plant) and its weighing module part per main cycle, as a
// fraction of the 15 ms period and in heap allocations; one module call alone; and one event activation of the evaluation on a recorded lift of 280
// samples beside the library's payload calculation alone, the reference it wraps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "ctl/binding.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "lift_plant.h"
#include "weighing/records.h"
#include "weighing/weighing_operators.h"
#include "weighing/wght_module.h"
#include "weighing_benchmark_root.h"

namespace {

constexpr double kPeriodSeconds = 0.015;

struct Runtime {
  Runtime() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    if (rt->Bind(sc_app_init) != 0) std::abort();
    rt->SetRecording(false);
    rt->Messages().Bound(256);
    rt->Program(114, [](const ctl_host::Call&) { return std::optional<int64_t>(15); });
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
};

void BM_WeighingRootCycle(benchmark::State& state) {
  Runtime env;
  ctl_bench::WeighingRootReset();
  for (int i = 0; i < 6000; ++i) ctl_bench::WeighingRootCycle();  // through every phase once
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ctl_bench::WeighingRootCycle();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / kPeriodSeconds;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < 1000; ++i) ctl_bench::WeighingRootCycle();
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / 1000.0;
  pGlobWghtCalc = nullptr;
}
BENCHMARK(BM_WeighingRootCycle);

// The weighing module's part of the benchmark root: `opWGHTModule` in its internal branch on the
// plant with the stored column in retained cells, per main cycle.
void BM_WGHTModuleRootCycle(benchmark::State& state) {
  Runtime env;
  ctl_bench::WGHTModuleRootReset();
  for (int i = 0; i < 6000; ++i) ctl_bench::WGHTModuleRootCycle();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ctl_bench::WGHTModuleRootCycle();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["period_fraction"] = elapsed.count() / static_cast<double>(state.iterations()) / kPeriodSeconds;
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < 1000; ++i) ctl_bench::WGHTModuleRootCycle();
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / 1000.0;
  // The sum of the memories shows that buckets were weighed, undone and reset on the way.
  const wght_sum_memories_t& m = ctl_bench::WGHTModuleRootInputs()->stored.memories;
  state.counters["trucks"] = m.trucks;
  state.counters["memory_sum_kg"] = m.sums[0] + m.sums[1] + m.sums[2] + m.sums[3] + m.sums[4];
  pGlobWghtCalc = nullptr;
}
BENCHMARK(BM_WGHTModuleRootCycle);

// One module call alone: the inputs of a whole loading cycle recorded from the root, then replayed
// into a second record.
void BM_WGHTModuleCall(benchmark::State& state) {
  Runtime env;
  ctl_bench::WGHTModuleRootReset();
  constexpr int kRecorded = 1200;
  auto inputs = std::make_unique<wght_module_in_t[]>(kRecorded);
  for (int i = 0; i < 6000 + kRecorded; ++i) {
    ctl_bench::WGHTModuleRootCycle();
    if (i >= 6000) inputs[i - 6000] = *ctl_bench::WGHTModuleRootInputs();
  }
  auto records = std::make_unique<ctl_weighing::Records>();
  ctl_weighing::Start(*records);
  outC_opWGHTModule* op = &records->module;
  int i = 0;
  const uint64_t before = ctl_host::Allocations();
  for (auto _ : state) {
    opWGHTModule(&inputs[i], op);
    benchmark::DoNotOptimize(op->out.state_code);
    i = (i + 1) % kRecorded;
  }
  state.counters["allocations_per_call"] =
      static_cast<double>(ctl_host::Allocations() - before) / static_cast<double>(state.iterations());
  pGlobWghtCalc = nullptr;
}
BENCHMARK(BM_WGHTModuleCall);

// A lift of 280 samples recorded from the plant, curves of the plant in the eight stored slots.
struct Evaluation {
  Evaluation() {
    estimation = std::make_unique<_wght_estimation_t>();
    opWghtCalcEstimation_init_WGHTCalc(estimation.get());
    opWGHTAlgEvent_init(&event);
    opWghtCalcPayload_init_WGHTCalc(&library);
    const weighing_test::LiftPlant plant;
    const double g = 9.81e-3;
    const float payloads[3] = {0.0f, 3000.0f, 6000.0f};
    for (int k = 0; k < WGHT_CURVES; ++k) curves[k] = {0, 0, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
      const double m = g * (plant.config().arm_mass + payloads[k]);
      curves[k] = {2, static_cast<kcg_int>(payloads[k]), static_cast<float>(-0.00004 * m), static_cast<float>(0.006 * m),
                   static_cast<float>(m + plant.config().drag * plant.config().top_speed)};
    }
    curves[7] = {2, WGHT_SPEED_CURVE_VALUE, 0.0f, 0.5f, 1.0f};
  }
  void Record() {
    weighing_test::LiftPlant plant;
    plant.SetOil(45.0);
    plant.PlaceAt(20.0, 95.0);
    plant.Fill(2400.0);
    plant.SetLift(100.0);
    for (int i = 0; i < 280; ++i) {
      plant.Step(0.015);
      opWghtCalcEstimation_WGHTCalc(i == 0, 1, 20, estimation.get(), static_cast<float>(plant.out().force),
                                    static_cast<float>(plant.out().position), 95.0f, 0.0f, 0.0f, 0.0f);
    }
  }
  std::unique_ptr<_wght_estimation_t> estimation;
  outC_opWGHTAlgEvent event;
  outC_opWghtCalcPayload_WGHTCalc library;
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES], out[WGHT_CURVES];
};

template <typename Activation>
void MeasureActivation(benchmark::State& state, Activation activation) {
  Runtime env;
  Evaluation e;
  double seconds = 0.0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.Record();
    const uint64_t before = ctl_host::Allocations();
    const auto start = std::chrono::steady_clock::now();
    activation(e);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    allocations += ctl_host::Allocations() - before;
    seconds += elapsed.count();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["activation_us"] = seconds / n * 1e6;
  state.counters["allocations_per_activation"] = static_cast<double>(allocations) / n;
  pGlobWghtCalc = nullptr;
}

void BM_EventActivation280Samples(benchmark::State& state) {
  MeasureActivation(state, [](Evaluation& e) {
    kcg_int payload, counter, status;
    kcg_bool accepted;
    opWGHTAlgEvent(kcg_true, 0, 1000.0f, 1000.0f, 2, e.curves, kcg_true, 0, 0, 0, &payload, &counter, &accepted,
                   &status, e.out, &e.event);
    if (!accepted) std::abort();
    benchmark::DoNotOptimize(payload);
  });
}
BENCHMARK(BM_EventActivation280Samples)->Iterations(3000);

// The reference: the library's payload calculation alone on the same lift.
void BM_LibraryPayload280Samples(benchmark::State& state) {
  MeasureActivation(state, [](Evaluation& e) {
    kcg_int payload = 0, status = 0;
    kcg_real spread, mean, lo, hi;
    kcg_bool done = kcg_false;
    opWghtCalcPayload_WGHTCalc(0, 0, 2, 0, 0, e.curves, &payload, &spread, &mean, &lo, &hi, &done, e.out, &status,
                               &e.library);
    if (!done) std::abort();
    benchmark::DoNotOptimize(payload);
  });
}
BENCHMARK(BM_LibraryPayload280Samples)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
