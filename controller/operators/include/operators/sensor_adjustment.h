/* Adjustment of position sensors on the machine: the user starts an
 * adjustment, moves the part through its range, and the operator stores the
 * end values it saw as correction values of the run-time. The stored values
 * come back as inputs in later cycles. A write result above 0 counts as a
 * failed write. */
#ifndef CTL_OPERATORS_SENSOR_ADJUSTMENT_H
#define CTL_OPERATORS_SENSOR_ADJUSTMENT_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_bool active;
  kcg_bool failed;         /* latched until an adjustment ends valid */
  kcg_bool not_calibrated; /* a stored value equals its default */
  kcg_bool write_error;    /* latched until a valid adjustment writes with results 0 */
  kcg_real value;
  kcg_bool init;
  kcg_real highest;
  kcg_real lowest;
  outC_FallingEdge_digital active_edge;
  outC_OffDelay window;
  outC_RisingEdge_digital request_edge;
} outC_AdjustSensor_ValidatedFunctions;
void AdjustSensor_init_ValidatedFunctions(outC_AdjustSensor_ValidatedFunctions *outC);
void AdjustSensor_reset_ValidatedFunctions(outC_AdjustSensor_ValidatedFunctions *outC);
/* An adjustment runs for the window after the request's rising edge (while the
 * request is held when the window is 0) and stops when enable drops; at its
 * end the maximum is written, then the minimum. */
void AdjustSensor_ValidatedFunctions(kcg_bool request, kcg_bool enable, kcg_real x, kcg_real stored_minimum,
                                     kcg_real stored_maximum, kcg_real minimum_range_low,
                                     kcg_real minimum_range_high, kcg_real maximum_range_low,
                                     kcg_real maximum_range_high, kcg_int id_minimum, kcg_int id_maximum,
                                     kcg_int window, kcg_real default_minimum, kcg_real default_maximum,
                                     kcg_bool write_defaults, outC_AdjustSensor_ValidatedFunctions *outC);

typedef struct {
  kcg_bool active;
  kcg_real value_1;
  kcg_bool fault_1;
  kcg_real value_2;
  kcg_bool fault_2;
  outC_msg_put_IntInt_QTX_Lib active_message;
  outC_msg_put_IntInt_QTX_Lib failed_message;
  outC_OffDelay failed_off_delay;
  outC_TON_ValidatedFunctions failed_timer;
  outC_msg_put_IntInt_QTX_Lib not_calibrated_message;
  outC_OffDelay not_calibrated_off_delay;
  outC_TON_ValidatedFunctions not_calibrated_timer;
  outC_msg_put_IntInt_QTX_Lib write_error_message;
  outC_OffDelay write_error_off_delay;
  outC_TON_ValidatedFunctions write_error_timer;
  outC_AdjustSensor_ValidatedFunctions sensor_1;
  outC_AdjustSensor_ValidatedFunctions sensor_2;
} outC_Adjust2Sensors_ValidatedFunctions;
void Adjust2Sensors_init_ValidatedFunctions(outC_Adjust2Sensors_ValidatedFunctions *outC);
void Adjust2Sensors_reset_ValidatedFunctions(outC_Adjust2Sensors_ValidatedFunctions *outC);
/* Two redundant sensors adjusted together; each fault message comes after
 * 1500 ms of its condition and goes 1500 ms after it ends. */
void Adjust2Sensors_ValidatedFunctions(
    kcg_bool request, kcg_bool enable, kcg_real x1, kcg_real x2, kcg_real stored_minimum_1,
    kcg_real stored_minimum_2, kcg_real stored_maximum_1, kcg_real stored_maximum_2, kcg_real minimum_range_low,
    kcg_real minimum_range_high, kcg_real maximum_range_low, kcg_real maximum_range_high, kcg_int code_failed,
    kcg_int code_active, kcg_int code_not_calibrated, kcg_int code_write_error, kcg_real default_minimum,
    kcg_real default_maximum, kcg_int id_minimum_1, kcg_int id_minimum_2, kcg_int id_maximum_1,
    kcg_int id_maximum_2, kcg_int window, kcg_bool write_defaults, const msg_subgroup_t_QTX_Lib *subgroup,
    outC_Adjust2Sensors_ValidatedFunctions *outC);

/* States of the mid-point adjustment. */
enum {
  ADJUST_MID_CALIBRATED = 0,
  ADJUST_MID_MEASURING = 1,
  ADJUST_MID_STORING = 2,
  ADJUST_MID_NOT_CALIBRATED = 3
};

typedef struct {
  kcg_bool active;
  kcg_bool fault;
  kcg_real value;
  kcg_real asymmetry;
  kcg_bool first_measuring_cycle;
  kcg_bool init;
  kcg_real middle_captured;
  kcg_real lowest;
  kcg_real highest;
  kcg_int state;
  kcg_bool state_entered;
  kcg_real highest_result;
  kcg_real lowest_result;
  kcg_bool results_valid;
  kcg_real middle_result;
  outC_TON_ValidatedFunctions measuring_timer;
  outC_RisingEdge_digital request_edge;
} outC_AdjustSensorMidPoint_ValidatedFunctions;
void AdjustSensorMidPoint_init_ValidatedFunctions(outC_AdjustSensorMidPoint_ValidatedFunctions *outC);
/* Restarts the operator in the not-calibrated state. */
void AdjustSensorMidPoint_reset_ValidatedFunctions(outC_AdjustSensorMidPoint_ValidatedFunctions *outC);
/* One sensor with a middle point; once calibrated, value is x on the curve
 * through the three stored points and their outputs. */
void AdjustSensorMidPoint_ValidatedFunctions(
    kcg_bool request, kcg_bool enable, kcg_real x, kcg_real stored_minimum, kcg_int id_minimum,
    kcg_real stored_middle, kcg_int id_middle, kcg_real stored_maximum, kcg_int id_maximum,
    kcg_real minimum_range_low, kcg_real minimum_range_high, kcg_real minimum_default, kcg_real middle_range_low,
    kcg_real middle_range_high, kcg_real middle_default, kcg_real maximum_range_low, kcg_real maximum_range_high,
    kcg_real maximum_default, kcg_int measuring_time, kcg_bool write_defaults, kcg_real output_at_minimum,
    kcg_real output_at_middle, kcg_real output_at_maximum, outC_AdjustSensorMidPoint_ValidatedFunctions *outC);

CTL_EXTERN_C_END

#endif
