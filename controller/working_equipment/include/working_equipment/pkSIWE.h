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

CTL_EXTERN_C_BEGIN

enum {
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
void JSRRCANAxes_init_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC);
void JSRRCANAxes_reset_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC);
void JSRRCANAxes_pkSIWEFunctions(kcg_real x_raw, kcg_bool x_error, kcg_real y_raw, kcg_bool y_error,
                                 kcg_int error_delay, kcg_int release_time, outC_JSRRCANAxes_pkSIWEFunctions *outC);

/* Hydraulic mini-joystick: only its outputs' places are known here; it reports "not evaluated"
 * (11) while an axis pair is enabled and "not fitted" (-1) otherwise, with requests 0. */
typedef struct {
  kcg_real request_1;
  kcg_real request_2;
  kcg_int status_1;
  kcg_int status_2;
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
  outC_JSHyMini_pkSIWE mini;
  outC_JSRRCANAxes_pkSIWEFunctions axes;
} outC_JSRR_pkSIWE;
void JSRR_init_pkSIWE(outC_JSRR_pkSIWE *outC);
void JSRR_reset_pkSIWE(outC_JSRR_pkSIWE *outC);
void JSRR_pkSIWE(kcg_real x_raw, kcg_real y_raw, kcg_int status_byte, kcg_real mini_1, kcg_real mini_2,
                 kcg_real mini_3, kcg_real mini_4, kcg_bool button_1, kcg_bool button_2, kcg_bool evaluate_axes,
                 kcg_bool available, kcg_int variant, outC_JSRR_pkSIWE *outC);

CTL_EXTERN_C_END

#endif
