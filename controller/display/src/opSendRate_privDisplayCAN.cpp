// Send pulse of the cyclic display frames: a pulse every period plus one cycle; disabled, the
// timer stays at 0, so enabling starts a full period.
#include "display/privDisplayCAN.h"

extern "C" {

void opSendRate_init_privDisplayCAN(outC_opSendRate_privDisplayCAN *outC) {
  outC->send = kcg_false;
  outC->init = kcg_true;
  outC->state = 0;
  TON_init_ValidatedFunctions(&outC->timer);
}

void opSendRate_reset_privDisplayCAN(outC_opSendRate_privDisplayCAN *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->timer);
}

void opSendRate_privDisplayCAN(kcg_bool enable, kcg_int period, outC_opSendRate_privDisplayCAN *outC) {
  const kcg_int state = outC->init ? 0 : outC->state;
  outC->init = kcg_false;
  TON_ValidatedFunctions(state == 0 ? enable : kcg_false, period, &outC->timer);
  if (state == 0) {
    outC->send = kcg_false;
    outC->state = outC->timer.out && enable ? 1 : 0;
  } else {
    outC->send = kcg_true;
    outC->state = 0;
  }
}

}  // extern "C"
