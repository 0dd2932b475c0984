// Backward-travel lock of the person-detection system: a detection held for the delay locks the
// backward direction, with an information message while it does.
#include "safety/FNRFunctions.h"

#include "ctl/parameters.h"

// The public operator decides by two parameters whether the lock is in use. If it is, it runs the
// private operator and copies that result out. The private one passes the detection through an
// on-delay and takes both the lock and the message from its output.
void opDetSysTarvo_priv_init_FNRFunctions(outC_opDetSysTarvo_priv_FNRFunctions *outC) {
  outC->LockBackward = kcg_true;
  MsgPutRepeat_IntInt_init_ValidatedFunctions(&outC->message);
  TON_init_ValidatedFunctions(&outC->delay);
}

// LockBackward is left as it is, so after an init it stays true until the first cycle computes it.
void opDetSysTarvo_priv_reset_FNRFunctions(outC_opDetSysTarvo_priv_FNRFunctions *outC) {
  MsgPutRepeat_IntInt_reset_ValidatedFunctions(&outC->message);
  TON_reset_ValidatedFunctions(&outC->delay);
}

void opDetSysTarvo_priv_FNRFunctions(kcg_bool person_detected, outC_opDetSysTarvo_priv_FNRFunctions *outC) {
  TON_ValidatedFunctions(person_detected, CDOpLockDirBackwDelay, &outC->delay);
  outC->LockBackward = outC->delay.out;
  // CXOpLockDirBackwSendSC silences only the message; the lock set above does not depend on it.
  MsgPutRepeat_IntInt_ValidatedFunctions(outC->LockBackward && CXOpLockDirBackwSendSC, FNR_LOCK_BACKWARD_MSG,
                                         group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                                         priority_04_info_QTX_Lib, 0, 0, kcg_true, &outC->message);
}

void opDetSysTarvo_init_FNRFunctions(outC_opDetSysTarvo_FNRFunctions *outC) {
  outC->LockBackward = kcg_true;
  opDetSysTarvo_priv_init_FNRFunctions(&outC->priv);
}

void opDetSysTarvo_reset_FNRFunctions(outC_opDetSysTarvo_FNRFunctions *outC) {
  opDetSysTarvo_priv_reset_FNRFunctions(&outC->priv);
}

void opDetSysTarvo_FNRFunctions(kcg_bool person_detected, outC_opDetSysTarvo_FNRFunctions *outC) {
  if (CXOpLockDirBackw && !CXPODetSysBlaxtairEna) {
    opDetSysTarvo_priv_FNRFunctions(person_detected, &outC->priv);
    outC->LockBackward = outC->priv.LockBackward;
  } else {
    // The private operator is not called on this path, so its timer and message records keep their
    // last state.
    outC->LockBackward = kcg_false;
  }
}
