// Blink generator of the display lamps: two chained on-delays of the half period; the blink runs
// whether or not it is shown.
#include "display/privDisplayCAN.h"

extern "C" {

void opBlinkConst_init_privDisplayCAN(outC_opBlinkConst_privDisplayCAN *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->blink = kcg_false;
  TON_init_ValidatedFunctions(&outC->on_timer);
  TON_init_ValidatedFunctions(&outC->off_timer);
}

void opBlinkConst_reset_privDisplayCAN(outC_opBlinkConst_privDisplayCAN *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->on_timer);
  TON_reset_ValidatedFunctions(&outC->off_timer);
}

void opBlinkConst_privDisplayCAN(kcg_bool enable, kcg_int half_period, outC_opBlinkConst_privDisplayCAN *outC) {
  const kcg_bool previous = outC->init ? kcg_false : outC->blink;
  outC->init = kcg_false;
  TON_ValidatedFunctions(previous, half_period, &outC->off_timer);
  TON_ValidatedFunctions(!outC->off_timer.out, half_period, &outC->on_timer);
  outC->blink = outC->on_timer.out;
  outC->out = enable && outC->blink;
}

}  // extern "C"
