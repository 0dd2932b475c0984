// Lift speed from the load-moment margin; below 10 % it falls linearly to the switch minimum (or
// to a stop) as the margin runs out.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "tele_lm_common.h"

namespace {

// The result is at least 10: a parameter of 25 gives 25 with the indicator on and 10 with it off,
// and a parameter of 5 gives 10 either way.
kcg_real SwitchMinimum(kcg_bool indicator) {
  return indicator && DRWET_VXRR_JoyPcMinLiftTI > 10.0f ? DRWET_VXRR_JoyPcMinLiftTI : 10.0f;
}

// Runs from j at a margin of DRWETeleVXRR_LMPrcLiftD down to the end value at margin 0. With that
// parameter at 10, j = 10 and no indicator, a margin of 5 gives 5.
kcg_real Fallback(kcg_real margin, kcg_bool indicator, kcg_real j) {
  return ScaleAI_ValidatedFunctions(margin, 0.0f, DRWETeleVXRR_LMPrcLiftD,
                                    indicator ? DRWET_VXRR_JoyPcMinLiftTI : 0.0f, j);
}

// Both directions read the same table and differ only in scale, but each caller passes its own
// lookup state.
kcg_real TableValue(kcg_int error, kcg_real margin, kcg_real scale, outC_LUT_2D_QTX_Lib *lut) {
  return TeleTableSpeed(error, DDWETeleVXRR_LiftTableID,
                        TeleTableArgument(margin, DRWETeleVXRR_LMPrcLiftD, scale), lut);
}

}  // namespace

void LMRSCalcMaxSpd_init_pkWETele(outC_LMRSCalcMaxSpd_pkWETele *outC) {
  outC->out = 0.0f;
  LUT_2D_init_QTX_Lib(&outC->lut);
}
void LMRSCalcMaxSpd_reset_pkWETele(outC_LMRSCalcMaxSpd_pkWETele *outC) { LUT_2D_reset_QTX_Lib(&outC->lut); }

void LMRSCalcMaxSpd_pkWETele(kcg_int error, kcg_real margin, kcg_real scale, kcg_bool indicator,
                             outC_LMRSCalcMaxSpd_pkWETele *outC) {
  const kcg_real j = SwitchMinimum(indicator);
  const kcg_real s = ScaleAI_ValidatedFunctions(TableValue(error, margin, scale, &outC->lut), 0.0f, 100.0f, j, 100.0f);
  // Without the indicator j is 10, so a table value of 50 gives 55, while a table value of 0 gives
  // exactly 10 and hands over to the fallback, which continues from there towards a stop.
  outC->out = s > 10.0f ? s : Fallback(margin, indicator, j);
}

void LMRSCalcMaxSpdLiftDn_init_pkWETele(outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC) {
  outC->out = 0.0f;
  outC->fallback = 0.0f;
  LUT_2D_init_QTX_Lib(&outC->lut);
}
void LMRSCalcMaxSpdLiftDn_reset_pkWETele(outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC) {
  LUT_2D_reset_QTX_Lib(&outC->lut);
}

void LMRSCalcMaxSpdLiftDn_pkWETele(kcg_int error, kcg_real margin, kcg_real scale, kcg_bool indicator,
                                   kcg_real upper, outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC) {
  const kcg_real j = SwitchMinimum(indicator);
  // The upper bound replaces 100 as the top of the range: a table value of 50 with upper 60 and j
  // 10 gives 35. Taking the smaller of upper and j as the bottom keeps the range from running
  // backwards when the bound is below j.
  const kcg_real s = ScaleAI_ValidatedFunctions(TableValue(error, margin, scale, &outC->lut), 0.0f, 100.0f,
                                                upper < j ? upper : j, upper);
  outC->fallback = Fallback(margin, indicator, j);
  outC->out = s > 10.0f ? s : outC->fallback;
}
