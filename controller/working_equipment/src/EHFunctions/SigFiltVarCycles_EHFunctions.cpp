// Moving average over the last 1 to 10 cycles.
#include "working_equipment/EHFunctions.h"

void SigFiltVarCycles_init_EHFunctions(outC_SigFiltVarCycles_EHFunctions *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  for (kcg_real &v : outC->previous) v = 0.0f;
}

void SigFiltVarCycles_reset_EHFunctions(outC_SigFiltVarCycles_EHFunctions *outC) { outC->init = kcg_true; }

void SigFiltVarCycles_EHFunctions(kcg_real x, kcg_int window, outC_SigFiltVarCycles_EHFunctions *outC) {
  if (outC->init) {
    for (kcg_real &v : outC->previous) v = x;
    outC->init = kcg_false;
  }
  // A window outside 1 ... 10 would average over nothing (or divide by 0): the nearest end serves.
  const kcg_int n = window < 1 ? 1 : (window > SIGFILT_MAX_WINDOW ? SIGFILT_MAX_WINDOW : window);
  kcg_real sum = x;
  for (kcg_int i = 0; i < n - 1; ++i) sum += outC->previous[i];
  outC->out = sum / static_cast<kcg_real>(n);
  for (int i = SIGFILT_MAX_WINDOW - 2; i > 0; --i) outC->previous[i] = outC->previous[i - 1];
  outC->previous[0] = x;
}
