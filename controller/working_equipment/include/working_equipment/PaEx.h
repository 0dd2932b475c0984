/* Parallel-guidance helpers of the electro-hydraulic working equipment: move-begin compensation
 * of the lift and bucket requests, the bucket-angle target the guidance holds, and the lift-speed
 * reduction from a limited PD controller on the bucket-angle error. */
#ifndef CTL_WORKING_EQUIPMENT_PAEX_H
#define CTL_WORKING_EQUIPMENT_PAEX_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "working_equipment/we_common.h"

/* The two request compensations work on their arguments alone and return the result. The other
   operators keep memory in an outC record, which needs init or reset before its first cycle and
   the same record in every cycle after that. */
CTL_EXTERN_C_BEGIN

kcg_real LiftJoyReqMBComp_PaEx(kcg_real request, kcg_bool enable);
kcg_real BuckJoyReqMBComp_PaEx(kcg_real request, kcg_bool enable);

typedef struct {
  kcg_bool request_held;
  kcg_bool below_min;
  kcg_real target;
  kcg_bool init;
  kcg_real stored;
  /* An off-delay output stays true for a time after its input falls, so a short dip of the request
     does not end it. */
  outC_OffDelay positive;
  outC_OffDelay any;
} outC_SWTarget_PaEx;
void SWTarget_init_PaEx(outC_SWTarget_PaEx *outC);
void SWTarget_reset_PaEx(outC_SWTarget_PaEx *outC);
void SWTarget_PaEx(kcg_real lift_request, kcg_real bucket_request, kcg_real bucket_angle, kcg_real lower_base,
                   kcg_real upper, outC_SWTarget_PaEx *outC);

/* The derivative depends on earlier samples, so feeding two different signals through one record
   would produce a false slope. */
typedef struct {
  kcg_real out;
  outC_Derivative_linear derivative;
} outC_PDControlLim_PaEx;
void PDControlLim_init_PaEx(outC_PDControlLim_PaEx *outC);
void PDControlLim_reset_PaEx(outC_PDControlLim_PaEx *outC);
void PDControlLim_PaEx(kcg_real e, kcg_real v, kcg_real p_gain, kcg_real d_gain, kcg_real minimum, kcg_real maximum,
                       outC_PDControlLim_PaEx *outC);

/* The two signs have separate outputs, ramps and PD controllers, so the history of one side does
   not carry over into the other. */
typedef struct {
  kcg_real positive;
  kcg_real negative;
  outC_RampSimple_ValidatedFunctions positive_ramp;
  outC_PDControlLim_PaEx positive_pd;
  outC_RampSimple_ValidatedFunctions negative_ramp;
  outC_PDControlLim_PaEx negative_pd;
} outC_ReduceLiftSpd_PaEx;
void ReduceLiftSpd_init_PaEx(outC_ReduceLiftSpd_PaEx *outC);
void ReduceLiftSpd_reset_PaEx(outC_ReduceLiftSpd_PaEx *outC);
void ReduceLiftSpd_PaEx(kcg_real e, kcg_real v, kcg_real p, kcg_real q, outC_ReduceLiftSpd_PaEx *outC);

CTL_EXTERN_C_END

#endif
