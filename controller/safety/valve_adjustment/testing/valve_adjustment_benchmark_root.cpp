// The valve adjustment in the module's benchmark build, kept running: the request stays set, the
// strokes answer each step's current after a while, and a finished run is asked for again, so that
// every cycle runs a step with its filters and now and then a movement writes its correction value.
#include <cstdint>

#include "ctl/parameters.h"
#include "safety/valve_adjustment_records.h"
#include "valve_adjustment_benchmark_root.h"

namespace {

struct ValveAdjustContext {
  uint32_t cycle;
  float lift, tilt;
  ctl_valve_adjustment::Records records;
};

ValveAdjustContext g_va;

}  // namespace

namespace ctl_bench {

void ValveAdjustRootCycle() {
  ValveAdjustContext& c = g_va;
  const uint32_t n = c.cycle++;
  // The adjustment's parameters in a machine's numbers (the benchmark's image leaves them 0).
  CRSWEEHValveAdjCurrStart = 300.0f;
  CRSWEEHValveAdjCurrEnd = 900.0f;
  CRSWEEHValveAdjCurrStep = 100.0f;
  CRSWEEHValveAdjCurrRedSv = 20.0f;
  CRSWEEHValveAdjPosDiff = 0.5f;
  inC_ValveAdjust_pkSafetyFunctions in{};
  // A short drop of the request every 2,000 cycles starts the next run.
  in.request = n % 2000 >= 3;
  in.temperature = 45.0f;
  in.enable = kcg_true;
  in.fourth_step = kcg_true;
  for (int i = 0; i < 4; ++i) in.currents[i] = 100.0f * static_cast<float>(i + 1);
  // The running step's current moves its cylinder a little once it passes 500.
  const outC_ValveAdjust_pkSafetyFunctions& a = c.records.adjust;
  const int step = a.running_step;
  if (step > 0 && a.currents[step - 1] > 500.0f) {
    const float move = (step % 2 == 1 ? 0.02f : -0.02f);
    (step <= 2 ? c.lift : c.tilt) += move;
  }
  in.lift_stroke = c.lift;
  in.tilt_stroke = c.tilt;
  ValveAdjust_pkSafetyFunctions(&in, &c.records.adjust);
}

void ValveAdjustRootReset() {
  g_va.cycle = 0;
  g_va.lift = g_va.tilt = 50.0f;
  ctl_valve_adjustment::Start(g_va.records);
}

}  // namespace ctl_bench
