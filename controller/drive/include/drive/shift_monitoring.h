/* Operators around a gearshift of the shift-on-the-fly drive: gear-rattle detection, the gear
 * uncouple check with its short-interruption counters, the bypass-valve pulse train and its
 * supervision, the sampling trigger of the shift statistics and the no-load output speed. The
 * root keeps the counters these operators return in retained memory and feeds them back. */
#ifndef CTL_DRIVE_SHIFT_MONITORING_H
#define CTL_DRIVE_SHIFT_MONITORING_H

#include "drive/drive_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

/* Watches a gearshift from several sides, with one record per operator that holds its outputs
   together with its timers, edge detectors and latches. Rattle detection and the uncouple check
   take the gearshift mode, the bypass operators a shift or bypass flag, and the sampling trigger
   an event. Edges and delays span successive calls, so a record has to persist and must not be
   shared between two signals. The no-load speed is the exception: it has no record and returns its
   result directly. */
CTL_EXTERN_C_BEGIN

enum { UNCOUPLE_FIRST_GEAR_MESSAGE = 20701, UNCOUPLE_SECOND_GEAR_MESSAGE = 20690 };

typedef struct {
  /* The counts are inputs as well as outputs. The caller has to store them after a call and pass
     them into the next one, since a stale input would not contain the latest increment. */
  kcg_int up_count;
  kcg_int down_count;
  kcg_bool up_over_3;
  kcg_bool down_over_3;
  kcg_bool in_up_band;
  kcg_bool init;
  kcg_bool up_detected;
  kcg_bool down_detected;
  kcg_bool up_passed;
  kcg_bool down_passed;
  /* Up and down shifts have separate edge detectors, cycle counters and latches, so that one
     direction's history does not disturb the other's. */
  outC_RisingEdge_digital up_edge;
  outC_RisingEdge_digital down_edge;
  outC_Counter_pwlinear_int up_cycles;
  outC_Counter_pwlinear_int down_cycles;
} outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly;

void opGSRattleDetect_init_privDrive_pkDriveShiftOnFly(outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC);
void opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly(outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC);
void opGSRattleDetect_privDrive_pkDriveShiftOnFly(kcg_real position, kcg_tag_tGearshiftMode mode, kcg_int up_count,
                                                  kcg_int down_count, kcg_bool up_end, kcg_bool down_end,
                                                  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly *outC);

typedef struct {
  /* The suffixes 0 and 3 run through the whole record: each fault has its own latch, mode timer,
     check timer and message record under the same number. */
  kcg_bool fault_0;
  kcg_bool fault_3;
  kcg_int counter_a;
  kcg_int counter_b;
  kcg_bool init;
  kcg_bool latch_0;
  kcg_bool latch_3;
  outC_TON_ValidatedFunctions uncoupled;
  /* An on-delay timer starts again when its input drops, so a condition has to hold without a
     break for the full delay before the output comes on. */
  outC_TON_ValidatedFunctions in_mode_0;
  outC_TON_ValidatedFunctions in_mode_3;
  outC_TON_ValidatedFunctions check_0;
  outC_TON_ValidatedFunctions check_3;
  outC_msg_put_QTX_Lib message_0;
  outC_msg_put_QTX_Lib message_3;
  outC_RisingEdge_digital a_rises;
  outC_RisingEdge_digital b_rises;
  outC_FallingEdge_digital a_falls;
  outC_FallingEdge_digital b_falls;
  outC_FallingEdge_digital acknowledged;
  outC_OffDelay a_recent;
  outC_OffDelay b_recent;
} outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly;

void opCheckClutchSOF_init_privDrive_pkDriveShiftOnFly(outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC);
void opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly(outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC);
/* down_active stands before up_active here, while opGSRattleDetect takes its up arguments first.
   Both are kcg_bool, so the compiler does not notice a swap. */
void opCheckClutchSOF_privDrive_pkDriveShiftOnFly(kcg_tag_tGearshiftMode mode, kcg_bool down_active,
                                                  kcg_bool up_active, kcg_bool switch_a, kcg_bool switch_b,
                                                  kcg_real speed_1, kcg_real speed_2, kcg_real pressure,
                                                  kcg_int counter_a, kcg_int counter_b, kcg_bool acknowledge,
                                                  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly *outC);

/* The blinker is the library's square wave: off first, each phase a little longer than T. */
typedef outC_sysTimerVar outC_opBlink_privDrive;

void opBlink_init_privDrive(outC_opBlink_privDrive *outC);
void opBlink_reset_privDrive(outC_opBlink_privDrive *outC);
/* half_period is the length of one phase, not of the full wave: 500 gives an off phase and an on
   phase of a little over 500 each, so a full period of slightly more than 1000. */
void opBlink_privDrive(kcg_bool enable, kcg_int half_period, outC_opBlink_privDrive *outC);

typedef struct {
  kcg_bool valve;
  /* The blinker lives inside this record and the root's list has no entry of its own for it. It is
     therefore made ready only through the init and reset of the pulse operator. */
  outC_opBlink_privDrive blink;
  outC_OffDelay pre_pulse;
  outC_OffDelay extension;
  outC_FallingEdge_digital shift_ends;
} outC_opBypassPulse_privDrive_pkDriveShiftOnFly;

void opBypassPulse_init_privDrive_pkDriveShiftOnFly(outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC);
void opBypassPulse_reset_privDrive_pkDriveShiftOnFly(outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC);
void opBypassPulse_privDrive_pkDriveShiftOnFly(kcg_bool shift_active,
                                               outC_opBypassPulse_privDrive_pkDriveShiftOnFly *outC);

/* Supervision of one shift direction. The root's list holds two of these, for shifts up and shifts
   down, so that the timers and the pressure memory of one direction do not carry over into the
   other. */
typedef struct {
  kcg_bool fault;
  kcg_bool init;
  kcg_bool pressure_seen;
  outC_TON_ValidatedFunctions low_pressure;
  outC_TON_ValidatedFunctions check;
} outC_opBypassCheck_privDrive_pkDriveShiftOnFly;

void opBypassCheck_init_privDrive_pkDriveShiftOnFly(outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC);
void opBypassCheck_reset_privDrive_pkDriveShiftOnFly(outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC);
void opBypassCheck_privDrive_pkDriveShiftOnFly(kcg_bool bypass_active, kcg_real pressure,
                                               outC_opBypassCheck_privDrive_pkDriveShiftOnFly *outC);

typedef struct {
  kcg_int count;
  kcg_bool init;
  outC_Counter_pwlinear_int counter;
  /* An event that stays true for 50 cycles has one rising edge, so it can be counted once instead
     of 50 times. */
  outC_RisingEdge_digital event_edge;
} outC_opCntwInit_privDrive;

void opCntwInit_init_privDrive(outC_opCntwInit_privDrive *outC);
void opCntwInit_reset_privDrive(outC_opCntwInit_privDrive *outC);
void opCntwInit_privDrive(kcg_bool event, kcg_int start_count, outC_opCntwInit_privDrive *outC);

typedef struct {
  kcg_int remainder;
  kcg_int count;
  kcg_bool trigger;
  kcg_bool init;
  /* The remainder stays the same until the next event changes the count, so its value alone cannot
     tell a new event from a repeated cycle; that takes the value of the cycle before. */
  kcg_int previous_remainder;
  outC_opCntwInit_privDrive events;
} outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly;

void opSoFSampleTrigger_init_privDrive_pkDriveShiftOnFly(outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC);
void opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly(outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC);
/* Shifts up and shifts down each need their own record, because the event counter is nested in it;
   a shared one would mix both directions' counts. */
void opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(kcg_bool event, kcg_int start_count,
                                                    outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly *outC);

/* Output speed of the drive without slip, from the motor and pump currents and the engine speed. */
kcg_real opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(kcg_real motor_current, kcg_real engine_speed,
                                                       kcg_bool unused, kcg_real pump_current);

CTL_EXTERN_C_END

#endif
