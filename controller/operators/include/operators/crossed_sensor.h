/* Evaluation of a position measured by two sensors whose signals run crossed
 * or in parallel: range checks of both raw signals, scaling to one physical
 * range, the choice of the usable sensors, their comparison, one combined
 * value, and a debounced status for the machine functions.
 *
 * Status: 0 both usable and in agreement; 1 limited (level-1 difference, or
 * one sensor faulty while single-sensor operation is allowed); 101 fault;
 * 1001 calibration fault; 1002 calibration active. A status change takes
 * effect once it has lasted longer than 250 ms; while the status is neither 0
 * nor 1 the value holds. */
#ifndef CTL_OPERATORS_CROSSED_SENSOR_H
#define CTL_OPERATORS_CROSSED_SENSOR_H

#include "operators/kcg_types.h"
#include "operators/sensor_adjustment.h"
#include "operators/sensor_checks.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum {
  CROSSED_SENSOR_OK = 0,
  CROSSED_SENSOR_LIMITED = 1,
  CROSSED_SENSOR_FAULT = 101,
  CROSSED_SENSOR_CALIBRATION_FAULT = 1001,
  CROSSED_SENSOR_CALIBRATION_ACTIVE = 1002
};

typedef struct {
  kcg_real value;
  kcg_bool difference_level_1;
  kcg_bool difference_level_2;
  kcg_bool one_faulty;
  kcg_bool both_faulty;
  kcg_real difference;
  outC_DiffCheck_ValidatedFunctionsPriv difference_check;
} outC_CompareCrossedSensor_ValidatedFunctions;
void CompareCrossedSensor_init_ValidatedFunctions(outC_CompareCrossedSensor_ValidatedFunctions *outC);
void CompareCrossedSensor_reset_ValidatedFunctions(outC_CompareCrossedSensor_ValidatedFunctions *outC);
void CompareCrossedSensor_ValidatedFunctions(
    kcg_real a, kcg_bool a_faulty, kcg_real b, kcg_bool b_faulty, kcg_real a_raw_minimum, kcg_real a_raw_maximum,
    kcg_bool a_inverted, kcg_real b_raw_minimum, kcg_real b_raw_maximum, kcg_bool b_inverted,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool single_sensor_allowed,
    kcg_bool level_1_enable, kcg_real level_1_difference, kcg_bool level_1_message_enable, kcg_int level_1_code,
    kcg_int level_1_delay, kcg_bool level_2_enable, kcg_real level_2_difference, kcg_bool level_2_message_enable,
    kcg_int level_2_code, kcg_int level_2_delay, kcg_bool no_clamping,
    outC_CompareCrossedSensor_ValidatedFunctions *outC);

typedef struct {
  kcg_real value;
  kcg_bool difference_level_1;
  kcg_bool difference_level_2;
  kcg_bool one_faulty;
  kcg_bool both_faulty;
  kcg_real difference;
  outC_DiffCheckVarDiff_ValidatedFunctionsPriv difference_check;
} outC_CompCrossSensorVarDiff_ValidatedFunctions;
void CompCrossSensorVarDiff_init_ValidatedFunctions(outC_CompCrossSensorVarDiff_ValidatedFunctions *outC);
void CompCrossSensorVarDiff_reset_ValidatedFunctions(outC_CompCrossSensorVarDiff_ValidatedFunctions *outC);
/* The allowed differences follow the mean of the two scaled values over the
 * output range. */
void CompCrossSensorVarDiff_ValidatedFunctions(
    kcg_real a, kcg_bool a_faulty, kcg_real b, kcg_bool b_faulty, kcg_real a_raw_minimum, kcg_real a_raw_maximum,
    kcg_bool a_inverted, kcg_real b_raw_minimum, kcg_real b_raw_maximum, kcg_bool b_inverted,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool single_sensor_allowed,
    kcg_bool level_1_enable, kcg_real level_1_centre, kcg_real level_1_ends, kcg_bool level_1_message_enable,
    kcg_int level_1_code, kcg_int level_1_delay, kcg_bool level_2_enable, kcg_real level_2_centre,
    kcg_real level_2_ends, kcg_bool level_2_message_enable, kcg_int level_2_code, kcg_int level_2_delay,
    kcg_bool no_clamping, outC_CompCrossSensorVarDiff_ValidatedFunctions *outC);

typedef struct {
  kcg_real value;
  kcg_bool difference_level_1;
  kcg_bool difference_level_2;
  kcg_bool one_faulty;
  kcg_bool both_faulty;
  kcg_real difference;
  kcg_int status;
  kcg_bool init;
  kcg_bool status_timer_expired; /* left alone by the reset */
  outC_TON_ValidatedFunctions status_timer;
  outC_CompareCrossedSensor_ValidatedFunctions comparison;
  outC_SensCheckRange_ValidatedFunctions range_check_b;
  outC_SensCheckRange_ValidatedFunctions range_check_a;
} outC_ReadCrossedSensorNoAdj_ValidatedFunctions;
void ReadCrossedSensorNoAdj_init_ValidatedFunctions(outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC);
void ReadCrossedSensorNoAdj_reset_ValidatedFunctions(outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC);
void ReadCrossedSensorNoAdj_ValidatedFunctions(
    kcg_real a_raw, kcg_real b_raw, kcg_bool a_enable, kcg_bool b_enable, kcg_bool check_upper,
    kcg_bool check_lower, kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit, kcg_real break_limit,
    kcg_real a_raw_minimum, kcg_real b_raw_minimum, kcg_real a_raw_maximum, kcg_real b_raw_maximum,
    kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_bool a_inverted, kcg_bool b_inverted,
    kcg_bool single_sensor_allowed, kcg_bool level_1_enable, kcg_bool level_2_enable,
    kcg_bool level_1_message_enable, kcg_bool level_2_message_enable, kcg_real level_1_difference,
    kcg_real level_2_difference, kcg_int upper_code_a, kcg_int upper_code_b, kcg_int lower_code_a,
    kcg_int lower_code_b, kcg_int break_code_a, kcg_int break_code_b, kcg_int level_1_code, kcg_int level_2_code,
    kcg_int upper_delay, kcg_int lower_delay, kcg_int break_delay, kcg_int level_1_delay, kcg_int level_2_delay,
    kcg_bool no_clamping, outC_ReadCrossedSensorNoAdj_ValidatedFunctions *outC);

typedef struct {
  kcg_bool success_beep;
  kcg_bool failure_beep;
  outC_RisingEdge_digital request_edge;
  outC_FallingEdge_digital delayed_activity_edge;
  outC_OffDelay activity_off_delay;
  outC_RisingEdge_digital activity_edge;
} outC_BuzzerRCS_ValidatedFunctionsPriv;
void BuzzerRCS_init_ValidatedFunctionsPriv(outC_BuzzerRCS_ValidatedFunctionsPriv *outC);
void BuzzerRCS_reset_ValidatedFunctionsPriv(outC_BuzzerRCS_ValidatedFunctionsPriv *outC);
/* A beep at the start of a calibration, a second one 200 ms after a good end,
 * a failure beep 200 ms after a failed end, and a failure beep for a request
 * that does not start a calibration. */
void BuzzerRCS_ValidatedFunctionsPriv(kcg_bool request, kcg_bool active, kcg_bool fault,
                                      outC_BuzzerRCS_ValidatedFunctionsPriv *outC);

typedef struct {
  kcg_real value;
  kcg_bool calibration_active;
  kcg_bool calibration_fault;
  kcg_bool difference_level_1;
  kcg_bool difference_level_2;
  kcg_bool one_faulty;
  kcg_bool both_faulty;
  kcg_real difference;
  kcg_bool success_beep;
  kcg_bool failure_beep;
  kcg_int status;
  kcg_bool init;
  kcg_bool status_timer_expired; /* left alone by the reset */
  outC_BuzzerRCS_ValidatedFunctionsPriv buzzer;
  outC_TON_ValidatedFunctions status_timer;
  outC_CompareCrossedSensor_ValidatedFunctions comparison;
  outC_Adjust2Sensors_ValidatedFunctions calibration;
  outC_SensCheckRange_ValidatedFunctions range_check_b;
  outC_SensCheckRange_ValidatedFunctions range_check_a;
} outC_ReadCrossedSensor_ValidatedFunctions;
void ReadCrossedSensor_init_ValidatedFunctions(outC_ReadCrossedSensor_ValidatedFunctions *outC);
void ReadCrossedSensor_reset_ValidatedFunctions(outC_ReadCrossedSensor_ValidatedFunctions *outC);
/* As ReadCrossedSensorNoAdj with the calibration of both sensors; the
 * calibrated minima and maxima are the raw ranges of the comparison. */
void ReadCrossedSensor_ValidatedFunctions(
    kcg_real a_raw, kcg_real b_raw, kcg_bool a_enable, kcg_bool b_enable, kcg_bool check_upper,
    kcg_bool check_lower, kcg_bool check_break, kcg_real upper_limit, kcg_real lower_limit, kcg_real break_limit,
    kcg_bool calibration_request, kcg_bool calibration_enable, kcg_bool write_defaults, kcg_real a_calibrated_minimum,
    kcg_real b_calibrated_minimum, kcg_real a_calibrated_maximum, kcg_real b_calibrated_maximum,
    kcg_real default_minimum, kcg_real default_maximum, kcg_real minimum_range_low, kcg_real minimum_range_high,
    kcg_real maximum_range_low, kcg_real maximum_range_high, kcg_bool a_inverted, kcg_bool b_inverted,
    kcg_bool single_sensor_allowed, kcg_bool level_1_enable, kcg_bool level_2_enable,
    kcg_bool level_1_message_enable, kcg_bool level_2_message_enable, kcg_real level_1_difference,
    kcg_real level_2_difference, kcg_real output_at_minimum, kcg_real output_at_maximum, kcg_int upper_code_a,
    kcg_int upper_code_b, kcg_int lower_code_a, kcg_int lower_code_b, kcg_int break_code_a, kcg_int break_code_b,
    kcg_int code_calibration_failed, kcg_int code_calibration_active, kcg_int code_not_calibrated,
    kcg_int code_write_error, kcg_int level_1_code, kcg_int level_2_code, kcg_int id_minimum_a,
    kcg_int id_minimum_b, kcg_int id_maximum_a, kcg_int id_maximum_b, kcg_int calibration_window,
    kcg_int upper_delay, kcg_int lower_delay, kcg_int break_delay, kcg_int level_1_delay, kcg_int level_2_delay,
    const msg_subgroup_t_QTX_Lib *subgroup, kcg_bool no_clamping, outC_ReadCrossedSensor_ValidatedFunctions *outC);

CTL_EXTERN_C_END

#endif
