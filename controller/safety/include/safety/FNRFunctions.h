/* Travel-direction functions: the backward-travel lock of the person-detection system and the
 * backing light. */
#ifndef CTL_SAFETY_FNRFUNCTIONS_H
#define CTL_SAFETY_FNRFUNCTIONS_H

#include "operators/output_diagnostics.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum { FNR_LOCK_BACKWARD_MSG = 0x2057 };

typedef struct {
  kcg_bool LockBackward;
  outC_MsgPutRepeat_IntInt_ValidatedFunctions message;
  outC_TON_ValidatedFunctions delay;
} outC_opDetSysTarvo_priv_FNRFunctions;
void opDetSysTarvo_priv_init_FNRFunctions(outC_opDetSysTarvo_priv_FNRFunctions *outC);
void opDetSysTarvo_priv_reset_FNRFunctions(outC_opDetSysTarvo_priv_FNRFunctions *outC);
void opDetSysTarvo_priv_FNRFunctions(kcg_bool person_detected, outC_opDetSysTarvo_priv_FNRFunctions *outC);

typedef struct {
  kcg_bool LockBackward;
  outC_opDetSysTarvo_priv_FNRFunctions priv;
} outC_opDetSysTarvo_FNRFunctions;
void opDetSysTarvo_init_FNRFunctions(outC_opDetSysTarvo_FNRFunctions *outC);
void opDetSysTarvo_reset_FNRFunctions(outC_opDetSysTarvo_FNRFunctions *outC);
void opDetSysTarvo_FNRFunctions(kcg_bool person_detected, outC_opDetSysTarvo_FNRFunctions *outC);

/* Backing light from the signed travel speed (negative backwards) and the direction (-1 backward);
 * a speed that is not a number switches it on. */
kcg_bool opBackLight_FNRFunctions(kcg_real speed, kcg_int direction);

CTL_EXTERN_C_END

#endif
