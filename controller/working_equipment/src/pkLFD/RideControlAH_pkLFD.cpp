// Travel-speed condition of ride control, per direction: on once the speed has stayed above the
// switch-on speed for the delay, off as soon as it is below the switch-off speed.
#include "working_equipment/pkLFD.h"

void RideControlAH_init_pkLFD(outC_RideControlAH_pkLFD *outC) {
  outC->valve = outC->condition = kcg_true;
  outC->init = outC->backward_latch = outC->forward_latch = kcg_true;
  TON_init_ValidatedFunctions(&outC->backward_delay);
  TON_init_ValidatedFunctions(&outC->forward_delay);
}

void RideControlAH_reset_pkLFD(outC_RideControlAH_pkLFD *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->backward_delay);
  TON_reset_ValidatedFunctions(&outC->forward_delay);
}

void RideControlAH_pkLFD(kcg_bool enable, kcg_real speed, kcg_real backward_off, kcg_real backward_on,
                         kcg_real forward_off, kcg_real forward_on, kcg_int delay, outC_RideControlAH_pkLFD *outC) {
  TON_ValidatedFunctions(speed > forward_on, delay, &outC->forward_delay);
  TON_ValidatedFunctions(-speed > backward_on, delay, &outC->backward_delay);
  if (outC->init) {
    outC->init = kcg_false;
    outC->forward_latch = outC->backward_latch = kcg_false;
  } else {
    outC->forward_latch = (outC->forward_latch || outC->forward_delay.out) && speed >= forward_off;
    outC->backward_latch = (outC->backward_latch || outC->backward_delay.out) && -speed >= backward_off;
  }
  outC->condition = outC->forward_latch || outC->backward_latch;
  outC->valve = outC->condition && enable;
}
