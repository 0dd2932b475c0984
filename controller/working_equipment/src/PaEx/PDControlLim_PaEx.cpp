// PD controller with limited output: P on the error, D on the damped value.
#include "working_equipment/PaEx.h"

void PDControlLim_init_PaEx(outC_PDControlLim_PaEx *outC) {
  outC->out = 0.0f;
  Derivative_init_linear(&outC->derivative);
}

void PDControlLim_reset_PaEx(outC_PDControlLim_PaEx *outC) { Derivative_reset_linear(&outC->derivative); }

void PDControlLim_PaEx(kcg_real e, kcg_real v, kcg_real p_gain, kcg_real d_gain, kcg_real minimum, kcg_real maximum,
                       outC_PDControlLim_PaEx *outC) {
  Derivative_linear(v, GetCycleTime(), &outC->derivative);
  const kcg_real u = p_gain * e + d_gain * outC->derivative.out;
  outC->out = u >= maximum ? maximum : (u > minimum ? u : minimum);
}
