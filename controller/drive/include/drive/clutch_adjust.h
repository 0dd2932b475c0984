/* Clutch fill-point adjustment of the 2+1 drive: a service routine that finds the clutch current
 * at which the clutch starts to carry. The caller runs, each cycle, the start condition, the
 * sequencer (its state output fed back) and the release stage, and hands the adjusted clutch
 * current to the clutch current setter as its override while the adjustment is active. */
#ifndef CTL_DRIVE_CLUTCH_ADJUST_H
#define CTL_DRIVE_CLUTCH_ADJUST_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum {
  ADJ_CLUTCH_SAMPLES = 10,
  ADJ_CLUTCH_COLD_OIL_MESSAGE = 20692 /* also raised by the fast-drain measurement */
};

/* Step numbers of the sequencer (enumeration value <-> step number). */
kcg_int opClutchAdjConvToD_privDrive_pkDrive2p1_pkClutch(kcg_tag_tAdjClutchState state);
kcg_tag_tAdjClutchState opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(kcg_int step);

typedef struct {
  kcg_bool found;
  kcg_bool failed;
  kcg_real current; /* mA */
  kcg_bool init;
  kcg_bool ten_samples;
  kcg_real baseline; /* bar */
  kcg_real samples[ADJ_CLUTCH_SAMPLES]; /* newest first */
  kcg_int increment;
  outC_RisingEdge_digital ten_samples_edge;
  outC_RisingEdge_digital pulse_edge;
  outC_RisingEdge_digital rise_edge;
  outC_ImpulsPeriodic sampling;
  outC_Counter_pwlinear_int sample_count;
} outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch;

void opClutchAdjCalc_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC);
void opClutchAdjCalc_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC);
void opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch(kcg_int step, kcg_real high_pressure,
                                                   outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC);

typedef struct {
  kcg_tag_tAdjClutchState state;
  kcg_tag_tDemandInfluence pump;   /* mA */
  kcg_tag_tDemandInfluence motor;  /* hydraulic-motor current, mA */
  kcg_tag_tDemandInfluence engine; /* rpm */
  kcg_real clutch_current;         /* mA */
  kcg_bool found;
  kcg_bool failed;
  kcg_bool active;
  kcg_bool preparing_or_adjusting;
  kcg_int step;
  kcg_int next_step;
  kcg_real last_core_current;
  kcg_bool init;
  kcg_int delay_index;
  kcg_bool delay_line[2];
  kcg_bool previous_engine_off_target;
  kcg_bool previous_motor_zero;
  kcg_bool previous_pump_zero;
  kcg_bool previous_switching_off;
  kcg_bool previous_next_ending;
  outC_Ramp1Time motor_ramp;
  outC_TON_ValidatedFunctions release_wait;
  outC_TON_ValidatedFunctions pre_state_3_wait;
  outC_TON_ValidatedFunctions pre_state_2_wait;
  outC_TON_ValidatedFunctions pre_state_1_wait;
  outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch core;
  outC_RisingEdge_digital start_edge;
} outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch;

void opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(
    kcg_tag_tAdjClutchState state, kcg_real high_pressure, kcg_bool start, kcg_bool abort,
    kcg_real pump_current, kcg_real motor_current, kcg_real clutch_current, kcg_bool switching,
    kcg_real engine_speed, kcg_bool unused_1, kcg_bool unused_2, kcg_bool unused_3,
    outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);

typedef struct {
  kcg_bool permitted;
  kcg_bool violation_requested;
  kcg_bool abort;
  kcg_bool standstill;
  kcg_bool enable_missing;
  kcg_bool engine_not_running;
  kcg_bool moving;
  kcg_bool blocking;
  kcg_bool released;
  kcg_bool init;
  outC_msg_put_QTX_Lib cold_oil_message;
  outC_RisingEdge_digital request_edge;
  outC_TON_ValidatedFunctions release_timer;
} outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch;

void opAdjustClutchStartCondition_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(
    kcg_bool request, kcg_bool drive_fault, kcg_bool enable, kcg_bool engine_running, kcg_real oil_temperature,
    kcg_real machine_speed, kcg_bool blocking, kcg_real minimum_temperature,
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC);

/* Copies the influences; a release clears both flags and every active flag. */
void opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(kcg_bool flag_1, const kcg_tag_tDemandInfluence *pump,
                                                       const kcg_tag_tDemandInfluence *motor,
                                                       const kcg_tag_tDemandInfluence *engine, kcg_bool release,
                                                       kcg_bool flag_2, kcg_bool *flag_1_out,
                                                       kcg_tag_tDemandInfluence *pump_out,
                                                       kcg_tag_tDemandInfluence *motor_out,
                                                       kcg_tag_tDemandInfluence *engine_out, kcg_bool *flag_2_out);

CTL_EXTERN_C_END

#endif
