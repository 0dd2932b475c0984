/* Valve adjustment of the four lift and bucket valve sides: the service tool requests it, each
 * step ramps one side's current until the working equipment begins to move and stores that
 * current, less a safety amount, as a correction value. */
#ifndef CTL_SAFETY_VALVE_ADJUSTMENT_H
#define CTL_SAFETY_VALVE_ADJUSTMENT_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

/* The value of CDmachinSpecType of the Z-bar machine that also adjusts the fourth valve side
 * (bucket down); every other Z-bar machine ends after the third unless input 15 asks for it. */
enum { VALVE_ADJ_FOUR_STEP_MACHINE_TYPE = 41 };

/* Correction values written by the steps and their messages (step 1 first). */
enum {
  VALVE_ADJ_CV_STEP_1 = 2004, VALVE_ADJ_CV_STEP_2 = 2003, VALVE_ADJ_CV_STEP_3 = 2002, VALVE_ADJ_CV_STEP_4 = 2001,
  VALVE_ADJ_MSG_STEP_1 = 0x2088, VALVE_ADJ_MSG_STEP_2 = 0x2089, VALVE_ADJ_MSG_STEP_3 = 0x208A,
  VALVE_ADJ_MSG_STEP_4 = 0x208B
};

/* ---- one step ---- */

typedef struct {
  kcg_real current;             /* the ramped valve current */
  kcg_bool moved;               /* the position has left its reference */
  kcg_bool end_no_movement;     /* the end current held 2 s without movement */
  kcg_bool init;
  kcg_real reference;
  outC_RisingEdge_digital moved_edge;
  outC_msg_put_IntInt_QTX_Lib message;
  outC_TON_ValidatedFunctions end_timer; /* 2000 ms */
  outC_RampSimple_ValidatedFunctions ramp;
  outC_TON_ValidatedFunctions settle_timer; /* 1000 ms */
  /* A write the run-time refused (result above 0) fails the step; the result is kept for the
   * message and the step counts as failed, never as done. */
  kcg_bool write_failed;
  kcg_int write_result;
} outC_ValveAdj_pkSWELib;
void ValveAdj_init_pkSWELib(outC_ValveAdj_pkSWELib *outC);
void ValveAdj_reset_pkSWELib(outC_ValveAdj_pkSWELib *outC);
void ValveAdj_pkSWELib(kcg_real position, kcg_real start_current, kcg_real end_current, kcg_real step_per_second,
                       kcg_real subtracted, kcg_real position_difference, kcg_int correction_value,
                       kcg_int message_code, outC_ValveAdj_pkSWELib *outC);

/* ---- the sequence ---- */

typedef struct {
  kcg_bool request;            /* 1: the run-time memory bit the service tool sets */
  kcg_int basket_mode;         /* 2 */
  kcg_real lift_stroke;        /* 3 */
  kcg_real tilt_stroke;        /* 4 */
  kcg_real lift_request;       /* 5 */
  kcg_real bucket_request;     /* 6 */
  kcg_int status[4];           /* 7 - 10 */
  kcg_bool block_1, block_2;   /* 11, 12 */
  kcg_real temperature;        /* 13 */
  kcg_bool enable;             /* 14 */
  kcg_bool fourth_step;        /* 15 */
  kcg_real currents[4];        /* 16 - 19 */
  kcg_bool pass_through;       /* 20 */
} inC_ValveAdjust_pkSafetyFunctions;

typedef struct {
  /* outputs */
  kcg_bool active;
  kcg_real currents[4];
  kcg_bool pass_through;
  kcg_bool step_event;
  kcg_bool abort_event;
  kcg_int running_step; /* 1 ... 4: the step whose current replaced its input this cycle; 0 none */
  /* memories */
  kcg_real lift_filtered, tilt_filtered;
  kcg_bool init;
  kcg_real lift_stage[2], tilt_stage[2];
  kcg_bool step_changed;
  kcg_int step;  /* 0 ... 3 */
  kcg_int state; /* 0 idle, 1 running */
  kcg_bool entered;
  kcg_bool ready;
  kcg_real lift_reference, tilt_reference;
  kcg_bool moved_too_far;
  kcg_bool ended; /* the last run ended while the request stayed set */
  outC_RisingEdge_digital active_rise;
  outC_RisingEdge_digital moved_rise[4];
  outC_RisingEdge_digital request_rise;
  outC_FallingEdge_digital active_fall;
  outC_ValveAdj_pkSWELib steps[4]; /* in step order */
  /* The lift and tilt strokes (inputs 3 and 4) under the one rule for readings that are not a
   * number: the last of each that was a number, and whether this cycle's reading of either was none
   * (a stroke that cannot be seen counts as moved too far). */
  kcg_real stroke_last[2];
  kcg_bool stroke_faulty;
} outC_ValveAdjust_pkSafetyFunctions;
void ValveAdjust_init_pkSafetyFunctions(outC_ValveAdjust_pkSafetyFunctions *outC);
void ValveAdjust_reset_pkSafetyFunctions(outC_ValveAdjust_pkSafetyFunctions *outC);
void ValveAdjust_pkSafetyFunctions(const inC_ValveAdjust_pkSafetyFunctions *in, outC_ValveAdjust_pkSafetyFunctions *outC);

CTL_EXTERN_C_END

#endif
