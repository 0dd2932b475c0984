/* Signal inputs of the working equipment: the alternative joystick (CAN axes, buttons, hydraulic
 * mini-joystick) and the angle sensors of lift arm and bucket with their teach-in. */
#ifndef CTL_WORKING_EQUIPMENT_PKSIWE_H
#define CTL_WORKING_EQUIPMENT_PKSIWE_H

#include "operators/crossed_sensor.h"
#include "operators/display_editors.h"
#include "operators/sensor_checks.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "working_equipment/we_common.h"

/* Turns the operator's joystick and the angle sensors of the working equipment into requests,
   angles and status codes. The joystick path ends in JSRR, whose struct contains the state of the
   mini-joystick and of the CAN axes; the angle path ends in AngleSensorsWE, whose struct contains
   the cylinder-length state and one recording for each of two sensors. The two paths share no
   struct. Callers own the structs and read the results from them after the cycle call, so a struct
   has to be initialised first and then kept from cycle to cycle. */
CTL_EXTERN_C_BEGIN

enum {
  /* Compare with the named codes instead of testing for nonzero: a joystick that is not fitted
     reports -1 and one that is not evaluated reports 11, and neither is the fault code 101. */
  JS_STATUS_GOOD = 0,
  JS_STATUS_FAULT = 101,
  JS_STATUS_NOT_EVALUATED = 11,
  JS_STATUS_NOT_FITTED = -1,
  JSRR_X_AXIS_MSG = 0x3759,
  JSRR_Y_AXIS_MSG = 0x375A
};

/* Request in percent of a raw CAN axis value (-1000 ... 1000). */
kcg_real JSRRDB_pkSIWEFunctions(kcg_real raw);

typedef struct {
  kcg_real x_request;
  kcg_int x_status;
  kcg_real y_request;
  kcg_int y_status;
  kcg_bool init;
  /* Each axis has its own latch, message and timers, so a fault or release on one axis can run its
     course without disturbing the other. */
  kcg_bool x_latch;
  kcg_bool y_latch;
  outC_msg_put_IntInt_QTX_Lib x_msg;
  outC_TON_ValidatedFunctions x_msg_timer;
  outC_msg_put_IntInt_QTX_Lib y_msg;
  outC_TON_ValidatedFunctions y_msg_timer;
  outC_TON_ValidatedFunctions x_release;
  outC_TON_ValidatedFunctions x_error;
  outC_TON_ValidatedFunctions y_release;
  outC_TON_ValidatedFunctions y_error;
} outC_JSRRCANAxes_pkSIWEFunctions;
/* Needed before the first cycle call, because the latches and timers in outC would otherwise start
   from whatever the storage happened to hold. */
void JSRRCANAxes_init_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC);
void JSRRCANAxes_reset_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC);
/* error_delay and release_time are given once and serve both axes; different times for x and y
   would need further parameters. */
void JSRRCANAxes_pkSIWEFunctions(kcg_real x_raw, kcg_bool x_error, kcg_real y_raw, kcg_bool y_error,
                                 kcg_int error_delay, kcg_int release_time, outC_JSRRCANAxes_pkSIWEFunctions *outC);

/* Hydraulic mini-joystick: only its outputs' places are known here; it reports "not evaluated"
 * (11) while an axis pair is enabled and "not fitted" (-1) otherwise, with requests 0. */
typedef struct {
  kcg_real request_1;
  kcg_real request_2;
  /* Read the status before the request: a request of 0 comes with 11 as well as with -1, so the
     number alone cannot tell a lever at rest from one that is not evaluated. */
  kcg_int status_1;
  kcg_int status_2;
  /* The 5 and 6 are places in the output list, after the two requests and the two statuses. */
  kcg_real value_5;
  kcg_real value_6;
} outC_JSHyMini_pkSIWE;
void JSHyMini_init_pkSIWE(outC_JSHyMini_pkSIWE *outC);
void JSHyMini_reset_pkSIWE(outC_JSHyMini_pkSIWE *outC);
void JSHyMini_pkSIWE(kcg_real signal_1, kcg_real signal_2, kcg_real signal_3, kcg_real signal_4, kcg_real unused,
                     kcg_bool enable_a, kcg_bool enable_b, kcg_bool unused_flag, kcg_int error_delay,
                     kcg_int release_time, outC_JSHyMini_pkSIWE *outC);

typedef struct {
  kcg_real x_request;
  kcg_int x_status;
  kcg_real y_request;
  kcg_int y_status;
  kcg_real mini_request_1;
  kcg_int mini_status_1;
  kcg_real mini_request_2;
  kcg_int mini_status_2;
  kcg_bool first_button;
  kcg_bool second_button;
  kcg_real mini_value_a;
  kcg_real mini_value_b;
  /* Both sub-operators are embedded by value, so one JSRR struct holds the complete joystick state
     and a second joystick needs only a second struct. */
  outC_JSHyMini_pkSIWE mini;
  outC_JSRRCANAxes_pkSIWEFunctions axes;
} outC_JSRR_pkSIWE;
void JSRR_init_pkSIWE(outC_JSRR_pkSIWE *outC);
void JSRR_reset_pkSIWE(outC_JSRR_pkSIWE *outC);
void JSRR_pkSIWE(kcg_real x_raw, kcg_real y_raw, kcg_int status_byte, kcg_real mini_1, kcg_real mini_2,
                 kcg_real mini_3, kcg_real mini_4, kcg_bool button_1, kcg_bool button_2, kcg_bool evaluate_axes,
                 kcg_bool available, kcg_int variant, outC_JSRR_pkSIWE *outC);

/* ---- angle sensors ---- */

enum {
  ANGLE_STATUS_ADJUST_PROBLEM = 1001,
  ANGLE_STATUS_ADJUSTING = 1002,
  ANGLE_ADJUST_KEY = 7000,
  ANGLE_UNADJUSTED = 11000,
  /* The five message numbers run from 0x374A to 0x374E and are written out one by one, so removing
     an entry does not shift the numbers of the others. */
  BUCK_ANGLE_RANGE_MSG = 0x374A,
  BUCK_ANGLE_RUN_MSG = 0x374B,
  BUCK_ANGLE_UNADJUSTED_MSG = 0x374C,
  BUCK_ANGLE_WRITE_MSG = 0x374D,
  BUCK_ANGLE_DIFFERENCE_MSG = 0x374E
};

typedef struct {
  /* Evaluate fault together with length: the length is a plain number and has no value of its own
     set aside to mark a bad signal. */
  kcg_real length;
  kcg_bool fault;
  outC_SensCheckRange_ValidatedFunctions range;
  outC_OnOffDelay_ValidatedFunctions fault_delay;
} outC_BuckCylLengthSens_pkSIWEFunctions;
void BuckCylLengthSens_init_pkSIWEFunctions(outC_BuckCylLengthSens_pkSIWEFunctions *outC);
void BuckCylLengthSens_reset_pkSIWEFunctions(outC_BuckCylLengthSens_pkSIWEFunctions *outC);
void BuckCylLengthSens_pkSIWEFunctions(kcg_real signal, outC_BuckCylLengthSens_pkSIWEFunctions *outC);

/* The recording of one bucket sensor during a teach-in run. */
typedef struct {
  kcg_bool write_error;
  kcg_bool range_failure;
  /* Extremes found during a run build on earlier cycles, so they belong in the operator's lasting
     state and not in local variables. */
  kcg_real minimum;
  kcg_real maximum;
  kcg_real minimum_angle;
  kcg_real maximum_angle;
} AngleSensorRecording_pkSIWE;

typedef struct {
  kcg_real lift_angle;
  kcg_int lift_status;
  kcg_real bucket_angle;
  /* Stands beside bucket_angle in the place that lift_status has beside lift_angle. */
  kcg_int status;
  kcg_bool lift_adjusting;
  kcg_bool bucket_adjusting;
  kcg_real window_max;
  kcg_real window_opt;
  kcg_real deviation_below;
  kcg_real deviation_above;
  kcg_bool above_window;
  kcg_bool below_window;
  kcg_bool adjust_mode;
  kcg_bool adjust_running;
  kcg_bool adjust_angles_valid;
  kcg_real adjust_angle_1;
  kcg_real adjust_angle_2;
  kcg_bool ack_signal;
  kcg_bool error_signal;
  kcg_real lift_to_horizontal;
  kcg_real bucket_difference;
  kcg_real lift_difference;
  /* memories */
  kcg_bool mode0_first;
  kcg_bool mode0_entry;
  kcg_bool init;
  AngleSensorRecording_pkSIWE sensor_1;
  AngleSensorRecording_pkSIWE sensor_2;
  kcg_bool status_hold;
  kcg_int held_status;
  kcg_real held_percent;
  kcg_bool window_latch;
  kcg_int mode;
  outC_BuckCylLengthSens_pkSIWEFunctions cylinder;
  /* This reader type is used three times, here and in bucket_k4 and lift; every signal needs its
     own instance, or the memories of different sensors would mix. */
  outC_ReadCrossedSensor_ValidatedFunctions lift_k4;
  outC_ReadCrossedSensor_ValidatedFunctions bucket_k4;
  outC_BuzzerRCS_ValidatedFunctionsPriv buzzer;
  outC_TON_ValidatedFunctions status_timer;
  outC_CompareCrossedSensor_ValidatedFunctions comparison;
  outC_msg_put_IntInt_QTX_Lib range_msg;
  outC_msg_put_IntInt_QTX_Lib unadjusted_msg;
  outC_msg_put_IntInt_QTX_Lib write_msg;
  outC_msg_put_IntInt_QTX_Lib run_msg;
  outC_OnOffDelay_ValidatedFunctions range_delay;
  outC_OnOffDelay_ValidatedFunctions unadjusted_delay;
  outC_OnOffDelay_ValidatedFunctions write_delay;
  /* Edge detectors compare the present level with that of the previous call, so a pulse that falls
     between two calls goes unnoticed. */
  outC_FallingEdge_digital run_end;
  outC_OffDelay run_timer;
  outC_RisingEdge_digital run_start;
  outC_DispButton_Display key;
  outC_OffDelay permitted;
  outC_RisingEdge_digital request_edge;
  outC_SensCheckRange_ValidatedFunctions range_1;
  outC_SensCheckRange_ValidatedFunctions range_2;
  outC_ReadCrossedSensor_ValidatedFunctions lift;
} outC_AngleSensorsWE_pkSIWE;
void AngleSensorsWE_init_pkSIWE(outC_AngleSensorsWE_pkSIWE *outC);
void AngleSensorsWE_reset_pkSIWE(outC_AngleSensorsWE_pkSIWE *outC);
/* The [4] in a parameter is not enforced by C, which passes a bare pointer: each array must really
   have four elements. Mind the flags too, since errors_a is named for the bad case and valid_c for
   the good one. */
void AngleSensorsWE_pkSIWE(const kcg_real set_a[4], const kcg_bool errors_a[4], kcg_bool available_a_1,
                           kcg_bool available_a_2, const kcg_real set_b[4], kcg_bool available_b,
                           kcg_bool lift_fitted, kcg_bool bucket_fitted, kcg_bool lift_adjust_request,
                           kcg_bool bucket_adjust_request, kcg_bool adjust_enable, const kcg_real set_c[4],
                           const kcg_bool valid_c[4], kcg_bool select_b, kcg_int key,
                           outC_AngleSensorsWE_pkSIWE *outC);

CTL_EXTERN_C_END

#endif
