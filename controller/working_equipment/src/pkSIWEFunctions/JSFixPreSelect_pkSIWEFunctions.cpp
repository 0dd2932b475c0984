// Preselection of one of six fixing directions: a pulse selects it and deselects the others, a
// second pulse deselects it.
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

void JSFixPreSelect_init_pkSIWEFunctions(outC_JSFixPreSelect_pkSIWEFunctions *outC) {
  for (kcg_bool &l : outC->latch) l = kcg_true;
  outC->init = kcg_true;
}

void JSFixPreSelect_reset_pkSIWEFunctions(outC_JSFixPreSelect_pkSIWEFunctions *outC) { outC->init = kcg_true; }

void JSFixPreSelect_pkSIWEFunctions(const kcg_bool pulse[JS_FIX_DIRECTIONS], kcg_bool clear,
                                    outC_JSFixPreSelect_pkSIWEFunctions *outC) {
  if (outC->init) {
    outC->init = kcg_false;
    for (kcg_bool &l : outC->latch) l = kcg_false;
    return;
  }
  int pulses = 0;
  for (int k = 0; k < JS_FIX_DIRECTIONS; ++k) pulses += pulse[k] ? 1 : 0;
  for (int k = 0; k < JS_FIX_DIRECTIONS; ++k) {
    const bool other = pulses - (pulse[k] ? 1 : 0) > 0;
    outC->latch[k] = (outC->latch[k] || pulse[k]) && !((outC->latch[k] && pulse[k]) || other || clear);
  }
}
