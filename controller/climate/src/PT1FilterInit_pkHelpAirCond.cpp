// First-order filter that starts at a given value after each reset.
#include "climate/pkHelpAirCond.h"
#include "operators/timers.h"

extern "C" {

void PT1FilterInit_init_pkHelpAirCond(outC_PT1FilterInit_pkHelpAirCond *outC) {
  outC->y = 0.0f;
  outC->init = kcg_true;
}

void PT1FilterInit_reset_pkHelpAirCond(outC_PT1FilterInit_pkHelpAirCond *outC) { outC->init = kcg_true; }

void PT1FilterInit_pkHelpAirCond(kcg_real u, kcg_real start, kcg_real gain, kcg_real time_ms,
                                 outC_PT1FilterInit_pkHelpAirCond *outC) {
  // At least 1 ms: a cycle time reported as 0 must not divide 0 by 0.
  const kcg_real dt = static_cast<kcg_real>(GetCycleTimeMs());
  const kcg_real t = time_ms < dt ? dt : time_ms;
  const kcg_real previous = outC->init ? start : outC->y;
  outC->init = kcg_false;
  outC->y = previous + (gain * u - previous) / (t / dt + 1.0f);
}

}  // extern "C"
