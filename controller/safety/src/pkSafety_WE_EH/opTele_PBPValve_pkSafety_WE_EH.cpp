// Lift-down bypass valve of the telescopic machine: on with a lowering request or any of its
// requests and for 1000 ms after; a status fault or a block ends it, and then the hold starts over.
#include "ctl/parameters.h"
#include "safety/pkSafety_WE_EH.h"

void opTele_PBPValve_init_pkSafety_WE_EH(outC_opTele_PBPValve_pkSafety_WE_EH *outC) {
  outC->valve_on = kcg_true;
  outC->init = kcg_true;
  outC->previous = kcg_false;
  TOFF_init_ValidatedFunctions(&outC->hold);
  FallingEdge_init_digital(&outC->falling);
}

void opTele_PBPValve_reset_pkSafety_WE_EH(outC_opTele_PBPValve_pkSafety_WE_EH *outC) {
  outC->init = kcg_true;
  TOFF_reset_ValidatedFunctions(&outC->hold);
  FallingEdge_reset_digital(&outC->falling);
}

void opTele_PBPValve_pkSafety_WE_EH(kcg_bool default_on, kcg_real lift_request, kcg_int status, kcg_bool block_1,
                                    kcg_bool block_2, kcg_bool request_1, kcg_bool request_2, kcg_bool request_3,
                                    kcg_bool request_4, outC_opTele_PBPValve_pkSafety_WE_EH *outC) {
  if (!(CXTeleEnable && CXWEBPValveLiftDnEna)) {
    outC->valve_on = default_on;
    return;
  }
  FallingEdge_digital(outC->init ? kcg_false : outC->previous, &outC->falling);
  outC->init = kcg_false;
  if (outC->falling.out) TOFF_reset_ValidatedFunctions(&outC->hold);
  TOFF_ValidatedFunctions(request_1 || request_2 || request_3 || request_4 || lift_request < 0.0f, 1000, &outC->hold);
  outC->valve_on = outC->hold.out && status == 0 && !block_1 && !block_2;
  outC->previous = outC->valve_on;
}
