// One DM1 lamp: steady, or flashing with equal dark and lit phases, starting dark. Each phase
// lasts until its timer has passed the phase time, so it ends in the first whole cycle beyond it.
#include "machine/privECU.h"
#include "operators/numeric.h"

extern "C" {

void opDM1Flash_init_privECU(outC_opDM1Flash_privECU *outC) {
  outC->lamp = kcg_true;
  outC->init = kcg_true;
  outC->previous_on_phase = kcg_true;
  TON_init_ValidatedFunctions(&outC->on_phase);
  TON_init_ValidatedFunctions(&outC->lit_end);
}

void opDM1Flash_reset_privECU(outC_opDM1Flash_privECU *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->on_phase);
  TON_reset_ValidatedFunctions(&outC->lit_end);
}

void opDM1Flash_privECU(kcg_bool requested, kcg_int flash_status, kcg_int half_period,
                        outC_opDM1Flash_privECU *outC) {
  const bool flashing = flash_status == 0 || flash_status == 1;
  kcg_int phase = 0;
  if (flash_status == 0) {
    phase = ctl_wrap_add(half_period, half_period);
  } else if (flash_status == 1) {
    phase = half_period;
  }
  const kcg_bool previous_on = outC->init ? kcg_false : outC->previous_on_phase;
  outC->init = kcg_false;
  TON_ValidatedFunctions(previous_on, phase, &outC->lit_end);
  TON_ValidatedFunctions(requested && flashing && !outC->lit_end.out, phase, &outC->on_phase);
  outC->previous_on_phase = outC->on_phase.out;
  outC->lamp = (requested && !flashing) ? kcg_true : outC->on_phase.out;
}

}  // extern "C"
