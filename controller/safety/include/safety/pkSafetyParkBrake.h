/* The safety park brake: when it must close, its state, the engine, FNR, remote-control and
 * override conditions, the due dates of its holding check and the check itself. Speeds are km/h
 * (their magnitude counts: a machine rolling backward moves as much as one rolling forward),
 * engine speeds rpm, times ms. */
#ifndef CTL_SAFETY_PKSAFETYPARKBRAKE_H
#define CTL_SAFETY_PKSAFETYPARKBRAKE_H

#include "operators/output_diagnostics.h"
#include "operators/signal_buffers.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum {
  SPB_CHECK_FAILED_MSG = 0xA154,
  SPB_SWITCH_MISSING_MSG = 0xA156,
  SPB_OVERRIDE_BLOCKED_MSG = 0xA157,
  SPB_OVERRIDE_MSG = 0xA158
};

/* ---- due date of one direction's check ---- */

typedef struct {
  kcg_bool due;
  kcg_int stamp;
  outC_RisingEdge_digital activate_edge;
  outC_RisingEdge_digital stamp_edge;
  outC_TON_ValidatedFunctions stamp_timer;
} outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv;
void opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv(outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC);
void opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv(outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC);
/* Stamps and time in the unit of which CDSPBCheckInterval x 60 is one interval; the difference is
 * taken in 64 bits and a stored stamp outside 0 ... now is renewed. */
void opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(kcg_bool passed, kcg_int stored_stamp, kcg_int now,
                                                    kcg_bool stamp_request,
                                                    outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- plain conditions ---- */

/* 100 if d (fault); else 20 if a or (e and c and not b); else 10 if b; else 0. */
kcg_int opSPBState_pkSafetyParkBrake_pkSPB_priv(kcg_bool a, kcg_bool b, kcg_bool c, kcg_bool d, kcg_bool e);
/* Close without a message: c or (b and not a). */
kcg_bool opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(kcg_bool a, kcg_bool b, kcg_bool c);
/* Engine stalled at standstill. */
kcg_bool opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(kcg_real travel_speed, kcg_real engine_speed,
                                                      kcg_bool inhibit);

/* ---- FNR latch ---- */

typedef struct {
  kcg_bool latch;
  kcg_bool init;
} outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv;
void opSPBCloseFNRLocked_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBCloseFNRLocked_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(kcg_bool set, kcg_bool condition, kcg_bool clear,
                                                      kcg_bool condition_inhibit,
                                                      outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- lock conditions ---- */

typedef struct {
  kcg_bool out;
  outC_TON_ValidatedFunctions engine_timer;
  outC_TOFF_ValidatedFunctions code_b_timer;
  outC_TON_ValidatedFunctions code_a_timer;
} outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv;
void opSPBLockCond_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBLockCond_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC);
/* A speed that is not a number counts as a failed source, like a non-zero code B. */
void opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(kcg_real travel_speed, kcg_bool engine_running,
                                                kcg_real engine_speed, kcg_int code_a, kcg_int code_b, kcg_int mode,
                                                kcg_bool close_request, kcg_bool standstill_request, kcg_bool request,
                                                kcg_bool inhibit,
                                                outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- engine stop after a start ---- */

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_bool latch;
  outC_FallingEdge_digital falling;
  outC_RisingEdge_digital rising;
} outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv;
void opSPBEngStartStop_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBEngStartStop_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(kcg_bool engine_running, kcg_bool start_inhibit,
                                                    outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- remote control ---- */

typedef struct {
  kcg_bool open;
  kcg_bool close;
  kcg_bool remote_ended;
  kcg_bool init;
  kcg_bool latch;
  outC_FallingEdge_digital remote_edge;
  outC_RisingEdge_digital request_edge;
  outC_TON_ValidatedFunctions remote_timer;
} outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv;
void opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_bool remote_active, kcg_bool release_request,
                                                   kcg_bool release_cancel,
                                                   outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- FNR lever leaves neutral ---- */

typedef outC_RisingEdge_digital outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv;
void opCheckFNRSwitched_init_pkSafetyParkBrake_pkSPB_priv(outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC);
void opCheckFNRSwitched_reset_pkSafetyParkBrake_pkSPB_priv(outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC);
void opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(kcg_int direction,
                                                     outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- lock-selection symbol ---- */

typedef struct {
  kcg_bool out;
  outC_TOFF_ValidatedFunctions hold;
  outC_RisingEdge_digital edge;
} outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv;
void opSPBLockSelSymbBlink_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBLockSelSymbBlink_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(kcg_bool selection, kcg_bool trigger,
                                                        outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC);

/* ---- override ---- */

typedef struct {
  kcg_bool override;
  kcg_bool any_message;
  outC_MsgPutRepeat_ValidatedFunctions switch_missing_msg;
  outC_TON_ValidatedFunctions switch_missing_timer;
  outC_MsgPutRepeat_ValidatedFunctions blocked_msg;
  outC_TON_ValidatedFunctions blocked_timer;
  outC_MsgPutRepeat_ValidatedFunctions override_msg;
  outC_TON_ValidatedFunctions override_timer;
} outC_opSPBOverride_pkSPBOverride;
void opSPBOverride_init_pkSPBOverride(outC_opSPBOverride_pkSPBOverride *outC);
void opSPBOverride_reset_pkSPBOverride(outC_opSPBOverride_pkSPBOverride *outC);
void opSPBOverride_pkSPBOverride(kcg_bool switch_present, kcg_bool request, kcg_bool blocked, kcg_bool condition,
                                 kcg_real travel_speed, kcg_int mode, outC_opSPBOverride_pkSPBOverride *outC);

/* ---- the holding check ---- */

typedef struct {
  kcg_bool CheckActive;
  kcg_bool CheckHoldBrake;
  kcg_bool CheckEndPulse;
  kcg_int StampFwd;
  kcg_int StampBwd;
  kcg_int CountFwd;
  kcg_int CountBwd;
  kcg_bool PassPulse;
  kcg_bool FailBrakeClosed;
  kcg_bool armed;
  kcg_bool active_copy;
  kcg_bool failure_latch;
  kcg_bool forward_passed;
  kcg_bool backward_passed;
  kcg_bool init;
  kcg_bool check_ended;
  kcg_bool backward_pass;
  kcg_bool forward_pass;
  kcg_bool in_progress;
  outC_RisingEdge_digital pass_edge;
  outC_TOFF_ValidatedFunctions end_pulse;
  outC_MsgPutRepeat_ValidatedFunctions failed_msg;
  outC_FallingEdge_digital active_edge;
  outC_RisingEdge_digital release_edge;
  outC_TON_ValidatedFunctions pressure_timer;
  outC_TON_ValidatedFunctions movement_timer;
  outC_DriveDistance_ValidatedFunctions distance;
  outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv backward_due;
  outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv forward_due;
} outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv;
void opSPBCheck_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC);
void opSPBCheck_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC);
/* A drive pressure or travel speed that is not a number ends or prevents a check like a blocking
 * code: no pass, no new stamp, no count. Counters saturate. */
void opSPBCheck_pkSafetyParkBrake_pkSPB_priv(kcg_real pressure, kcg_int block_code, kcg_real unused_3, kcg_bool arm,
                                             kcg_real travel_speed, kcg_bool brake_closed, kcg_int stored_stamp_fwd,
                                             kcg_int stored_stamp_bwd, kcg_int now, kcg_real unused_10,
                                             kcg_bool release, kcg_int direction, kcg_int stored_count_fwd,
                                             kcg_int stored_count_bwd, kcg_bool lms_command_valid,
                                             kcg_int lms_command, kcg_bool per_direction,
                                             outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC);

CTL_EXTERN_C_END

#endif
