// One Newton step of the bucket speed-table inversion, and the core the family shares.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/math_functions.h"

namespace {
// Finds the valve signal at which the bucket speed table yields a target speed, by moving a given
// signal one Newton step along a slope measured between two table points. The shared step function
// returns the result in two forms, one limited on both sides and one only from below. The two
// public variants differ just in their lower limit, and neither remembers the signal: the caller
// passes in the starting point each time.
constexpr kcg_real kDifferenceStep = 5.0f;
// A result fed back as the next starting point is at most 95, so the second table point, 5 further
// on, does not pass 100.
constexpr kcg_real kSignalMax = 95.0f;
}  // namespace

void we_buck_signal_step(kcg_real lower, kcg_real s, kcg_real p1, kcg_real p2, kcg_real target,
                         outC_LUT_4D_mathFunction *at, outC_LUT_4D_mathFunction *ahead, kcg_real *limited,
                         kcg_real *below_only) {
  // The two lookups use separate table instances, so neither disturbs the other's state.
  LUT_4D_mathFunction(CDPaExBuckSpdTableID, p1, p2, s, at);
  LUT_4D_mathFunction(CDPaExBuckSpdTableID, p1, p2, s + kDifferenceStep, ahead);
  const kcg_real slope = (ahead->y - at->y) / kDifferenceStep;
  // If the table gives 30 at 50 and 40 at 55, the slope is 2; a target of 36 moves the signal to
  // 50 + 6 / 2 = 53.
  const kcg_real next = s - DivSave_ValidatedFunctions(at->y - target, slope);
  *below_only = next < lower ? lower : next;
  *limited = ctl_clamp_real(next, lower, kSignalMax);
}

void PAExCalcBuckSigReq_Iteration_init_EHFunctions(outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC) {
  outC->signal = 0.0f;
  outC->signal_unclipped = 0.0f;
  LUT_4D_init_mathFunction(&outC->at);
  LUT_4D_init_mathFunction(&outC->ahead);
}

// Only the table instances are reset; both signals keep their last values until the next step.
void PAExCalcBuckSigReq_Iteration_reset_EHFunctions(outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC) {
  LUT_4D_reset_mathFunction(&outC->at);
  LUT_4D_reset_mathFunction(&outC->ahead);
}

void PAExCalcBuckSigReq_Iteration_EHFunctions(kcg_real signal, kcg_real p1, kcg_real p2, kcg_real target,
                                              outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC) {
  we_buck_signal_step(-100.0f, signal, p1, p2, target, &outC->at, &outC->ahead, &outC->signal,
                      &outC->signal_unclipped);
}

void _152_EPDCalcBuckSignalReq_init_EHFunctions(outC__152_EPDCalcBuckSignalReq_EHFunctions *outC) {
  PAExCalcBuckSigReq_Iteration_init_EHFunctions(outC);
}

void _152_EPDCalcBuckSignalReq_reset_EHFunctions(outC__152_EPDCalcBuckSignalReq_EHFunctions *outC) {
  PAExCalcBuckSigReq_Iteration_reset_EHFunctions(outC);
}

void _152_EPDCalcBuckSignalReq_EHFunctions(kcg_real signal, kcg_real p1, kcg_real p2, kcg_real target,
                                           outC__152_EPDCalcBuckSignalReq_EHFunctions *outC) {
  // The lower limit of 0 keeps this variant from ever asking for a negative signal, where the
  // other one allows down to -100.
  we_buck_signal_step(0.0f, signal, p1, p2, target, &outC->at, &outC->ahead, &outC->signal, &outC->signal_unclipped);
}
