/* Working-basket safety: with a basket (a platform carrying persons) mounted the working equipment
 * moves only in a controlled way: mode 0 normal, 1 lift only, 2 lift and bucket one direction at
 * a time, both at limited current; a stop latch and a drift check of the function not commanded
 * (leaking main valve). */
#ifndef CTL_SAFETY_PKWORKINGBASKET_H
#define CTL_SAFETY_PKWORKINGBASKET_H

#include "operators/output_diagnostics.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum {
  /* The three mode numbers are small positive codes, and their last digits run 0x5F, 0x60, 0x61 in
     the order of modes 0, 1 and 2. */
  WB_MODE0_MSG = 0x205F,
  WB_MODE1_MSG = 0x2060,
  WB_MODE2_MSG = 0x2061,
  /* The top bit is set, so the value does not fit a signed 32-bit integer. The u suffix and the
     cast keep the bit pattern: with a 32-bit kcg_int 0x8500A382 becomes -2063555710. Compare such
     codes for equality, not by size. */
  WB_SELECTOR_MSG = (kcg_int)0x8500A382u,
  WB_MAIN_VALVE_MSG = (kcg_int)0x8500A386u
};

/* The timers and message senders are embedded by value, so one record holds the whole memory of
   the selection and two records never influence each other. */
typedef struct {
  kcg_bool select_mode_1;
  kcg_bool select_mode_0;
  kcg_bool neither;
  kcg_bool both;
  kcg_bool init;
  kcg_int previous_mode;
  outC_TON_ValidatedFunctions timers[4];
  outC_msg_put_IntInt_QTX_Lib mode_events[3];
  outC_MsgPutRepeat_IntInt_ValidatedFunctions selector_msg;
} outC_ModeSelection_pkWorkingBasket;
void ModeSelection_init_pkWorkingBasket(outC_ModeSelection_pkWorkingBasket *outC);
void ModeSelection_reset_pkWorkingBasket(outC_ModeSelection_pkWorkingBasket *outC);
/* The two positions are adjacent arguments of the same type, a before b, while WB_Inputs declares
   b before a. A swap compiles without any warning. */
void ModeSelection_pkWorkingBasket(kcg_bool position_a, kcg_bool position_b, kcg_bool enabled, kcg_int mode,
                                   outC_ModeSelection_pkWorkingBasket *outC);

typedef struct {
  kcg_bool lift_up;
  kcg_bool lift_down;
  kcg_bool bucket_up;
  kcg_bool bucket_down;
  kcg_bool init;
  kcg_real previous_lift;
  kcg_real previous_bucket;
  kcg_bool bucket_or_block;
} outC_Execute1Direction_pkWorkingBasket;
/* The record is a plain struct without a constructor, so it has to be prepared before the first
   cycle. Otherwise the stored requests and the init flag are indeterminate. */
void Execute1Direction_init_pkWorkingBasket(outC_Execute1Direction_pkWorkingBasket *outC);
void Execute1Direction_reset_pkWorkingBasket(outC_Execute1Direction_pkWorkingBasket *outC);
/* A request that is not a number is no request. */
void Execute1Direction_pkWorkingBasket(kcg_real lift_request, kcg_real bucket_request, kcg_bool block,
                                       outC_Execute1Direction_pkWorkingBasket *outC);

/* The strokes are judged against references kept here from cycle to cycle, so the same record must
   be passed every time. A fresh record would lose both the references and the running drift
   timers. */
typedef struct {
  kcg_bool fault;
  kcg_real tilt_deviation;
  kcg_real lift_deviation;
  kcg_bool init;
  kcg_real tilt_reference;
  kcg_real lift_reference;
  outC_TON_ValidatedFunctions sensors_good;
  outC_TON_ValidatedFunctions sensors_bad;
  outC_TON_ValidatedFunctions lift_drift;
  outC_TON_ValidatedFunctions tilt_drift;
  outC_MsgPutRepeat_IntInt_ValidatedFunctions message;
} outC_SafetyCheckMainValve_pkWorkingBasket;
void SafetyCheckMainValve_init_pkWorkingBasket(outC_SafetyCheckMainValve_pkWorkingBasket *outC);
void SafetyCheckMainValve_reset_pkWorkingBasket(outC_SafetyCheckMainValve_pkWorkingBasket *outC);
/* In modes 1 and 2 a sensor status other than 0 for more than 1000 ms or a stroke that is not a
 * number is a fault too (message value 1 = 0). */
void SafetyCheckMainValve_pkWorkingBasket(kcg_real lift_stroke, kcg_real tilt_stroke, kcg_real f_percent,
                                          kcg_bool up_release, kcg_bool down_release, kcg_int mode,
                                          kcg_int angle_status, kcg_bool lift_up, kcg_bool lift_down,
                                          kcg_bool bucket_up, kcg_bool bucket_down,
                                          outC_SafetyCheckMainValve_pkWorkingBasket *outC);

typedef struct {
  /* outputs */
  kcg_int mode_out;
  /* These four currents must stay finite whatever the inputs carry. The fuzz run feeds arbitrary
     bit patterns as currents, requests and strokes and fails on an infinity or a value that is not
     a number. */
  kcg_real lift_up_curr;
  kcg_real lift_down_curr;
  kcg_real bucket_up_curr;
  kcg_real bucket_down_curr;
  kcg_bool enable_out;
  kcg_bool up_release;
  kcg_bool down_release;
  kcg_bool mode_0_active;
  /* While this is true in mode 1 or 2, up_release and down_release must both be false. The fuzz
     run checks this after each cycle, even with override_releases set. */
  kcg_bool stopped;
  kcg_int mode_out_copy;
  kcg_bool selector_attention;
  kcg_bool mode_1_active;
  kcg_bool mode_2_active;
  /* memories */
  kcg_bool entry[3];
  kcg_bool restart;
  kcg_bool init;
  kcg_bool main_valve_fault;
  kcg_bool stop_latch;
  kcg_int mode_state;
  kcg_bool no_negative_grant;
  kcg_bool no_positive_grant;
  kcg_bool lift_not_up;
  kcg_bool lift_not_down;
  kcg_bool up_idle;
  kcg_bool down_idle;
  kcg_int basket_state;
  outC_OffDelay hold_bucket_down;
  outC_OffDelay hold_bucket_up;
  outC_OffDelay hold_lift_down;
  outC_OffDelay hold_lift_up;
  outC_SafetyCheckMainValve_pkWorkingBasket main_valve;
  outC_TON_ValidatedFunctions down_idle_1000;
  outC_TON_ValidatedFunctions down_idle_500;
  outC_TON_ValidatedFunctions lift_not_down_500;
  outC_TON_ValidatedFunctions no_negative_grant_500;
  outC_OffDelay enable_hold;
  outC_TON_ValidatedFunctions up_idle_1000;
  outC_TON_ValidatedFunctions up_idle_500;
  outC_TON_ValidatedFunctions lift_not_up_500;
  outC_TON_ValidatedFunctions no_positive_grant_500;
  outC_Execute1Direction_pkWorkingBasket one_direction;
  outC_RisingEdge_digital toggle_edge_1;
  outC_RisingEdge_digital toggle_edge_2;
  outC_FallingEdge_digital block_edge;
  outC_ModeSelection_pkWorkingBasket selection;
  kcg_bool check_enabled;
} outC_opSafety_WE_WorkingBasket;

/* The inputs in the order the root passes them (11 and 12 are not used). */
typedef struct {
  /* Values outside 0 to 2 can arrive and must be tolerated: the fuzz run passes 3 and at times a
     whole arbitrary integer. */
  kcg_int mode;                   /* 1 */
  kcg_real lift_up, lift_down;    /* 2, 3 */
  kcg_real bucket_up, bucket_down;/* 4, 5 */
  kcg_bool enable;                /* 6 */
  kcg_bool override_releases;     /* 7 */
  kcg_bool stop;                  /* 8 */
  kcg_real lift_request;          /* 9 */
  kcg_real bucket_request;        /* 10 */
  kcg_int unused_11, unused_12;
  /* The numbers in the names are the positions in the root's order. Clear the struct first, as the
     fuzz run does with in{}, so that inputs left unset read as false. */
  kcg_bool up_13, up_14, down_15, up_16, down_17, up_18, both_19;
  kcg_bool position_b;            /* 20 */
  kcg_bool position_a;            /* 21 */
  kcg_bool selector_enabled;      /* 22 */
  kcg_bool toggle;                /* 23 */
  /* Pass a failed reading on as not a number instead of a plausible constant, because a constant
     stroke shows no drift and would hide a leaking valve. */
  kcg_real lift_stroke;           /* 24 */
  kcg_real tilt_stroke;           /* 25 */
  kcg_real f_percent;             /* 26 */
  kcg_int angle_status;           /* 27 */
  kcg_bool block;                 /* 28 */
} WB_Inputs;

void opSafety_WE_WorkingBasket_init(outC_opSafety_WE_WorkingBasket *outC);
void opSafety_WE_WorkingBasket_reset(outC_opSafety_WE_WorkingBasket *outC);
/* The inputs are only read and can be rebuilt for each call, but outC carries latches, timers and
   nested records, so the caller keeps one record for the whole run. */
void opSafety_WE_WorkingBasket(const WB_Inputs *in, outC_opSafety_WE_WorkingBasket *outC);

CTL_EXTERN_C_END

#endif
