/* Shift-on-the-fly gear decision: the gear choice (automatic shifting or first gear held, with a
 * cold-start lock), the gear determination (up- and down-shift against speed curves over the
 * pedal) and the gear error (position switches that do not confirm the gear). The root calls them
 * in this order and feeds the gearshift mode back; it keeps the gear choice's date stamp in
 * retained memory. */
#ifndef CTL_DRIVE_GEAR_DECISION_H
#define CTL_DRIVE_GEAR_DECISION_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum { GEAR_ERROR_MESSAGE = 20699 };

/* Three-point curve: x clamped to [x1, x3], linear on its segment. */
kcg_real opGSCurve3_privDrive_pkDriveShiftOnFly(kcg_real x, kcg_real x1, kcg_real x2, kcg_real x3, kcg_real y1,
                                                kcg_real y2, kcg_real y3);

typedef struct {
  kcg_bool first_gear_held;
  kcg_bool automatic;
  kcg_int date_stamp; /* date-time seconds */
  kcg_bool range_is_4;
  kcg_bool first_gear_held_copy;
  kcg_bool automatic_copy;
  kcg_real distance_since_cold; /* km */
  kcg_bool init;
  kcg_bool latch;
  kcg_real distance_reference; /* km */
  outC_RisingEdge_digital first_gear_edge;
  outC_RisingEdgeWQT_ValidatedFunctions locked_second_edge;
  outC_FallingHysteresis_pwlinear_real cold;
} outC_opGSGearChoice_privDrive_pkDriveShiftOnFly;

void opGSGearChoice_init_privDrive_pkDriveShiftOnFly(outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC);
void opGSGearChoice_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC);
void opGSGearChoice_privDrive_pkDriveShiftOnFly(kcg_tag_tDirveRange range, kcg_real oil_temperature,
                                                kcg_tag_tGearshiftMode mode, kcg_real distance_km,
                                                kcg_int date_stamp, kcg_bool first_gear_request,
                                                outC_opGSGearChoice_privDrive_pkDriveShiftOnFly *outC);

typedef struct {
  kcg_int requested_mode; /* 0, 3 or 9 */
  kcg_bool acceleration_ok;
  kcg_bool down_enable;
  kcg_bool factor_21;
  kcg_bool speed_21;
  kcg_int requested_mode_copy;
  kcg_bool shift_up_latch;
  kcg_bool shift_down;
  kcg_bool no_request;
  kcg_bool first_gear_held;
  kcg_bool factor_12;
  kcg_bool speed_12;
  kcg_bool mode_is_3;
  kcg_bool init;
  kcg_bool second_gear_lock;
  outC_FallingEdge_digital block_edge;
  outC_TON_ValidatedFunctions low_acceleration_wait;
  outC_OffDelay not_negative;
  outC_TON_ValidatedFunctions shift_down_delay;
  outC_Ramp1Time up_threshold;
  outC_TON_ValidatedFunctions down_enable_wait;
  outC_Ramp1Time down_threshold;
  outC_TON_ValidatedFunctions deceleration;
} outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly;

void opGSGearDetermine_init_privDrive_pkDriveShiftOnFly(outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC);
void opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC);
/* Inputs by position as the root passes them; 5 and 16 are not used. */
void opGSGearDetermine_privDrive_pkDriveShiftOnFly(
    kcg_bool engine_running, kcg_bool first_gear_held, kcg_bool automatic, kcg_tag_tGearshiftMode mode,
    kcg_real unused_5, kcg_real acceleration, kcg_bool direction_flag, kcg_bool forced_down, kcg_real pedal,
    kcg_real speed, kcg_bool up_block, kcg_real motor_factor, kcg_real motor_speed,
    kcg_tag_tGearshiftMode first_cycle_mode, kcg_bool push_condition, kcg_real unused_16, kcg_bool in_17,
    kcg_bool in_18, kcg_bool in_19, kcg_bool in_20, kcg_bool in_21, kcg_bool range_is_4, kcg_real high_pressure,
    outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly *outC);

typedef struct {
  kcg_bool error;
  kcg_bool init;
  outC_msg_put_IntInt_QTX_Lib message;
  outC_TON_ValidatedFunctions delay;
} outC_opGSGearError_privDrive_pkDriveShiftOnFly;

void opGSGearError_init_privDrive_pkDriveShiftOnFly(outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC);
void opGSGearError_reset_privDrive_pkDriveShiftOnFly(outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC);
void opGSGearError_privDrive_pkDriveShiftOnFly(kcg_bool inhibit, kcg_bool engine_running,
                                               kcg_tag_tGearshiftMode mode, kcg_bool switch_a, kcg_bool switch_b,
                                               kcg_real oil_temperature,
                                               outC_opGSGearError_privDrive_pkDriveShiftOnFly *outC);

CTL_EXTERN_C_END

#endif
