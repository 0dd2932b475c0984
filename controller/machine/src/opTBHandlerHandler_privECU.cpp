// Wait-to-start lamp of the engine shutdown group: the low two bits of byte 4 read as on when 1;
// 255 means not available.
#include "ctl/parameters.h"
#include "machine/privECU.h"
#include "reception.h"

extern "C" {

void opTBHandlerHandler_init_privECU(outC_opTBHandlerHandler_privECU *outC) {
  outC->wait_to_start = kcg_true;
  outC->timeout = kcg_true;
  outC->init = kcg_true;
  outC->last_reception = 0;
}

void opTBHandlerHandler_reset_privECU(outC_opTBHandlerHandler_privECU *outC) { outC->init = kcg_true; }

void opTBHandlerHandler_privECU(kcg_int byte_4, kcg_int now_ms, kcg_bool received,
                                outC_opTBHandlerHandler_privECU *outC) {
  outC->timeout = machine::TimedOut(CXTimeoutCheckTBShutdwn, CDDelayTimeoutTBShutdown, now_ms, received,
                                    &outC->init, &outC->last_reception);
  const kcg_int value = machine::Forced(MDFrcTBShutdwnWaittoStart, byte_4);
  outC->wait_to_start = value > 0 && value < 255 && value % 4 == 1;
}

}  // extern "C"
