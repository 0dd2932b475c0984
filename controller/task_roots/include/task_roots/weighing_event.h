/* The weighing evaluation the event task runs: its record, as the payload-weighing
 * package declares it (the curves and the library's record: weighing/wght_curve.h). Until that package joins the
 * module, ctlmodule's stand-in evaluation passes the curves through. */
#ifndef CTL_TASK_ROOTS_WEIGHING_EVENT_H
#define CTL_TASK_ROOTS_WEIGHING_EVENT_H

#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "weighing/wght_curve.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real minimum_force;
  kcg_int library_status;
  kcg_real lift_speed_spread;
  kcg_real maximum_force;
  kcg_real mean_lift_speed;
  kcg_bool first, first_run;
  kcg_int payload;
  kcg_int status;
  kcg_bool accepted;
  kcg_int counter;
  kcg_int latched_payload;
  outC_msg_put_EdgeIntInt_QTX_Lib message;
  outC_Counter_pwlinear_int request_counter;
  outC_opWghtCalcPayload_WGHTCalc calculation;
} outC_opWGHTAlgEvent;

void opWGHTAlgEvent_reset(outC_opWGHTAlgEvent *outC);
void opWGHTAlgEvent(kcg_bool enabled, kcg_int machine_type, kcg_real force_spread_limit,
                    kcg_real speed_spread_limit, kcg_int equipment, const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES],
                    kcg_bool request, kcg_int counter_input, kcg_int command, kcg_int weighing_value,
                    kcg_int *latched_payload, kcg_int *counter, kcg_bool *accepted, kcg_int *status,
                    kcg_tag_tWGHTCurve_WGHTCalc curves_out[WGHT_CURVES], outC_opWGHTAlgEvent *outC);

CTL_EXTERN_C_END

#endif
