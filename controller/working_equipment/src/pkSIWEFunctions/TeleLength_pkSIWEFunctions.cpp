// Telescope length for machines without a length sensor: retracted while the indicator switch is
// made, taken as fully extended once the operator extends, moving at the cylinder's full speed.
#include "ctl/parameters.h"
#include "working_equipment/pkSIWEFunctionsTele.h"

void TeleLength_init_pkSIWEFunctions(outC_TeleLength_pkSIWEFunctions *outC) {
  outC->length = 0.0f;
  outC->extension = 0.0f;
  outC->init = kcg_true;
  RampSimple_init_ValidatedFunctions(&outC->ramp);
}

void TeleLength_reset_pkSIWEFunctions(outC_TeleLength_pkSIWEFunctions *outC) {
  outC->init = kcg_true;
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
}

void TeleLength_pkSIWEFunctions(kcg_bool indicator, kcg_real tele_request, kcg_bool extension_blocked,
                                outC_TeleLength_pkSIWEFunctions *outC) {
  kcg_real target = outC->length;
  if (indicator) {
    target = CRWEGeo_K59;
  } else if ((!extension_blocked && tele_request > 1.0f) || outC->init) {
    target = CRWEGeo_Z3_MAX;
  }
  outC->init = kcg_false;
  RampSimple_ValidatedFunctions(target, 2700, 2000, CRWEGeo_Z3_MAX - CRWEGeo_K59, &outC->ramp);
  outC->length = outC->ramp.out;
  outC->extension = outC->length - CRWEGeo_K59;
}
