// Upper bound of the lowering speed with the boom high: from the boom position and the load moment
// held while the operator lowers, so that lowering does not relax the bound as the moment grows.
#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/sensor_checks.h"
#include "tele_lm_common.h"

// Computes an upper bound for the lowering speed from two readings of one table, a held load
// moment and a ramped switch factor. The moment sets the lower end of the range, the boom angle
// places the bound within it, and the factor finally moves it towards 100. The held moment and
// both ramps carry over between cycles.
void HPSRLift_init_pkWETele(outC_HPSRLift_pkWETele *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->held_lm = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->factor_ramp);
  LUT_2D_init_QTX_Lib(&outC->lut_b);
  LUT_2D_init_QTX_Lib(&outC->lut_a);
  RampSimple0Sym_init_ValidatedFunctions(&outC->lm_ramp);
}

void HPSRLift_reset_pkWETele(outC_HPSRLift_pkWETele *outC) {
  outC->init = kcg_true;
  RampSimple_reset_ValidatedFunctions(&outC->factor_ramp);
  LUT_2D_reset_QTX_Lib(&outC->lut_b);
  LUT_2D_reset_QTX_Lib(&outC->lut_a);
  RampSimple0Sym_reset_ValidatedFunctions(&outC->lm_ramp);
}

void HPSRLift_pkWETele(kcg_real boom_angle, kcg_real load_moment, kcg_int error, kcg_real lift_request,
                       kcg_bool indicator, outC_HPSRLift_pkWETele *outC) {
  RampSimple0Sym_ValidatedFunctions(load_moment, 0, 2500, 100.0f, &outC->lm_ramp);
  // The moment is followed until the request reaches -10 or less and then stays frozen; the first
  // cycle takes it in any case, so that a start during lowering does not use an old value.
  if (lift_request > -10.0f || outC->init) outC->held_lm = outC->lm_ramp.out;
  outC->init = kcg_false;
  const kcg_real gamma_max = RadToGrad_Trigonometrie(CRWEGeo_gammaMax);
  LUT_2D_QTX_Lib(DDWETeleHPSR_TableID, 0.0f, &outC->lut_a);
  // With gamma_max 70, angle 50, GammaMax_D 5 and GammaJoyMax 10 the table is read at (70 - 50 -
  // 5) * 20 / 10 = 30; the reading at 0 serves as the lower reference.
  LUT_2D_QTX_Lib(DDWETeleHPSR_TableID,
                 DivSave_mathFunction((gamma_max - boom_angle - DRWETeleHPSR_GammaMax_D) * 20.0f,
                                      DRWETeleHPSR_GammaJoyMax),
                 &outC->lut_b);
  RampSimple_ValidatedFunctions(indicator ? DRWET_HPSR_TIFact : 0.0f, 1500, 1500, DRWET_HPSR_TIFact,
                                &outC->factor_ramp);
  // With an error the held moment is ignored and the value for a moment of 40 is used.
  const kcg_real j = error != 0 ? DRWETeleHPSR_JoyMinLMmax
                                : ScaleAI_ValidatedFunctions(outC->held_lm, 12.5f, 40.0f, DRWETeleHPSR_JoyMinLMmin,
                                                             DRWETeleHPSR_JoyMinLMmax);
  const kcg_real v = ScaleAI_ValidatedFunctions(outC->lut_b.y, outC->lut_a.y, 100.0f, j, 100.0f);
  // Factor 0 leaves v unchanged and factor 1 removes the bound: v = 40 with a factor of 0.5 gives
  // 70.
  outC->out = ScaleAI_ValidatedFunctions(outC->factor_ramp.out, 0.0f, 1.0f, v, 100.0f);
}
