// The weighing part of the module's benchmark build: the live estimation each main cycle on lifts
// of 280 cycles through a loaded curve set, alternately with decimation 1 and 3, the ring and the
// bucket average always full.
#include <cstdint>

#include "benchmark_root.h"
#include "weighing/wght_estimation.h"

namespace {

struct WeighingContext {
  uint32_t cycle;
  _wght_estimation_t state;
};

WeighingContext g_weighing;

float Load(float payload, float x) {
  return (1e-3f + 2e-7f * payload) * x * x + (0.5f + 5e-5f * payload) * x + (80.0f + 0.02f * payload);
}

}  // namespace

namespace ctl_bench {

void WeighingRootReset() {
  WeighingContext& c = g_weighing;
  c.cycle = 0;
  opWghtCalcEstimation_reset_WGHTCalc(&c.state);
  _wght_crv_data_t set{};
  const float payloads[4] = {0.0f, 1000.0f, 3000.0f, 6000.0f};
  for (int k = 0; k < 4; ++k) {
    const float p = payloads[k];
    set.curves[k] = {static_cast<int32_t>(p), 1e-3f + 2e-7f * p, 0.5f + 5e-5f * p, 80.0f + 0.02f * p};
  }
  set.count = 4;
  set.speed[1] = 0.5f;
  set.speed[2] = 20.0f;
  set.id = 3;
  wght::PublishCurves(&c.state, set);
}

void WeighingRootCycle() {
  WeighingContext& c = g_weighing;
  const uint32_t n = c.cycle++;
  const uint32_t step = n % 280;
  const float payload = static_cast<float>((n / 280) % 50) * 100.0f;
  const float x = 15.0f + 0.2f * static_cast<float>(step);
  opWghtCalcEstimation_WGHTCalc(step == 0, (n / 280) % 2 == 0 ? 1 : 3, 20, &c.state, Load(payload, x), x, 40.0f, 0.0f,
                                0.0f, 0.0f);
}

}  // namespace ctl_bench
