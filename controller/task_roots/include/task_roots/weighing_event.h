/* The weighing evaluation the event task runs: its curve type and record, as
 * the payload-weighing package declares them. Until that package joins the
 * module, ctlmodule's stand-in evaluation passes the curves through. */
#ifndef CTL_TASK_ROOTS_WEIGHING_EVENT_H
#define CTL_TASK_ROOTS_WEIGHING_EVENT_H

#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

#define WGHT_CURVES 8

typedef struct {
  kcg_int identifier; /* equipment the curve belongs to, 0 = free slot */
  kcg_int weight;     /* kg of the calibration lift; 2,000,000 or more: the compensation curve */
  kcg_real coefficient_0, coefficient_1, coefficient_2;
} kcg_tag_tWGHTCurve_WGHTCalc;

/* The weighing calculation library's payload record. */
typedef struct {
  kcg_tag_tWGHTCurve_WGHTCalc slots[WGHT_CURVES];
  kcg_real check_speed[3];
  kcg_int check_payload[3];
  kcg_int check_points;
  kcg_int recorded_slots;
} outC_opWghtCalcPayload_WGHTCalc;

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
