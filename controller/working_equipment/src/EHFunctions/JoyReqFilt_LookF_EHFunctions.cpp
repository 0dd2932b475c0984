// Joystick request filter with look-ahead: the request extrapolated by its rate over the look-ahead
// time, kept to its own direction and to 100 %, then smoothed by the selected chain.
#include "working_equipment/EHFunctions.h"

void JoyReqFilt_LookF_init_EHFunctions(outC_JoyReqFilt_LookF_EHFunctions *outC) {
  outC->out = 0.0f;
  for (kcg_bool &f : outC->chain_init) f = kcg_true;
  outC->init = kcg_true;
  for (kcg_real &s : outC->states) s = 0.0f;
  outC->previous = 0.0f;
}

void JoyReqFilt_LookF_reset_EHFunctions(outC_JoyReqFilt_LookF_EHFunctions *outC) {
  for (kcg_bool &f : outC->chain_init) f = kcg_true;
  outC->init = kcg_true;
}

void JoyReqFilt_LookF_EHFunctions(kcg_real x, kcg_real look_ahead_s, kcg_real alpha, kcg_int order, kcg_bool bypass,
                                  outC_JoyReqFilt_LookF_EHFunctions *outC) {
  const kcg_real p = outC->init ? x : outC->previous;
  outC->init = kcg_false;
  const kcg_real prediction = x + look_ahead_s * (x - p) / GetCycleTime();
  const kcg_real upper = x > 0.0f ? 100.0f : 0.0f;
  const kcg_real lower = x < 0.0f ? -100.0f : 0.0f;
  kcg_real value = x;
  kcg_real a = 0.0f;
  if (!bypass) {
    value = ctl_clamp_real(prediction, lower, upper);
    a = alpha;
  }
  const kcg_real y = we_ptn_run(outC->chain_init, outC->states, order, value, a);
  outC->out = (y >= 0.1f || y <= -0.1f) ? y : 0.0f;
  outC->previous = x;
}
