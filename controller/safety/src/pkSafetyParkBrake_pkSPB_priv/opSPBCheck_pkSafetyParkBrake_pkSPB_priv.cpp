// Holding check of the safety park brake: with the brake closed the driver builds up drive
// pressure in a direction; the brake passes when the pressure holds 50 ms without movement and
// fails when the machine moves. Each direction has its own due date and pass counter.
#include <climits>
#include <cmath>

#include "ctl/parameters.h"
#include "safety/pkSafetyParkBrake.h"

void opSPBCheck_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->CheckActive = kcg_true;
  outC->CheckHoldBrake = kcg_true;
  outC->CheckEndPulse = kcg_true;
  outC->StampFwd = 0;
  outC->StampBwd = 0;
  outC->CountFwd = 0;
  outC->CountBwd = 0;
  outC->PassPulse = kcg_true;
  outC->FailBrakeClosed = kcg_true;
  outC->armed = kcg_true;
  outC->active_copy = kcg_true;
  outC->failure_latch = kcg_true;
  outC->forward_passed = kcg_true;
  outC->backward_passed = kcg_true;
  outC->init = kcg_true;
  outC->check_ended = kcg_true;
  outC->backward_pass = kcg_true;
  outC->forward_pass = kcg_true;
  outC->in_progress = kcg_true;
  RisingEdge_init_digital(&outC->pass_edge);
  TOFF_init_ValidatedFunctions(&outC->end_pulse);
  MsgPutRepeat_init_ValidatedFunctions(&outC->failed_msg);
  FallingEdge_init_digital(&outC->active_edge);
  RisingEdge_init_digital(&outC->release_edge);
  TON_init_ValidatedFunctions(&outC->pressure_timer);
  TON_init_ValidatedFunctions(&outC->movement_timer);
  DriveDistance_init_ValidatedFunctions(&outC->distance);
  opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv(&outC->backward_due);
  opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv(&outC->forward_due);
}

void opSPBCheck_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->pass_edge);
  TOFF_reset_ValidatedFunctions(&outC->end_pulse);
  MsgPutRepeat_reset_ValidatedFunctions(&outC->failed_msg);
  FallingEdge_reset_digital(&outC->active_edge);
  RisingEdge_reset_digital(&outC->release_edge);
  TON_reset_ValidatedFunctions(&outC->pressure_timer);
  TON_reset_ValidatedFunctions(&outC->movement_timer);
  DriveDistance_reset_ValidatedFunctions(&outC->distance);
  opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv(&outC->backward_due);
  opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv(&outC->forward_due);
}

namespace {

kcg_int CountUp(kcg_int stored, bool count) { return count && stored < INT_MAX ? stored + 1 : stored; }

}  // namespace

void opSPBCheck_pkSafetyParkBrake_pkSPB_priv(kcg_real pressure, kcg_int block_code, kcg_real /*unused_3*/,
                                             kcg_bool arm, kcg_real travel_speed, kcg_bool brake_closed,
                                             kcg_int stored_stamp_fwd, kcg_int stored_stamp_bwd, kcg_int now,
                                             kcg_real /*unused_10*/, kcg_bool release, kcg_int direction,
                                             kcg_int stored_count_fwd, kcg_int stored_count_bwd,
                                             kcg_bool lms_command_valid, kcg_int lms_command, kcg_bool per_direction,
                                             outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv *outC) {
  const bool first = outC->init;
  const bool production = lms_command == 5000 && lms_command_valid;
  const bool ok = first || !outC->failure_latch;
  const bool was_active = !first && outC->CheckActive;
  // A failed pressure or speed source blocks like a blocking code; a speed counts by its
  // magnitude, so a brake rolling backward is seen moving.
  const bool sources_ok = std::isfinite(pressure) && std::isfinite(travel_speed);
  const bool blocked = block_code != 0 || !sources_ok;
  const kcg_real speed = sources_ok ? std::fabs(travel_speed) : 0.0f;
  const kcg_real p = sources_ok ? pressure : 0.0f;

  // 1. Armed by the arming condition with the brake closed and a moderate pressure.
  outC->armed = !first && (outC->armed || (arm && brake_closed && !blocked && p >= 10.0f && p <= 50.0f)) &&
                !outC->check_ended;
  // 2. Due dates; a direction passed in the previous cycle gets a new stamp.
  opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(!first && outC->forward_pass, stored_stamp_fwd, now, release,
                                                 &outC->forward_due);
  opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(!first && outC->backward_pass, stored_stamp_bwd, now, release,
                                                 &outC->backward_due);
  outC->StampFwd = outC->forward_due.stamp;
  outC->StampBwd = outC->backward_due.stamp;
  const bool due_fwd = outC->forward_due.due && ok;
  const bool due_bwd = outC->backward_due.due && ok;
  // 3. Nothing to test in the selected direction.
  const bool nothing = (direction == -1 && !due_bwd) || (direction == 1 && !due_fwd);
  // 4. Movement during the check.
  DriveDistance_ValidatedFunctions(speed, !was_active, &outC->distance);
  const bool moving = speed >= CRSPBCheckVelocityMax || outC->distance.distance >= 0.5f;
  TON_ValidatedFunctions(moving, 250, &outC->movement_timer);
  const bool moved = outC->movement_timer.out;
  // 5. Pressure held above the direction's threshold.
  kcg_real threshold;
  if (production) {
    threshold = direction == 1 ? DRSPBCheckPressFWDProd : DRSPBCheckPressBWDProd;
  } else {
    threshold = direction == 1 ? DRSPBCheckPressFWD : DRSPBCheckPressBWD;
  }
  TON_ValidatedFunctions(sources_ok && p > threshold, 50, &outC->pressure_timer);
  const bool held = outC->pressure_timer.out;
  // 6., 7. Release edge and cancel.
  RisingEdge_digital(!release, &outC->release_edge);
  const bool cancel = nothing && p < 40.0f && !(MXSPBCheckActivate || production);
  // 8. The check runs until the pressure held, a block, a movement, the brake or a cancel ends it.
  const bool start = (MXSPBCheckActivate || production || due_bwd || due_fwd) && speed < CRSPBCheckVelocityMax &&
                     !brake_closed && outC->release_edge.out && outC->armed;
  outC->CheckActive = !first && (was_active || start) && !(held || blocked || moved || brake_closed || cancel);
  outC->active_copy = outC->CheckActive;
  // 9. End of the check.
  FallingEdge_digital(outC->CheckActive, &outC->active_edge);
  const bool ended = outC->active_edge.out;
  outC->check_ended = ended;
  // 10., 11. Passed, or failed by movement until a later check passes.
  const bool passed = held && !blocked && !moving;
  outC->failure_latch = !first && (outC->failure_latch || (moved && ended)) && !(passed && ended);
  MsgPutRepeat_ValidatedFunctions(outC->failure_latch, SPB_CHECK_FAILED_MSG, group_applicat_QTX_Lib,
                                  subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, 0.0f, 0.0f, kcg_true,
                                  &outC->failed_msg);
  // 12. The brake is held closed while the check is in progress.
  outC->in_progress = !first && (outC->in_progress || outC->CheckActive) &&
                      !((cancel || brake_closed) && !outC->CheckActive);
  outC->CheckHoldBrake = outC->in_progress && !MXSPBCheckSimOpenPB;
  // 13. Directions renewed in the next cycle.
  outC->backward_pass = passed && ended && (direction == -1 || !per_direction);
  outC->forward_pass = passed && ended && (direction == 1 || !per_direction);
  // 14., 15. Pulses and counters.
  TOFF_ValidatedFunctions(!cancel && ended, 100, &outC->end_pulse);
  outC->CheckEndPulse = outC->end_pulse.out;
  RisingEdge_digital(passed && ended, &outC->pass_edge);
  outC->PassPulse = outC->pass_edge.out;
  outC->CountFwd = CountUp(stored_count_fwd, direction == 1 && outC->PassPulse);
  outC->CountBwd = CountUp(stored_count_bwd, direction == -1 && outC->PassPulse);
  // 16., 17.
  outC->FailBrakeClosed = outC->failure_latch && brake_closed;
  outC->forward_passed = !first && (outC->forward_passed || (direction == 1 && outC->PassPulse)) && !outC->CheckActive;
  outC->backward_passed =
      !first && (outC->backward_passed || (direction == -1 && outC->PassPulse)) && !outC->CheckActive;
  outC->init = kcg_false;
}
