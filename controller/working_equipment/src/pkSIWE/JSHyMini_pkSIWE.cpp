// Hydraulic mini-joystick: its evaluation is not part of this module yet; an enabled axis pair
// reports "not evaluated" and a disabled one "not fitted", both without a request.
#include "working_equipment/pkSIWE.h"

void JSHyMini_init_pkSIWE(outC_JSHyMini_pkSIWE *outC) {
  outC->request_1 = outC->request_2 = 0.0f;
  outC->status_1 = outC->status_2 = JS_STATUS_NOT_FITTED;
  outC->value_5 = outC->value_6 = 0.0f;
}

void JSHyMini_reset_pkSIWE(outC_JSHyMini_pkSIWE *) {}

void JSHyMini_pkSIWE(kcg_real, kcg_real, kcg_real, kcg_real, kcg_real, kcg_bool enable_a, kcg_bool enable_b, kcg_bool,
                     kcg_int, kcg_int, outC_JSHyMini_pkSIWE *outC) {
  outC->request_1 = outC->request_2 = 0.0f;
  outC->status_1 = enable_a ? JS_STATUS_NOT_EVALUATED : JS_STATUS_NOT_FITTED;
  outC->status_2 = enable_b ? JS_STATUS_NOT_EVALUATED : JS_STATUS_NOT_FITTED;
  outC->value_5 = outC->value_6 = 0.0f;
}
