/* Drive range selection (1, 2, 3 with a button, 3 on request, applied once the drive allows it),
 * the gear shown on the display for the 2+1 drive, and the beacon's seat-belt switch. */
#ifndef CTL_DRIVE_DRIVE_RANGE_H
#define CTL_DRIVE_DRIVE_RANGE_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

/* Three operators that share no state run side by side, each working on a context that its caller
   owns and passes in by pointer. Timers, edge detectors and hysteresis inside the contexts compare
   the present cycle with earlier ones, so the same context must come back each cycle, after its
   init function has run. Range selection has two layers: the outer operator's context contains the
   one of the button and override selection. */
CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_int range;
  kcg_bool init;
  kcg_int captured;
  kcg_int before_change;
  outC_RisingEdge_digital override_starts;
  outC_RisingEdge_digital change;
  /* A falling-edge detector reports a single cycle, so a button held for many cycles still counts
     once. */
  outC_FallingEdge_digital button_released;
  outC_FallingEdge_digital override_ends;
} outC_opSelect_privDrive_pkCast;

void opSelect_init_privDrive_pkCast(outC_opSelect_privDrive_pkCast *outC);
void opSelect_reset_privDrive_pkCast(outC_opSelect_privDrive_pkCast *outC);
void opSelect_privDrive_pkCast(kcg_bool button, kcg_int current_range, kcg_bool override_request,
                               outC_opSelect_privDrive_pkCast *outC);

/* The selected and the applied range are kept apart because a change may have to wait: with range
   1 in force and 3 chosen, selected can read 3 while applied still reads 1. */
typedef struct {
  kcg_int selected;
  kcg_int applied;
  kcg_int selected_copy;
  kcg_bool state_code_2;
  kcg_int state_code;
  kcg_bool init;
  kcg_bool pending;
  kcg_int previous_applied;
  outC_TON_ValidatedFunctions accept_wait;
  outC_EitherEdge_digital override_edge;
  outC_RisingEdge_digital back_at_applied;
  outC_RisingEdge_digital differs;
  /* Held by value, so it lives exactly as long as the outer context. Running opSelect on it a
     second time within a cycle would feed its edge detectors twice and could swallow a button
     release. */
  outC_opSelect_privDrive_pkCast select;
} outC_opSelectDriveRange_privDrive_pkCast;

void opSelectDriveRange_init_privDrive_pkCast(outC_opSelectDriveRange_privDrive_pkCast *outC);
void opSelectDriveRange_reset_privDrive_pkCast(outC_opSelectDriveRange_privDrive_pkCast *outC);
void opSelectDriveRange_privDrive_pkCast(kcg_int current_range, kcg_bool button, kcg_int state_code,
                                         kcg_bool override_request, outC_opSelectDriveRange_privDrive_pkCast *outC);

typedef struct {
  kcg_int gear;
  kcg_bool init;
  kcg_bool gear_1;
  outC_RisingEdge_digital on;
  outC_RisingEdge_digital off;
} outC_opDriveDispGear_privDrive_privQTXDisplay;

void opDriveDispGear_init_privDrive_privQTXDisplay(outC_opDriveDispGear_privDrive_privQTXDisplay *outC);
void opDriveDispGear_reset_privDrive_privQTXDisplay(outC_opDriveDispGear_privDrive_privQTXDisplay *outC);
void opDriveDispGear_privDrive_privQTXDisplay(kcg_int transmission_gear, kcg_real motor_value,
                                              outC_opDriveDispGear_privDrive_privQTXDisplay *outC);

typedef struct {
  kcg_bool switch_confirmed;
  kcg_bool moving_with_open_switch;
  /* An on-delay passes its input only after it has stayed true for the whole time; a shorter
     closure starts the wait again. */
  outC_TON_ValidatedFunctions confirm;
  /* Separate on and off thresholds keep the result steady when the speed hovers around one value. */
  outC_RisingHysteresis_pwlinear_real moving;
} outC_opRotateLight_pkSeatBeltSwPriv;

void opRotateLight_init_pkSeatBeltSwPriv(outC_opRotateLight_pkSeatBeltSwPriv *outC);
void opRotateLight_reset_pkSeatBeltSwPriv(outC_opRotateLight_pkSeatBeltSwPriv *outC);
void opRotateLight_pkSeatBeltSwPriv(kcg_bool switch_closed, kcg_real machine_speed,
                                    outC_opRotateLight_pkSeatBeltSwPriv *outC);

CTL_EXTERN_C_END

#endif
