// Lift currents limited after 200 ms of load-moment control.
#include "ctl/parameters.h"
#include "safety/pkSafety_WE_EH.h"

void opTeleLLMC_Lift_init_pkSafety_WE_EH(outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC) {
  outC->current_1 = 0.0f;
  outC->current_2 = 0.0f;
  TON_init_ValidatedFunctions(&outC->timer_1);
  TON_init_ValidatedFunctions(&outC->timer_2);
}

// Both 200 ms delays start over; the currents keep their last values until the next cycle.
void opTeleLLMC_Lift_reset_pkSafety_WE_EH(outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC) {
  TON_reset_ValidatedFunctions(&outC->timer_1);
  TON_reset_ValidatedFunctions(&outC->timer_2);
}

void opTeleLLMC_Lift_pkSafety_WE_EH(kcg_real current_1, kcg_real current_2, kcg_bool limit_1, kcg_bool limit_2,
                                    outC_opTeleLLMC_Lift_pkSafety_WE_EH *outC) {
  // The timers run whether or not the check is enabled, so a limit condition that has already
  // lasted 200 ms acts in the same cycle the parameter turns on. Until then the current passes
  // unchanged.
  TON_ValidatedFunctions(limit_2, 200, &outC->timer_2);
  outC->current_2 = CXSWEEHCheckEnable && outC->timer_2.out ? safety_limit_current(current_2, 300.0f) : current_2;
  TON_ValidatedFunctions(limit_1, 200, &outC->timer_1);
  outC->current_1 = CXSWEEHCheckEnable && outC->timer_1.out ? safety_limit_current(current_1, 300.0f) : current_1;
}
