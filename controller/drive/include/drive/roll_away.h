/* Roll-away avoidance at standstill: reports a machine that should stand still (slow, accelerator
 * released, inch pedal pressed or neutral) but rolls farther than a set distance, and the high
 * pressure the drive must build to hold it again; asks for the park brake in neutral with the inch
 * pedal pressed. Also the stopping time after a person-in-vicinity warning. */
#ifndef CTL_DRIVE_ROLL_AWAY_H
#define CTL_DRIVE_ROLL_AWAY_H

#include "drive/drive_types.h"
#include "operators/signal_buffers.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* High pressure (bar) the hydraulic motor needs for a torque (Nm) at its current (mA). */
kcg_real opEPMotTorqToPress_privDrive(kcg_real torque, kcg_real motor_current);

typedef struct {
  kcg_bool rolling;
  kcg_bool park_request;
  kcg_bool park_request_edge;
  kcg_bool armed;
  kcg_real distance;       /* m since the last restart */
  kcg_real hold_pressure;  /* bar */
  kcg_bool init;
  kcg_real largest;
  kcg_real smallest;
  kcg_real captured_torque;
  kcg_bool forward_latch;
  kcg_bool backward_latch;
  outC_RisingEdge_digital rolling_rises;
  outC_RisingEdge_digital neutral_inch;
  outC_RisingEdge_digital park_rises;
  outC_OffDelay slow;
  outC_OffDelay park_hold;
  outC_TON_ValidatedFunctions forward_wait;
  outC_TON_ValidatedFunctions backward_wait;
  outC_FallingEdge_digital rolling_ends;
  outC_DriveDistance_ValidatedFunctions travelled;
} outC_opAvoidUnRollOut_privDrive;

void opAvoidUnRollOut_init_privDrive(outC_opAvoidUnRollOut_privDrive *outC);
void opAvoidUnRollOut_reset_privDrive(outC_opAvoidUnRollOut_privDrive *outC);
void opAvoidUnRollOut_privDrive(kcg_tag_tDirection direction, kcg_real accelerator, kcg_real machine_speed,
                                kcg_real inch_pedal, kcg_real signed_speed, kcg_bool release_flag,
                                kcg_bool park_blocker, kcg_bool enable, kcg_real high_pressure, kcg_int release_code,
                                kcg_real unused_engine_speed, kcg_real torque, kcg_real motor_current,
                                outC_opAvoidUnRollOut_privDrive *outC);

typedef struct {
  kcg_bool pass_through;
  kcg_int stopping_time; /* ms */
  kcg_int captured;
  kcg_bool init;
  kcg_int warning_stamp;    /* process ms */
  kcg_int standstill_stamp; /* process ms */
  outC_RisingEdge_digital warning_rises;
  outC_RisingEdge_digital standstill_rises;
} outC_opDirPersonInVicinityDir_privDrive;

void opDirPersonInVicinityDir_init_privDrive(outC_opDirPersonInVicinityDir_privDrive *outC);
void opDirPersonInVicinityDir_reset_privDrive(outC_opDirPersonInVicinityDir_privDrive *outC);
void opDirPersonInVicinityDir_privDrive(kcg_bool pass_through, const kcg_tag_tRealState *speed, kcg_int value,
                                        kcg_real unused, outC_opDirPersonInVicinityDir_privDrive *outC);

CTL_EXTERN_C_END

#endif
