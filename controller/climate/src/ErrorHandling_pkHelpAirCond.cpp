// The climate CAN-module fault message, raised once the fault has lasted 4 s.
#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"

extern "C" {

// Chains an on-delay into a message operator, so a brief fault raises nothing; the delay must run
// first because the message reads its output of the same cycle.
void ErrorHandling_init_pkHelpAirCond(outC_ErrorHandling_pkHelpAirCond *outC) {
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  _ACOnDelay_init_pkHelpAirCond(&outC->delay);
}

void ErrorHandling_reset_pkHelpAirCond(outC_ErrorHandling_pkHelpAirCond *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  _ACOnDelay_reset_pkHelpAirCond(&outC->delay);
}

void ErrorHandling_pkHelpAirCond(kcg_bool module_fault, outC_ErrorHandling_pkHelpAirCond *outC) {
  // The disable parameter gates the delay's input, so after it is cleared a standing fault must
  // again last longer than 4000 ms.
  _ACOnDelay_pkHelpAirCond(module_fault && !CXACCANModErrDisable, AIRCOND_MODULE_FAULT_MS, &outC->delay);
  msg_put_IntInt_QTX_Lib(outC->delay.out, AIRCOND_MSG_MODULE_FAULT, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, 0, 0, &outC->message);
}

}  // extern "C"
