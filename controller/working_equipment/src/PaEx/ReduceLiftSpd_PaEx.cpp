// Lift-speed reduction of the parallel guidance: per direction, a limited PD controller on the
// bucket-angle error, taken while both direction values agree, through a ramp.
#include "working_equipment/PaEx.h"

#include "ctl/parameters.h"

// Produces two lift-speed reductions, one per direction, from a single error and damping value.
// Both directions run the same helper on every call, the negative one with its inputs negated, and
// each owns its controller and ramp so that they do not disturb each other.
void ReduceLiftSpd_init_PaEx(outC_ReduceLiftSpd_PaEx *outC) {
  outC->positive = 0.0f;
  outC->negative = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->positive_ramp);
  PDControlLim_init_PaEx(&outC->positive_pd);
  RampSimple_init_ValidatedFunctions(&outC->negative_ramp);
  PDControlLim_init_PaEx(&outC->negative_pd);
}

void ReduceLiftSpd_reset_PaEx(outC_ReduceLiftSpd_PaEx *outC) {
  RampSimple_reset_ValidatedFunctions(&outC->positive_ramp);
  PDControlLim_reset_PaEx(&outC->positive_pd);
  RampSimple_reset_ValidatedFunctions(&outC->negative_ramp);
  PDControlLim_reset_PaEx(&outC->negative_pd);
}

namespace {

kcg_real Direction(kcg_real e, kcg_real v, bool taken, outC_PDControlLim_PaEx *pd,
                   outC_RampSimple_ValidatedFunctions *ramp) {
  // The controller runs even when its result is not taken, so its derivative stays up to date. The
  // lower limit of 0 keeps a reduction from turning into a speed increase.
  PDControlLim_PaEx(e, v, DREHPaExRedLiftSpdPD_P, DREHPaExRedLiftSpdPD_D, 0.0f, DREHPaExRedLiftSpdPD_max, pd);
  // When not taken, the ramp is fed 0, so the reduction fades out instead of dropping at once.
  RampSimple_ValidatedFunctions(taken ? pd->out : 0.0f, DDEHPaExRedLiftSpdRmpAcc, DDEHPaExRedLiftSpdRmpBrk,
                                DREHPaExRedLiftSpdPD_max, ramp);
  return ramp->out;
}

}  // namespace

void ReduceLiftSpd_PaEx(kcg_real e, kcg_real v, kcg_real p, kcg_real q, outC_ReduceLiftSpd_PaEx *outC) {
  // If p and q differ in sign or either is 0, neither direction is taken and both ramps head for
  // 0.
  outC->negative = Direction(-e, -v, p < 0.0f && q < 0.0f, &outC->negative_pd, &outC->negative_ramp);
  outC->positive = Direction(e, v, p > 0.0f && q > 0.0f, &outC->positive_pd, &outC->positive_ramp);
}
