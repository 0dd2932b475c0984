// Valve signal for a bucket speed target: three Newton steps per cycle on the bucket speed table,
// warm-started from the last cycle's result.
#include "working_equipment/EHFunctions.h"

void PaExCalcBuckSiglReq_Itera_init_EHFunctions_3(outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC) {
  outC->signal = 0.0f;
  outC->init = kcg_true;
  outC->state = 0.0f;
  for (auto &step : outC->steps) PAExCalcBuckSigReq_Iteration_init_EHFunctions(&step);
}

void PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3(outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC) {
  outC->init = kcg_true;
  for (auto &step : outC->steps) PAExCalcBuckSigReq_Iteration_reset_EHFunctions(&step);
}

namespace {

// Three steps from the last cycle's result; the output is the last step's value limited only below.
void Iterate(kcg_real lower, kcg_real p1, kcg_real p2, kcg_real target,
             outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC) {
  kcg_real s = outC->init ? 50.0f : outC->state;
  outC->init = kcg_false;
  for (auto &step : outC->steps) {
    we_buck_signal_step(lower, s, p1, p2, target, &step.at, &step.ahead, &step.signal, &step.signal_unclipped);
    s = step.signal;
  }
  outC->state = s;
  outC->signal = outC->steps[BUCK_SIGNAL_NEWTON_STEPS - 1].signal_unclipped;
}

}  // namespace

void PaExCalcBuckSiglReq_Itera_EHFunctions_3(kcg_real p1, kcg_real p2, kcg_real target,
                                             outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC) {
  Iterate(-100.0f, p1, p2, target, outC);
}

void EPDCalcBuckSignalReq_Iter_init_EHFunctions_3(outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC) {
  PaExCalcBuckSiglReq_Itera_init_EHFunctions_3(outC);
}

void EPDCalcBuckSignalReq_Iter_reset_EHFunctions_3(outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC) {
  PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3(outC);
}

void EPDCalcBuckSignalReq_Iter_EHFunctions_3(kcg_real p1, kcg_real p2, kcg_real target,
                                             outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC) {
  Iterate(0.0f, p1, p2, target, outC);
}
