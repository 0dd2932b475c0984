// Ride-control valve and the switched outputs of the working hydraulics. The lock blocks the
// switched outputs, not ride control; a monitored switch left on for 15 s is reported once.
#include "ctl/parameters.h"
#include "working_equipment/pkLFD.h"

namespace {
constexpr kcg_int kSpeedDelayMs = 50;
constexpr kcg_int kMonitoringMs = 15000;
}  // namespace

void opAH_init(outC_opAH *outC) {
  outC->g = outC->e = outC->ride_selected = outC->lift_off = outC->ride_valve = kcg_true;
  // These true values do not act as history: while init is set, the first cycle substitutes its
  // own start values for the latches and the timeout.
  outC->init = outC->msg_latch = outC->monitoring_timeout = outC->ride_latch = kcg_true;
  msg_put_IntInt_init_QTX_Lib(&outC->msg);
  FallingEdge_init_digital(&outC->msg_falling);
  TON_init_ValidatedFunctions(&outC->msg_delay);
  TON_init_ValidatedFunctions(&outC->monitoring_timer);
  ToggleAdvanced_init_ValidatedFunctions(&outC->monitored);
  RideControlAH_init_pkLFD(&outC->speed);
}

void opAH_reset(outC_opAH *outC) {
  outC->init = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->msg);
  FallingEdge_reset_digital(&outC->msg_falling);
  TON_reset_ValidatedFunctions(&outC->msg_delay);
  TON_reset_ValidatedFunctions(&outC->monitoring_timer);
  ToggleAdvanced_reset_ValidatedFunctions(&outC->monitored);
  RideControlAH_reset_pkLFD(&outC->speed);
}

// Evaluates the speed condition first, then the ride-control valve, the lockable outputs and the
// monitored switch with its message. The toggle needs the timeout and g of the cycle before,
// because both are calculated after it.
void opAH(const inC_opAH *in, outC_opAH *outC) {
  const kcg_bool first = outC->init;
  RideControlAH_pkLFD(in->ride_mode && in->ride_active, in->travel_speed, CRWERideCtrlSpdBackwOff,
                      CRWERideCtrlSpdBackwOn, CRWERideCtrlSpdForwOff, CRWERideCtrlSpdForwOn, kSpeedDelayMs,
                      &outC->speed);
  // Manual mode: on the first time the speed condition is met after selection, then held.
  outC->ride_latch = first ? kcg_false : ((outC->ride_latch && in->ride_active) || outC->speed.condition);
  // With ride_mode set the valve follows the live speed condition; otherwise it follows the latch.
  // While ride control is not selected the latch merely tracks the speed condition, so selecting
  // it at speed switches the valve on at once, and selecting it at standstill waits for the speed.
  outC->ride_valve = outC->speed.valve || (!in->ride_mode && in->ride_active && outC->ride_latch);

  outC->lift_off = !in->locked && in->lift_off_release && in->lift_off_state;
  outC->e = !in->locked && in->e_release && in->e_state;
  outC->ride_selected = in->ride_active || in->ride_elsewhere;

  const kcg_bool previous_timeout = first ? kcg_false : outC->monitoring_timeout;
  // The first cycle assumes g was on, since a false value here would hold the monitored toggle
  // off.
  const kcg_bool previous_g = first ? kcg_true : outC->g;
  // A timeout in one cycle resets the toggle in the next, which stops the timer and ends the
  // timeout. The lock, a missing release or g having been off also keep the toggle off.
  ToggleAdvanced_ValidatedFunctions(in->monitored_key, kcg_false, kcg_false, previous_timeout,
                                    in->locked || !in->g_release || !previous_g, &outC->monitored);
  TON_ValidatedFunctions(outC->monitored.out, kMonitoringMs, &outC->monitoring_timer);
  outC->monitoring_timeout = outC->monitoring_timer.out;
  outC->g = !in->locked && in->g_release && in->g_state && !in->g_block;

  TON_ValidatedFunctions(outC->monitoring_timeout, 0, &outC->msg_delay);
  FallingEdge_digital(outC->msg_delay.out, &outC->msg_falling);
  // The latch is set when the message condition falls, not when it rises, so the first report
  // stands for as long as its timeout and later timeouts stay silent until a reset.
  outC->msg_latch = first ? kcg_false : (outC->msg_latch || outC->msg_falling.out);
  outC->init = kcg_false;
  msg_put_IntInt_QTX_Lib(outC->msg_delay.out && !outC->msg_latch, WE_MONITORED_SWITCH_MSG, group_applicat_QTX_Lib,
                         subgroup_applicat_sensor_QTX_Lib, priority_10_error_QTX_Lib, 0, 0, &outC->msg);
}
