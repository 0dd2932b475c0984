/* The payload weighing module: the operator the main root calls once per cycle. It owns the display
 * interplay, the two equipments' settings, the choice between the controller's own weighing (the
 * internal branch on the live estimation and the event task's evaluation) and an external weighing
 * unit on CAN (the external branch, which only relays), the five sum memories with the truck count,
 * the background statistics and the loading assistant.
 *
 * Everything that must survive a restart is the caller's: the module takes the stored values as
 * inputs and returns the new values as outputs, in one record (wght_module_stored_t) that the caller
 * keeps in retained cells and hands back in the next cycle. The inputs and outputs come as records
 * whose fields follow the module's argument order; the comments give the argument numbers.
 *
 * Sums, totals and counts saturate at the int range instead of wrapping: a wrapped sum would turn
 * negative, and a negative selected sum is the sum memories' own reset request. */
#ifndef CTL_WEIGHING_WGHT_MODULE_H
#define CTL_WEIGHING_WGHT_MODULE_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "weighing/weighing_operators.h"

#define WGHT_MEMORIES 5

/* The five sum memories and their shared values. */
typedef struct {
  kcg_bool partial_switch;             /* 1 */
  kcg_int entered_count;               /* 13: 1 to 20 */
  kcg_int selected;                    /* 14: 1 to 5 */
  kcg_int sums[WGHT_MEMORIES];         /* 15-19, kg */
  kcg_int partials[WGHT_MEMORIES];     /* 20-24, kg */
  kcg_int counts[WGHT_MEMORIES];       /* 25-29 */
  kcg_int targets[WGHT_MEMORIES];      /* 30-34, kg, 0 to 99,999,999 */
  kcg_int trucks;                      /* 35 */
} wght_sum_memories_t;

/* Background statistics: count, tonnes, kilograms (0 to 999) of all buckets accepted in the
 * background, then the same while the weighing was off. */
typedef struct {
  kcg_int count_1, tonnes_1, kilograms_1;
  kcg_int count_2, tonnes_2, kilograms_2;
} wght_background_t;

/* The stored column: what the caller keeps and feeds back (inputs left, outputs right). */
typedef struct {
  wght_sum_memories_t memories;   /* inputs/outputs 1, 13-35 */
  kcg_int last_payload;           /* 3 */
  kcg_int bucket_count;           /* 4 */
  kcg_int total;                  /* 5, kg */
  kcg_int zero_offset;            /* 6, kg */
  kcg_int zero_time;              /* 7: seconds since 1970, 0 = never */
  kcg_real zero_temperature;      /* 8, °C */
  kcg_real lower[2];              /* 9, 10: percent of lift-cylinder travel */
  kcg_real width[2];              /* 11, 12 */
  kcg_int nominal[2];             /* inputs 43, 44; outputs 36, 37 */
  wght_background_t background;   /* inputs 36-41; outputs 38-43 */
  kcg_int saved_state;            /* input 42, output 44: state code + 1,000 x loading mode */
  kcg_int calibration_time;       /* 45 */
  kcg_int calibration_count;      /* 46 */
  kcg_int switch_on_count;        /* 47 */
  kcg_int selection;              /* input 50, output 48: 1 to 3 */
} wght_module_stored_t;

/* The external unit's values (inputs 51-73). */
typedef struct {
  kcg_int total;                  /* 51 */
  kcg_int live;                   /* 52 */
  kcg_int count;                  /* 53 */
  kcg_int start_indication;       /* 54 */
  kcg_int state;                  /* 55 */
  kcg_int unused;                 /* 56 */
  kcg_bool top_off;               /* 57 */
  kcg_bool hints[5];              /* 58-62: hints 20-24 */
  kcg_bool errors[6];             /* 63-68 */
  kcg_bool refuses_equipment;     /* 69 */
  kcg_bool recording_possible;    /* 70 */
  kcg_bool in_position;           /* 71 */
  kcg_bool assistant_override;    /* 72 */
  kcg_bool expiry_warning;        /* 73 */
} wght_unit_values_t;

typedef struct {
  wght_module_stored_t stored;
  kcg_int equipment_external;     /* 2 */
  kcg_bool equipment_1;           /* 48 */
  kcg_bool invalidate_zero;       /* 49 */
  wght_unit_values_t unit;        /* 51-73 */
  kcg_bool calibration_permitted; /* 74 */
  kcg_int sensor_faults[4];       /* 75, 78, 85, 87 */
  kcg_real lift_command;          /* 76 */
  kcg_real lift_position;         /* 77 */
  kcg_real check_signal;          /* 79 */
  kcg_real bucket_position;       /* 80 */
  kcg_real dump_signal;           /* 81 */
  kcg_bool reset_button;          /* 82 */
  kcg_bool sum_button;            /* 83 */
  kcg_real piston_pressure;       /* 84 */
  kcg_real rod_pressure;          /* 86 */
  kcg_real oil_temperature;       /* 88 */
  kcg_int temperature_fault;      /* 89 */
  kcg_real lift_speed;            /* 90 */
  kcg_real end_stop_pressure;     /* 91 */
  kcg_bool reject_last;           /* 92 */
  kcg_int keyboard_key;           /* 93 */
  kcg_bool external_request;      /* 94 */
  kcg_bool evaluation_accepted;   /* 95 */
  kcg_int evaluation_counter;     /* 96 */
  kcg_int evaluated_payload;      /* 97 */
  kcg_int evaluation_status;      /* 98: 255 = no usable curves */
  kcg_bool zeroing_request;       /* 99 */
  kcg_int display_key;            /* 100 */
  kcg_int display_value;          /* 101 */
  kcg_int loading_mode;           /* 102 */
} wght_module_in_t;

typedef struct {
  wght_module_stored_t stored;    /* 1, 3-48 */
  kcg_int equipment_number;       /* 2 */
  kcg_int unit_command;           /* 49 */
  kcg_int unit_equipment_index;   /* 50 */
  kcg_bool buzzer_zeroing;        /* 51 */
  kcg_bool buzzer_step;           /* 52 */
  kcg_bool buzzer_fault;          /* 53 */
  kcg_bool calibration_active;    /* 54 */
  kcg_int state_code;             /* 55 */
  kcg_int button_code;            /* 56 */
  kcg_bool bucket_emptied;        /* 57 */
  kcg_bool evaluation_request;    /* 58 */
  kcg_bool switch_or_emptied;     /* 59 */
  kcg_int weighing_value;         /* 60 */
  kcg_int weighing_command;       /* 61 */
  kcg_bool zeroing_request;       /* 62 */
  kcg_int loading_mode;           /* 63 */
  kcg_int state_code_2;           /* 64 */
  kcg_int equipment_display;      /* 65 */
  kcg_int start_indication;       /* 66 */
  kcg_int selected_count;         /* 67 */
  kcg_int live_load;              /* 68 */
  kcg_int selected_sum;           /* 69 */
  kcg_int selected_partial;       /* 70 */
  kcg_int selected_target;        /* 71 */
  kcg_int sum_minus_target;       /* 72 */
  kcg_int hint_code;              /* 73 */
  kcg_int assistant_status;       /* 74 */
  kcg_int buckets_needed;         /* 75 */
  kcg_int recommended_load;       /* 76 */
  kcg_int scale_top;              /* 77 */
  kcg_int second_marker;          /* 78 */
  kcg_int first_marker;           /* 79 */
  kcg_bool top_off;               /* 80 */
  kcg_int calibration_text;       /* 81 */
  kcg_int calibration_step;       /* 82 */
  kcg_int expected_upper;         /* 83 */
  kcg_int expected_lower;         /* 84 */
  kcg_int calibration_year, calibration_month, calibration_day; /* 85-87 */
  kcg_bool zeroing_due;           /* 88 */
  kcg_real active_lower;          /* 89 */
  kcg_real active_width;          /* 90 */
  kcg_int active_nominal;         /* 91 */
} wght_module_out_t;

/* The sum memories: inputs 1-24 as a record, then the running values, state and display. */
typedef struct {
  wght_sum_memories_t memories;
  kcg_int selected_sum, selected_partial, selected_count, selected_target;
  kcg_bool reset_request;
  kcg_int button_code;            /* 0, 1, 3 or 7 */
  kcg_bool short_press_weighed;
  kcg_bool init;
  kcg_bool select_key_pressed;
  kcg_int previous_key_digit;
  kcg_int previous_total, previous_count, previous_selected_sum;
  outC_DispButton_Display partial_key, next_key, count_key, target_key, select_keys[5];
  outC_DispButtonwithOn_Display reset_key;
  outC_TON_ValidatedFunctions reset_button_timer;
  outC_RisingEdge_digital reset_button_edge;
  outC_TON_ValidatedFunctions held_750, held_5s;
  outC_FallingEdge_digital release_750, release_5s, release;
} outC_WGHTSumSel_WGHTFunc;

/* Messages of the external unit. */
#define WGHT_MSG_CAN_STATE 0x8500A281
#define WGHT_MSG_UNIT_STARTING 0x8500A2B2
#define WGHT_MSG_UNIT_ERROR_68 0x8500A283
#define WGHT_MSG_UNIT_ERROR_64 0x8500A2A9
#define WGHT_MSG_UNIT_ERROR 0x8500A282

typedef struct {
  kcg_int next_state;
  kcg_bool may_undo;
  kcg_bool hold_previous;
  kcg_int hint_latch;
  kcg_int previous_counter;
  kcg_bool previous_active;
  kcg_bool previous_zeroing_due;
  kcg_bool entered_zero_done, entered_off, entered_calibration, entered_ready;
  kcg_bool bucket_seen;
  kcg_bool slow_lift;
  kcg_bool previous_recording;
  kcg_int warm_phase, warm_counter, warm_progress;
  kcg_bool reject_trigger, clear_next;
  kcg_bool init, counter_init;
  kcg_int shown_live;
  kcg_int calibration_command;
  outC_opCalcEstimation_WGHTAlgorithm estimation;
  outC_opWGHTCalibrate_WGHTAlgorithm calibration;
  outC_opWGHTDumpCond_WGHTAlgorithm dump;
  outC_TOFF_ValidatedFunctions fault_hold;
} wght_internal_branch_t;

typedef struct {
  kcg_bool init;
  kcg_int previous_state;
  kcg_bool start, stop, zero, top_off, undo, sum_reset, clear;
  kcg_bool previous_pending;
  kcg_int previous_command;
  kcg_bool zeroing;
  kcg_bool previous_emptied;
  kcg_bool change_pending;
  outC_msg_put_IntInt_QTX_Lib messages[5];
  outC_TON_ValidatedFunctions can_state_timer, starting_timer, request_timeout, takeover_timer;
  outC_RisingEdge_digital takeover_edge;
  outC_SetNumValue_Display_int editor;
} wght_external_branch_t;

typedef struct {
  wght_module_out_t out;
  /* What the active branch hands the common part. */
  kcg_int state_code, hint_number, running_total, running_count, live_load;
  kcg_bool in_position, recording_possible, top_off, zeroing_due, assistant_override, expiry_warning;
  kcg_bool step_done;
  /* Observation values. */
  kcg_real lift_force;
  kcg_int observed_zero_offset, observed_estimate, raw_payload, estimation_command;
  kcg_real fill_weighed, fill_off;
  kcg_int display_status, live_without_switch;
  kcg_bool zeroing_in_range, weighing_on;
  kcg_real live_fill;
  /* Memories. */
  kcg_bool init;
  kcg_bool sum_reset_previous;
  kcg_bool short_press_previous;
  kcg_int calibration_text;
  outC_WGHTAdjustEquipment_WGHTFunc equipment[2];
  wght_internal_branch_t internal;
  wght_external_branch_t external;
  outC_WGHTSumSel_WGHTFunc sums;
  outC_WGHTLoadAssistSM_WGHTFunc assistant;
  outC_TON_ValidatedFunctions key_hold;
  outC_RisingEdge_digital key_edge;
  outC_DispButton_Display selection_up, selection_down, keyboard_on, keyboard_off;
  outC_RisingEdge_digital fault_edge, zeroing_edge;
} outC_opWGHTModule;

CTL_EXTERN_C_BEGIN

void opWGHTModule_init(outC_opWGHTModule *outC);
void opWGHTModule_reset(outC_opWGHTModule *outC);
void opWGHTModule(const wght_module_in_t *in, outC_opWGHTModule *outC);

void WGHTSumSel_init_WGHTFunc(outC_WGHTSumSel_WGHTFunc *outC);
void WGHTSumSel_reset_WGHTFunc(outC_WGHTSumSel_WGHTFunc *outC);
void WGHTSumSel_WGHTFunc(const wght_sum_memories_t *memories, kcg_int running_total, kcg_int running_count,
                         kcg_int state_code, kcg_bool selection_blocked, kcg_bool resets_blocked, kcg_int key,
                         kcg_int entered, kcg_bool button, kcg_bool reset_button, outC_WGHTSumSel_WGHTFunc *outC);
kcg_int WGHTAddNrTrucks_WGHTFunc(kcg_int count, kcg_int sum_before, kcg_int sum_after);
void WGHTStatBGAddSum_WGHTFunc(const wght_background_t *stored, kcg_int state_code, kcg_int weight, kcg_bool add,
                               wght_background_t *result);

CTL_EXTERN_C_END

#endif
