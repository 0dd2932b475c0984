/* Adjustment runs of the hydraulic motor: the maximum-current run raises the motor current in
 * steps until the motor speed no longer changes, the minimum-current run lowers it until the motor
 * speed reaches its threshold. The sequencer asks the root for the clutch to open (R1), the motor
 * factor at its reference (R2), the pump step (R3), the engine speed (R4) and the run's hold (R5),
 * and releases them one after another when the run ends. */
#ifndef CTL_DRIVE_EP_MOTOR_ADJUST_H
#define CTL_DRIVE_EP_MOTOR_ADJUST_H

#include "drive/drive_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* States of an adjustment run; the caller feeds the state back, 0 in its first cycle. */
typedef kcg_int kcg_tag_tAdjEPMotState;
enum {
  ADJ_EPMOT_START = 0,
  ADJ_EPMOT_ABORTED = 1,
  ADJ_EPMOT_SEARCHING = 2,
  ADJ_EPMOT_UNWINDING = 3,
  ADJ_EPMOT_WAIT_CLUTCH = 4,
  ADJ_EPMOT_FACTOR = 5,
  ADJ_EPMOT_ENGINE = 6,
  ADJ_EPMOT_WAIT_READY = 7,
  ADJ_EPMOT_PUMP_UP = 8
};

kcg_int opEPMotAdjConvToD_privDrive_pkEPMot(kcg_tag_tAdjEPMotState state);
/* 0 to 8 give their state, every other value (negatives too) the start state. */
kcg_tag_tAdjEPMotState opEPMotAdjConvToT_privDrive_pkEPMot(kcg_int value);

typedef struct {
  kcg_bool result_valid;
  kcg_real set_value; /* mA */
  kcg_real mean;      /* rpm */
  kcg_bool implausible;
  kcg_real reference; /* rpm */
  kcg_int ticks;
  kcg_bool restart;
  kcg_bool init;
  kcg_bool previous_clock;
  kcg_int previous_ticks;
  kcg_real samples[9];
  kcg_real previous_sample;
  kcg_real running_set_value;
  kcg_real running_reference;
  kcg_int inner; /* 0 idle, 1 active */
  kcg_bool entered;
  outC_TON_ValidatedFunctions entry_delay;
  outC_TON_ValidatedFunctions sample_clock;
  outC_Counter_pwlinear_int tick_counter;
} outC_opEPMotAdjCalc1_privDrive_pkEPMot;

void opEPMotAdjCalc1_init_privDrive_pkEPMot(outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC);
void opEPMotAdjCalc1_reset_privDrive_pkEPMot(outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC);
void opEPMotAdjCalc1_privDrive_pkEPMot(kcg_real motor_speed, kcg_real threshold, kcg_real upper, kcg_real lower,
                                       kcg_real step, kcg_real start_current, kcg_bool max_run,
                                       kcg_int state_number, outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC);

typedef struct {
  kcg_tag_tAdjEPMotState state;
  kcg_bool r1; /* clutch open */
  kcg_bool r2; /* motor factor at the reference */
  kcg_bool r3; /* pump step */
  kcg_bool r4; /* engine speed to its target */
  kcg_bool r5; /* hold of the run */
  kcg_bool at_start;
  kcg_real current_value; /* mA */
  kcg_bool always_true;
  kcg_bool result_valid;
  kcg_int state_number;
  kcg_real mean_speed;
  kcg_real reference_speed;
  kcg_bool aborted;
  kcg_bool init;
  kcg_bool not_r1, not_r2, not_r3, not_r4, not_r5;
  kcg_tag_tAdjEPMotState previous_state;
  outC_TON_ValidatedFunctions stall;    /* A */
  outC_TON_ValidatedFunctions pump_up;  /* C */
  outC_TON_ValidatedFunctions free_r5;  /* D */
  outC_TON_ValidatedFunctions free_r3;  /* E */
  outC_TON_ValidatedFunctions free_r4;  /* F */
  outC_TON_ValidatedFunctions free_r2;  /* G */
  outC_TON_ValidatedFunctions free_r1;  /* H */
  outC_RisingEdge_digital abort_edge;
  outC_opEPMotAdjCalc1_privDrive_pkEPMot calc;
} outC_AdjustEpMot_privDrive_pkEPMot;

void AdjustEpMot_init_privDrive_pkEPMot(outC_AdjustEpMot_privDrive_pkEPMot *outC);
void AdjustEpMot_reset_privDrive_pkEPMot(outC_AdjustEpMot_privDrive_pkEPMot *outC);
void AdjustEpMot_privDrive_pkEPMot(kcg_tag_tAdjEPMotState state, kcg_bool enabled, kcg_bool clutch_block,
                                   kcg_tag_tCoupleState couple_state, kcg_real motor_factor,
                                   kcg_real reference_factor, kcg_real engine_speed, kcg_real engine_target,
                                   kcg_real motor_speed, kcg_int pump_current, kcg_bool ready, kcg_real threshold,
                                   kcg_real upper, kcg_real lower, kcg_real step, kcg_real start_current,
                                   kcg_bool max_run, outC_AdjustEpMot_privDrive_pkEPMot *outC);

CTL_EXTERN_C_END

#endif
