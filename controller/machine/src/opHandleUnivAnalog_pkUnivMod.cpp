// One current input of the universal module: a channel whose range parameters are still both 0
// in its first cycle is scaled with the defaults.
#include "machine/pkUnivMod.h"
#include "operators/sensor_checks.h"

extern "C" {

void opHandleUnivAnalog_init_pkUnivMod(outC_opHandleUnivAnalog_pkUnivMod *outC) {
  outC->value = 0.0f;
  outC->min_in = outC->max_in = outC->min_out = outC->max_out = 0.0f;
  outC->init = kcg_true;
}

void opHandleUnivAnalog_reset_pkUnivMod(outC_opHandleUnivAnalog_pkUnivMod *outC) { outC->init = kcg_true; }

void opHandleUnivAnalog_pkUnivMod(kcg_real raw, kcg_real min_in, kcg_real max_in, kcg_real min_out,
                                  kcg_real max_out, kcg_real default_min_in, kcg_real default_max_in,
                                  kcg_real default_min_out, kcg_real default_max_out,
                                  outC_opHandleUnivAnalog_pkUnivMod *outC) {
  const bool defaults = outC->init && min_in == 0.0f && max_in == 0.0f;
  outC->init = kcg_false;
  outC->min_in = defaults ? default_min_in : min_in;
  outC->max_in = defaults ? default_max_in : max_in;
  outC->min_out = defaults ? default_min_out : min_out;
  outC->max_out = defaults ? default_max_out : max_out;
  outC->value = ScaleAI_ValidatedFunctions(raw, outC->min_in, outC->max_in, outC->min_out, outC->max_out);
}

}  // extern "C"
