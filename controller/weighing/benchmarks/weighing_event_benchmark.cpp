// One event activation of the weighing on a full history of 280 samples: a weighing (mode 0) and a
// calibration lift (mode 10), each beside the plain refill of the history it needs; time per
// activation and heap allocations per activation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ctl_host/counting_new.h"
#include "platform_stand_in.h"
#include "weighing/wght_estimation.h"

namespace {

float Load(float payload, float x) {
  return (1e-3f + 2e-7f * payload) * x * x + (0.5f + 5e-5f * payload) * x + (80.0f + 0.02f * payload);
}

struct Weighing {
  Weighing() {
    state = std::make_unique<_wght_estimation_t>();
    opWghtCalcEstimation_init_WGHTCalc(state.get());
    opWghtCalcPayload_init_WGHTCalc(&ctx);
    const float payloads[3] = {0.0f, 3000.0f, 6000.0f};
    for (int k = 0; k < WGHT_CURVES; ++k) curves[k] = {0, 0, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
      const float p = payloads[k];
      curves[k] = {3, static_cast<kcg_int>(p), 1e-3f + 2e-7f * p, 0.5f + 5e-5f * p, 80.0f + 0.02f * p};
    }
    curves[7] = {3, WGHT_SPEED_CURVE_VALUE, 0.0f, 0.5f, 20.0f};
  }
  // The history of one lift of 280 samples, as the main task records it.
  void Record() {
    for (int i = 0; i < 280; ++i) {
      const float x = 15.0f + 0.2f * static_cast<float>(i);
      opWghtCalcEstimation_WGHTCalc(i == 0, 1, 20, state.get(), Load(2400.0f, x) + 0.3f * static_cast<float>(i % 7), x,
                                    40.0f, 0.0f, 0.0f, 0.0f);
    }
  }
  void Activation(kcg_int mode) {
    kcg_int payload = 0, status = 0;
    kcg_real spread, mean, lo, hi;
    kcg_bool done;
    opWghtCalcPayload_WGHTCalc(0, 0, 3, 2400, mode, curves, &payload, &spread, &mean, &lo, &hi, &done, out, &status,
                               &ctx);
    benchmark::DoNotOptimize(payload);
    if (!done) std::abort();
  }
  std::unique_ptr<_wght_estimation_t> state;
  outC_opWghtCalcPayload_WGHTCalc ctx;
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES], out[WGHT_CURVES];
};

// Times the activation alone: the refill of the history runs outside the measured span.
void MeasureActivation(benchmark::State& state, kcg_int mode) {
  ctl_test::SetReportedCycleTimeMs(15);
  Weighing w;
  double seconds = 0.0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Record();
    const uint64_t before = ctl_host::Allocations();
    const auto start = std::chrono::steady_clock::now();
    w.Activation(mode);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    allocations += ctl_host::Allocations() - before;
    seconds += elapsed.count();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["activation_us"] = seconds / n * 1e6;
  state.counters["allocations_per_activation"] = static_cast<double>(allocations) / n;
  state.counters["budget_fraction"] = seconds / n / 300e-6;  // of the 300 µs an activation may take
  pGlobWghtCalc = nullptr;
}

void BM_WeighingActivation(benchmark::State& state) { MeasureActivation(state, 0); }
void BM_CalibrationLiftActivation(benchmark::State& state) { MeasureActivation(state, 10); }

// The reference: recording the 280 samples in the main task, 280 cycles' worth of estimation.
void BM_RecordLift(benchmark::State& state) {
  ctl_test::SetReportedCycleTimeMs(15);
  Weighing w;
  for (auto _ : state) w.Record();
  state.counters["seconds_per_cycle"] = benchmark::Counter(280.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  pGlobWghtCalc = nullptr;
}

BENCHMARK(BM_WeighingActivation);
BENCHMARK(BM_CalibrationLiftActivation);
BENCHMARK(BM_RecordLift);

}  // namespace

BENCHMARK_MAIN();
