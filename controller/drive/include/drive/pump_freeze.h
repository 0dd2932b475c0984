/* Pump current around the gear shifts of a shift-on-the-fly transmission: before a 1->2 (mode 1)
 * or 2->1 (mode 4) shift the current ramps to the shift current, afterwards back to the demand at a
 * rate scaled by the jump; a 2->1 shift into standstill pushes the current to the standstill
 * current and asks for the park brake when the machine is about to stop. */
#ifndef CTL_DRIVE_PUMP_FREEZE_H
#define CTL_DRIVE_PUMP_FREEZE_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real pump_current; /* mA */
  kcg_real shift_offset;
  kcg_bool target_reached;
  kcg_bool wait_flag;
  kcg_real predicted_speed; /* km/h */
  kcg_bool park_brake_request;
  kcg_real ramp_target;
  kcg_bool shift_active;
  kcg_real ramp_range;
  kcg_bool target_reached_copy;
  kcg_bool init;
  kcg_bool calibration_block;
  kcg_real previous_jump;
  kcg_real largest_jump;
  kcg_int captured_down_time;
  kcg_int shift_timer; /* ms */
  kcg_bool calibration_latch;
  kcg_bool latch_21;
  kcg_bool latch_12;
  kcg_bool push_latch;
  kcg_real captured_shift_current;
  kcg_real captured_pump_current;
  kcg_bool previous_park_brake_request;
  kcg_real previous_output;
  outC_Ramp1Time ramp;
  outC_RisingEdge_digital shift_starts;
  outC_RisingEdge_digital push_starts;       /* E */
  outC_RisingEdge_digital calibration_only;  /* F */
  outC_RisingEdge_digital calibration_starts;/* G */
  outC_RisingEdge_digital down_time_capture;
  outC_RisingEdge_digital shift_over;
  outC_RisingEdge_digital spare_edge;
  outC_FallingEdge_digital shift_ends;
  outC_TON_ValidatedFunctions deceleration_check;
  outC_OffDelay window_21;
  outC_OffDelay window_12;
  outC_OffDelay push_delay;
} outC_opPumpCurFreeze_privDrive_pkPump;

void opPumpCurFreeze_init_privDrive_pkPump(outC_opPumpCurFreeze_privDrive_pkPump *outC);
void opPumpCurFreeze_reset_privDrive_pkPump(outC_opPumpCurFreeze_privDrive_pkPump *outC);
void opPumpCurFreeze_privDrive_pkPump(kcg_tag_tGearshiftMode mode, kcg_real demand, kcg_real machine_speed,
                                      kcg_real shift_current, kcg_real high_pressure, kcg_real acceleration,
                                      kcg_real filtered_acceleration, kcg_bool push, kcg_bool calibration_block,
                                      kcg_bool rolling_against, kcg_bool standstill,
                                      outC_opPumpCurFreeze_privDrive_pkPump *outC);

CTL_EXTERN_C_END

#endif
