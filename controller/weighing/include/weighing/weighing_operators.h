/* The weighing operators of the main and event tasks: the loading assistant, the live estimation
 * with dump detection, the calibration sequence and the equipment settings, the weighing
 * evaluation on the stored curves and the loading statistics. Every operator follows the operator
 * convention (record with outputs first, a reset that restarts it, a cycle function). Sums, totals
 * and counts (the statistics' buckets, kilograms and tonnes, the assistant's remaining load and
 * buckets, the weighing module's sums) saturate at the int range instead of wrapping: a wrapped sum
 * would turn negative. Other integer arithmetic on outside values wraps as the controller's
 * processor does; a real that becomes an int is truncated and saturates, not a number giving 0. */
#ifndef CTL_WEIGHING_WEIGHING_OPERATORS_H
#define CTL_WEIGHING_WEIGHING_OPERATORS_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "task_roots/weighing_event.h"
#include "weighing/wght_curve.h"
#include "weighing/wght_estimation.h"

/* ---- loading assistant ---- */

typedef struct {
  kcg_int first_marker;
  kcg_int second_marker;
  kcg_int scale_top;
  kcg_int recommended;
  kcg_int buckets_total;
  kcg_bool init;
  kcg_real stages[2][3]; /* first marker's chain, second marker's chain */
  kcg_int state;         /* 0 waiting, 1 weighed, 2 topping off */
  kcg_int loaded_before;
  kcg_int previous_position;
  kcg_int latched_live;
  kcg_int previous_base;
  kcg_int previous_recommended;
  kcg_int previous_shown;
  kcg_int previous_loaded;
} outC_WGHTLoadAssistSM_WGHTFunc;

/* ---- live estimation and dump detection ---- */

typedef struct {
  kcg_int estimate;
  kcg_bool estimate_valid;
  kcg_int held_estimate;
  kcg_bool recording_possible;
  kcg_bool bucket_in_position;
  kcg_bool evaluation_request;
  kcg_real lift_speed;
  kcg_int step_code;
  kcg_bool calibration_abort;
  kcg_bool estimator_done;
  kcg_int sample_count;
  kcg_int library_status;
  kcg_real minimum_force, maximum_force;
  kcg_real bucket_change;
  kcg_real filtered_force, filtered_position, lift_command;
  kcg_bool end_stop;
  kcg_bool init;
  kcg_real force_stages[3], position_stages[3];
  kcg_bool restart;
  kcg_int previous_mode; /* 0 weighing, 1 calibration */
  kcg_bool weighing_entry, calibration_entry;
  kcg_real start_position;
  kcg_int sub_state;
  kcg_real lower_limit, upper_limit;
  _wght_estimation_t library;
  outC_TON_ValidatedFunctions end_stop_timer;
  outC_TOFF_ValidatedFunctions done_hold;
  outC_TOFF_ValidatedFunctions slow_hold;
  outC_RisingEdge_digital request_edge;
} outC_opCalcEstimation_WGHTAlgorithm;

typedef struct {
  kcg_bool emptied;
  kcg_real integral;
  kcg_bool init;
  outC_TON_ValidatedFunctions load_drop;
  outC_TON_ValidatedFunctions tipped;
  outC_IntegrFwd_linear integrator;
} outC_opWGHTDumpCond_WGHTAlgorithm;

/* Step codes of the live estimation. */
#define WGHT_STEP_BELOW 1
#define WGHT_STEP_INSIDE 3
#define WGHT_STEP_ABOVE 8

/* ---- calibration sequence and equipment settings ---- */

typedef struct {
  kcg_int calibration_time;
  kcg_int calibration_count;
  kcg_int weighing_value;
  kcg_int shown_command;
  kcg_int command;
  kcg_bool step_done;
  kcg_bool error;
  kcg_int text_number;
  kcg_int step;
  kcg_int lower_limit;
  kcg_int upper_limit;
  kcg_int reference;
  kcg_int state;
  kcg_bool entry;
  kcg_bool reference_mode;
  kcg_int latched_reference;
  kcg_bool next_step, check_lifts, reset_pending;
  kcg_bool init;
} outC_opWGHTCalibrate_WGHTAlgorithm;

/* Display keys of the calibration and the equipment editor. */
#define WGHT_KEY_CHECK_ONLY 0x1915
#define WGHT_KEY_REFERENCE 0x1913
#define WGHT_KEY_PLAIN 0x1912
#define WGHT_KEY_BACK 0x1914
#define WGHT_KEY_START_LIFT 0x192F
#define WGHT_KEY_STORE 0x1917
#define WGHT_KEY_NOMINAL 0x1930
#define WGHT_KEY_LOWER_UP 0x6720
#define WGHT_KEY_LOWER_DOWN 0x6721
#define WGHT_KEY_WIDTH_UP 0x6722
#define WGHT_KEY_WIDTH_DOWN 0x6723
#define WGHT_KEY_STATISTICS_RESET 0x1928
/* A rejected check lift whose status asks for the checks to start again. */
#define WGHT_RESTART_CHECKS 0x0DEBB700

typedef struct {
  kcg_real lower_bound;
  kcg_real width;
  kcg_int nominal;
  kcg_real upper_bound;
  kcg_bool init;
  outC_DispButton_Display nominal_key;
  outC_DispButtonwithHold_Display lower_up, lower_down, width_up, width_down;
  outC_SetRealValueDirect_Display lower_editor, width_editor;
} outC_WGHTAdjustEquipment_WGHTFunc;

/* ---- statistics ---- */

/* Consumption counter or reference: whole units and millionths. */
typedef struct {
  kcg_int whole, millionths;
} wght_counter_t;

typedef struct {
  kcg_int buckets;
  kcg_int kilograms; /* below one tonne */
  kcg_int tonnes;
  wght_counter_t reference_1, reference_2;
  kcg_real consumed_1, consumed_2;
  kcg_real tonnes_real;
  kcg_real tonnes_per_unit;
  kcg_bool init;
  wght_counter_t previous_1, previous_2;
} outC_WGHTStatCalcGlob_WGHTFunc;

/* The stored values of the three sets as the caller keeps them (inputs 1 to 20). */
typedef struct {
  kcg_int start_buckets, start_kilograms;
  wght_counter_t start_reference_1, start_reference_2;
  kcg_int current_reset_time, current_buckets, current_kilograms;
  wght_counter_t current_reference_1, current_reference_2;
  kcg_int life_buckets, life_kilograms, life_tonnes;
  wght_counter_t life_reference_1, life_reference_2;
} wght_statistics_stored_t;

typedef struct {
  wght_statistics_stored_t sets; /* the new stored values */
  kcg_real start_consumed_2, start_tonnes, start_tonnes_per_unit;
  kcg_real current_consumed_2, current_tonnes, current_tonnes_per_unit;
  kcg_int reset_year, reset_month, reset_day;
  kcg_real life_consumed_2, life_tonnes_real, life_tonnes_per_unit;
  kcg_real start_consumed_1, current_consumed_1, life_consumed_1;
  kcg_bool init;
  wght_counter_t previous_1, previous_2;
  outC_WGHTStatCalcGlob_WGHTFunc lifetime;
  outC_DispButton_Display reset_key;
} outC_opWGHTStatistics;


CTL_EXTERN_C_BEGIN

/* Saturating int arithmetic of the sums, totals and counts. */
kcg_int WghtSatAdd(kcg_int a, kcg_int b);
kcg_int WghtSatSub(kcg_int a, kcg_int b);

void WGHTLoadAssistSM_init_WGHTFunc(outC_WGHTLoadAssistSM_WGHTFunc *outC);
void WGHTLoadAssistSM_reset_WGHTFunc(outC_WGHTLoadAssistSM_WGHTFunc *outC);
void WGHTLoadAssistSM_WGHTFunc(kcg_int target, kcg_int loaded, kcg_int live_load, kcg_int nominal,
                               kcg_int state_code, kcg_int bucket_count, kcg_bool target_reached,
                               kcg_int loading_mode, kcg_bool top_off, outC_WGHTLoadAssistSM_WGHTFunc *outC);

void opCalcEstimation_init_WGHTAlgorithm(outC_opCalcEstimation_WGHTAlgorithm *outC);
void opCalcEstimation_reset_WGHTAlgorithm(outC_opCalcEstimation_WGHTAlgorithm *outC);
void opCalcEstimation_WGHTAlgorithm(kcg_int command, kcg_real force, kcg_real lift_command, kcg_real check_signal,
                                    kcg_real lift_position, kcg_real bucket_position, kcg_real lift_speed,
                                    kcg_real end_stop_pressure, kcg_bool external_request, kcg_real window_lower,
                                    kcg_real window_upper, outC_opCalcEstimation_WGHTAlgorithm *outC);

void opWGHTDumpCond_init_WGHTAlgorithm(outC_opWGHTDumpCond_WGHTAlgorithm *outC);
void opWGHTDumpCond_reset_WGHTAlgorithm(outC_opWGHTDumpCond_WGHTAlgorithm *outC);
void opWGHTDumpCond_WGHTAlgorithm(kcg_real bucket_position, kcg_real dump_signal, kcg_int live_load,
                                  kcg_bool estimate_valid, kcg_int payload, kcg_bool reset_integral,
                                  outC_opWGHTDumpCond_WGHTAlgorithm *outC);

void opWGHTCalibrate_init_WGHTAlgorithm(outC_opWGHTCalibrate_WGHTAlgorithm *outC);
void opWGHTCalibrate_reset_WGHTAlgorithm(outC_opWGHTCalibrate_WGHTAlgorithm *outC);
void opWGHTCalibrate_WGHTAlgorithm(kcg_int last_time, kcg_int count, kcg_int key, kcg_int entered,
                                   kcg_int estimation_step, kcg_bool lift_permitted, kcg_bool new_result,
                                   kcg_bool accepted, kcg_int status, kcg_int warm_up,
                                   outC_opWGHTCalibrate_WGHTAlgorithm *outC);

void WGHTAdjustEquipment_init_WGHTFunc(outC_WGHTAdjustEquipment_WGHTFunc *outC);
void WGHTAdjustEquipment_reset_WGHTFunc(outC_WGHTAdjustEquipment_WGHTFunc *outC);
void WGHTAdjustEquipment_WGHTFunc(kcg_real lower_bound, kcg_real width, kcg_int nominal, kcg_int key,
                                  kcg_int entered, outC_WGHTAdjustEquipment_WGHTFunc *outC);

kcg_int CheckWghtCurve_WGHTAlgorithm_Helpers(kcg_int count, const kcg_tag_tWGHTCurve_WGHTCalc *curve,
                                             kcg_int identifier);
kcg_bool CheckWghtCurves_WGHTAlgorithm_Helpers(kcg_int identifier,
                                               const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES]);
void opWGHTAlgEvent_init(outC_opWGHTAlgEvent *outC);

void WGHTStatCalcGlob_init_WGHTFunc(outC_WGHTStatCalcGlob_WGHTFunc *outC);
void WGHTStatCalcGlob_reset_WGHTFunc(outC_WGHTStatCalcGlob_WGHTFunc *outC);
void WGHTStatCalcGlob_WGHTFunc(kcg_int buckets, kcg_int kilograms, kcg_int tonnes, kcg_int reference_1_whole,
                               kcg_int reference_1_millionths, kcg_int reference_2_whole,
                               kcg_int reference_2_millionths, kcg_bool add, kcg_int weight, kcg_int state_code,
                               kcg_int counter_1_whole, kcg_int counter_1_millionths, kcg_int counter_2_whole,
                               kcg_int counter_2_millionths, outC_WGHTStatCalcGlob_WGHTFunc *outC);

void opWGHTStatistics_init(outC_opWGHTStatistics *outC);
void opWGHTStatistics_reset(outC_opWGHTStatistics *outC);
/* Inputs 1 to 20 come as the stored record; then key, add, weight, state code, the counters. */
void opWGHTStatistics(const wght_statistics_stored_t *stored, kcg_int key, kcg_bool add, kcg_int weight,
                      kcg_int state_code, kcg_int counter_1_whole, kcg_int counter_1_millionths,
                      kcg_int counter_2_whole, kcg_int counter_2_millionths, outC_opWGHTStatistics *outC);

CTL_EXTERN_C_END

#endif
