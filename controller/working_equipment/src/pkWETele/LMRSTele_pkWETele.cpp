// Load-moment limits of the telescope: extending and retracting speeds from the load moment, and
// the telescope request mapped onto them and onto the pressure-difference reductions.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "tele_lm_common.h"

// Maps the telescope request onto separate limits for extending and retracting. One speed is read
// from the load-moment table, ramped once for each direction and then capped by the
// pressure-difference reductions passed in. The ramps and the table lookup carry state from cycle
// to cycle.
void LMRSTele_init_pkWETele(outC_LMRSTele_pkWETele *outC) {
  outC->limited_request = 0.0f;
  outC->speed = 0.0f;
  RampSimple0Sym_init_ValidatedFunctions(&outC->extend_ramp);
  RampSimple0Sym_init_ValidatedFunctions(&outC->retract_ramp);
  LUT_2D_init_QTX_Lib(&outC->lut);
}

void LMRSTele_reset_pkWETele(outC_LMRSTele_pkWETele *outC) {
  RampSimple0Sym_reset_ValidatedFunctions(&outC->extend_ramp);
  RampSimple0Sym_reset_ValidatedFunctions(&outC->retract_ramp);
  LUT_2D_reset_QTX_Lib(&outC->lut);
}

void LMRSTele_pkWETele(kcg_real tele_request, kcg_real load_moment, kcg_int error, kcg_bool deactivated,
                       kcg_real extend_reduction, kcg_real retract_reduction, outC_LMRSTele_pkWETele *outC) {
  const kcg_real margin = TeleMargin(load_moment);
  const kcg_real v = TeleTableSpeed(error, TELE_SPEED_TABLE,
                                    TeleTableArgument(margin, DRWETeleVXRR_LMPrcTeleD, DRWETeleVXRR_LMPrcTeleBeg),
                                    &outC->lut);
  const kcg_real s = ScaleAI_ValidatedFunctions(v, 0.0f, 100.0f, 10.0f, 100.0f);
  // A table value of 0 gives s = 10, and from there the margin leads the speed on to a stop: half
  // of DRWETeleVXRR_LMPrcTeleD gives 5.
  outC->speed = s > 10.0f ? s : ScaleAI_ValidatedFunctions(margin, 0.0f, DRWETeleVXRR_LMPrcTeleD, 0.0f, 10.0f);
  // Retraction keeps a minimum speed even when extending is already stopped, so the telescope can
  // still be pulled in.
  const kcg_real retract_target =
      outC->speed < DRWETeleVXRR_LMRMTelePrcMin ? DRWETeleVXRR_LMRMTelePrcMin : outC->speed;
  RampSimple0Sym_ValidatedFunctions(retract_target, DDWETeleVXRR_LMRMTeleRmpAcc, 0, 100.0f, &outC->retract_ramp);
  // Deactivation replaces only the extending target by 50; the retracting ramp goes on following
  // the load moment. A fall time of 0 lets a lower limit act at once.
  RampSimple0Sym_ValidatedFunctions(deactivated ? 50.0f : outC->speed, DDWETeleVXRR_LMRMTeleRmpAcc, 0, 100.0f,
                                    &outC->extend_ramp);
  // The stricter of the two limits counts: a ramp at 70 with a reduction of 40 gives 40.
  const kcg_real retract = outC->retract_ramp.out < retract_reduction ? outC->retract_ramp.out : retract_reduction;
  const kcg_real extend = outC->extend_ramp.out < extend_reduction ? outC->extend_ramp.out : extend_reduction;
  outC->limited_request = TeleMapRequest(tele_request, retract, extend);
}
