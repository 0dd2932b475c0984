// Pump current freeze around the gear shifts of the shift-on-the-fly drive.
#include "drive/pump_freeze.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// Works out the pump current around a gear shift. While a shift window is open, the output is
// ramped from where it stands to the captured shift current or to the standstill current; once the
// window closes it is ramped back to the demand. The cyclic operator feeds its own last output
// back as the starting point for each step and latch decision, so it has to run once per cycle.
// Init has to come before the first cycle. Reset only marks the next cycle as the first, and that
// cycle then ignores the old latches. With CXActDriveShiftOnFly off, the demand passes straight
// through.
constexpr kcg_tag_tGearshiftMode kShift12 = 1;
constexpr kcg_tag_tGearshiftMode kShift21 = 4;
constexpr kcg_real kNear = 10.0f;
constexpr kcg_real kKmhPerMs2 = 7.4074f;
constexpr kcg_real kDecelerationFloor = -0.2f;
constexpr kcg_int kDecelerationMs = 30;
constexpr kcg_real kMovingKmh = 0.5f;
constexpr kcg_real kMinRange = 10.0f;


}  // namespace

extern "C" {

// Clearing the whole struct has to come first, because it also wipes the embedded timers, edges
// and ramp that are initialised after it. The wait flag must then be set by hand, since its idle
// value is true.
void opPumpCurFreeze_init_privDrive_pkPump(outC_opPumpCurFreeze_privDrive_pkPump *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  outC->wait_flag = kcg_true;
  Ramp1Time_init(&outC->ramp);
  for (outC_RisingEdge_digital *e : {&outC->shift_starts, &outC->push_starts, &outC->calibration_only,
                                     &outC->calibration_starts, &outC->down_time_capture, &outC->shift_over,
                                     &outC->spare_edge}) {
    RisingEdge_init_digital(e);
  }
  FallingEdge_init_digital(&outC->shift_ends);
  TON_init_ValidatedFunctions(&outC->deceleration_check);
  OffDelay_init(&outC->window_21);
  OffDelay_init(&outC->window_12);
  OffDelay_init(&outC->push_delay);
}

// Latches, captured currents and the last output stay in the struct. The init flag makes the next
// cyclic call disregard them, so the flag must be set together with the operator resets.
void opPumpCurFreeze_reset_privDrive_pkPump(outC_opPumpCurFreeze_privDrive_pkPump *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->ramp);
  for (outC_RisingEdge_digital *e : {&outC->shift_starts, &outC->push_starts, &outC->calibration_only,
                                     &outC->calibration_starts, &outC->down_time_capture, &outC->shift_over,
                                     &outC->spare_edge}) {
    RisingEdge_reset_digital(e);
  }
  FallingEdge_reset_digital(&outC->shift_ends);
  TON_reset_ValidatedFunctions(&outC->deceleration_check);
  OffDelay_reset(&outC->window_21);
  OffDelay_reset(&outC->window_12);
  OffDelay_reset(&outC->push_delay);
}

void opPumpCurFreeze_privDrive_pkPump(kcg_tag_tGearshiftMode mode, kcg_real demand, kcg_real machine_speed,
                                      kcg_real shift_current, kcg_real high_pressure, kcg_real acceleration,
                                      kcg_real filtered_acceleration, kcg_bool push, kcg_bool calibration_block,
                                      kcg_bool rolling_against, kcg_bool standstill,
                                      outC_opPumpCurFreeze_privDrive_pkPump *outC) {
  const bool first = outC->init != 0;
  // Starting from the demand makes the first jump zero, so nothing left over from before a reset
  // enters the calculation.
  const kcg_real previous = first ? demand : outC->previous_output;
  const bool sof = CXActDriveShiftOnFly != 0;

  // Shift windows: the mode's duration plus the bypass delay.
  OffDelay(mode == kShift21, CDPumpRmpBypassOffDelay, &outC->window_21);
  OffDelay(mode == kShift12, CDPumpRmpBypassOffDelay, &outC->window_12);
  // The off-delays run even with shift on the fly disabled; only their effect is gated here.
  const bool w21 = outC->window_21.out && sof;
  const bool w12 = outC->window_12.out && sof;
  outC->shift_active = w21 || w12;

  const bool near = ctl_abs_real(previous - demand) <= kNear;
  // A latch outlives its window until the output is back within 10 of the demand and the mode has
  // ended. With demand 400 and last output 385 it holds; at 392 it may drop.
  outC->latch_21 = !first && (w21 || (outC->latch_21 && !(near && mode != kShift21)));
  outC->latch_12 = !first && (w12 || (outC->latch_12 && !(near && mode != kShift12)));
  const bool latched = outC->latch_21 || outC->latch_12;
  if (!latched) {
    // The timer advances only during the 2->1 window, keeps its value while a latch is still held,
    // and restarts from zero once both latches are gone.
    outC->shift_timer = 0;
  } else if (w21) {
    outC->shift_timer = ctl_wrap_add(outC->shift_timer, ProcessCycleTime_QTX_Lib());
  }
  // Time left of the ramp down, never more than the ramp itself. With 200 ms added to a 300 ms
  // ramp, a timer of 0 gives 500, cut to 300, and a timer of 350 gives 150.
  const kcg_int remaining = ctl_clamp_int(
      ctl_wrap_sub(ctl_wrap_add(CDPumpRmp21StandstAddTm, CDPumpRmp21TdownPreGS), outC->shift_timer), 0,
      CDPumpRmp21TdownPreGS);
  const kcg_real acceleration_term = (CXPumpRmp21StandstAcFilt ? filtered_acceleration : acceleration) * kKmhPerMs2;
  // Extrapolates the speed to the end of the remaining time. With 500 ms left, a term of -4 and a
  // speed of 3, the prediction is 1.
  outC->predicted_speed = static_cast<kcg_real>(remaining) / 1000.0f * acceleration_term + machine_speed;

  OffDelay(push, CDPumpRmp21StandstPshDel, &outC->push_delay);
  const bool push_held = outC->push_delay.out != 0;
  RisingEdge_digital(outC->shift_active, &outC->shift_starts);
  const bool shift_edge = outC->shift_starts.out != 0;

  // Standstill push: a 2->1 shift that ends with the machine (about to be) standing.
  const bool a = mode == kShift21 && CXPumpRmp21StandstillDet && push && (rolling_against || standstill) &&
                 machine_speed < DRSwitchMachspdG21Push;
  // Without a held push the predicted speed alone decides. With one, the bar drops to zero and the
  // filtered acceleration must also lie below its threshold.
  const bool b = mode == kShift21 && outC->predicted_speed <= (push_held ? 0.0f : CRPumpRmp21StandstillVel) &&
                 (!push_held || filtered_acceleration < CRPumpRmp21MachAccPush);
  outC->push_latch = !first && ((outC->push_latch && latched) || a || b);
  outC->calibration_latch =
      !first && ((outC->calibration_latch && latched) ||
                 (w21 && filtered_acceleration < CRPumpRmp21MachAccNewCal && high_pressure > CRPumpRmp21PressNewCal));
  // Reads the block stored at the end of the previous cycle, so a block raised now takes effect
  // one cycle later.
  const bool blocked_before = !first && outC->calibration_block;
  const bool new_calibration =
      outC->shift_timer >= CDPumpRmp21NewCalDelay && outC->calibration_latch && !blocked_before;

  RisingEdge_digital(outC->push_latch, &outC->push_starts);
  RisingEdge_digital(!outC->push_latch && new_calibration, &outC->calibration_only);
  RisingEdge_digital(new_calibration, &outC->calibration_starts);
  const bool e = outC->push_starts.out, f = outC->calibration_only.out, g = outC->calibration_starts.out;
  const bool capture = e || f || shift_edge;
  // When calibration starts while the push latch already stands, only the shift current is taken
  // afresh; the captured pump current keeps its earlier value.
  if (capture || g) {
    outC->captured_shift_current = shift_current;
  } else if (first) {
    outC->captured_shift_current = 0.0f;
  }
  if (capture) {
    // A push or calibration starts in mid-shift, so the current actually being output is the
    // reference there; a plain shift start uses the demand.
    outC->captured_pump_current = outC->push_latch || new_calibration ? previous : demand;
  } else if (first) {
    outC->captured_pump_current = 0.0f;
  }
  outC->shift_offset = outC->captured_shift_current - outC->captured_pump_current;
  // The sign gives the direction: a shift current of 300 against a pump current of 450 is an
  // offset of -150, hence downward. A push counts as downward whatever the sign.
  const bool downward = outC->shift_offset <= 0.0f || outC->push_latch;

  const kcg_real post_factor = outC->latch_12 ? CRPumpRmp12OffsetFactPost : CRPumpRmp21OffsetFactPost;
  const kcg_real pre_factor = outC->latch_12 ? CRPumpRmp12OffsetFactPre : CRPumpRmp21OffsetFactPre;
  const kcg_int post_time = outC->latch_12 ? CDPumpRmp12TupdnPostGS : CDPumpRmp21TupdnPostGS;
  // Covers part of the gap in one step. With factor 0.5, demand 600 and last output 400, the step
  // is 100 and the value 500.
  const kcg_real post_step = post_factor * (demand - previous);
  const kcg_real post_value = previous + post_step;
  FallingEdge_digital(outC->shift_active, &outC->shift_ends);
  const bool c = outC->shift_ends.out && post_step >= 0.0f &&
                 (previous < CRPumpRmpOffsetMaxUpPost || outC->latch_12);

  const kcg_real standstill_step = CRPumpRmp21OffsetFactPre * (CRPumpRmp21StandstillCurr - previous);
  const kcg_real shift_step = pre_factor * (outC->captured_shift_current - previous);
  const kcg_real s1 = previous + standstill_step;
  const kcg_real s2 = previous + shift_step;
  // The step before the shift is taken only from above the floor, and only if at least one of the
  // two candidate steps does not go upward.
  const bool d = previous > CRPumpRmpOffsetMinDnPre && (shift_step <= 0.0f || standstill_step <= 0.0f);
  const bool pre_step = shift_edge && d;

  kcg_real target;
  if (c && outC->latch_12) {
    target = post_value;
  } else if (c) {
    // After a 2->1 shift the step is capped: with a cap of 700, a value of 760 becomes 700. The
    // 1->2 branch above takes its value uncapped.
    target = post_value > CRPumpRmpOffsetMaxUpPost ? CRPumpRmpOffsetMaxUpPost : post_value;
  } else if (outC->push_latch && outC->shift_active) {
    target = pre_step ? ctl_max_real(s1, CRPumpRmpOffsetMinDnPre) : CRPumpRmp21StandstillCurr;
  } else if (outC->shift_active) {
    target = pre_step ? ctl_max_real(s2, CRPumpRmpOffsetMinDnPre) : outC->captured_shift_current;
  } else {
    target = demand;
  }
  outC->ramp_target = target;

  TON_ValidatedFunctions(acceleration >= kDecelerationFloor, kDecelerationMs, &outC->deceleration_check);
  RisingEdge_digital(!outC->push_latch && new_calibration, &outC->down_time_capture);
  if (outC->down_time_capture.out || e) {
    // What is left of the ramp time when the push or calibration begins: 300 ms less a timer of
    // 120 gives 180. It can go negative, which is why it is clamped where it is used.
    outC->captured_down_time = ctl_wrap_sub(CDPumpRmp21TdownPreGS, outC->shift_timer);
  } else if (first) {
    outC->captured_down_time = 0;
  }

  const bool previous_request = !first && outC->previous_park_brake_request;
  const bool about_to_stop =
      mode == kShift21 && !push && high_pressure >= CRPumpRmp21PBReqGearPres && CXPumpRmp21StandstillDet &&
      machine_speed + acceleration_term * static_cast<kcg_real>(CDPumpRmp21TmPBclose) / 1000.0f <=
          CRPumpRmp21StandstillVel;
  // The request holds itself while the mode stays 2->1. It drops earlier once the machine moves at
  // 0.5 or more, is not rolling against, and has stopped decelerating for the check time.
  outC->park_brake_request =
      !first && (previous_request || about_to_stop) && mode == kShift21 &&
      !(outC->deceleration_check.out && !rolling_against && machine_speed >= kMovingKmh);

  const kcg_real jump = ctl_abs_real(demand - previous);
  RisingEdge_digital(!outC->shift_active, &outC->shift_over);
  // Taken anew when the window closes, then whenever the jump grows from one cycle to the next.
  // Jumps of 50, 20 and 30 therefore leave 30.
  if (outC->shift_over.out || (!outC->shift_active && jump > outC->previous_jump)) {
    outC->largest_jump = jump;
  } else if (first) {
    outC->largest_jump = 0.0f;
  }

  kcg_real range;
  kcg_int up, down;
  if (!outC->shift_active) {
    range = ctl_max_real(CRPumpRmpPostGSRefMin, outC->largest_jump);
    up = down = post_time;
  } else {
    range = outC->push_latch ? CRPumpRmp21StandstillCurr - outC->captured_pump_current : outC->shift_offset;
    up = outC->latch_12 ? CDPumpRmp12TupPreGS : CDPumpRmp21TupPreGS;
    // The park brake request outranks calibration and push, which in turn outrank the normal time
    // of the gear change.
    if (outC->park_brake_request) {
      down = CDPumpRmp21TdownPBReq;
    } else if (new_calibration || outC->push_latch) {
      down = ctl_clamp_int(outC->captured_down_time, 0, CDPumpRmp21TdownPreGS);
    } else {
      down = outC->latch_12 ? CDPumpRmp12TdownPreGS : CDPumpRmp21TdownPreGS;
    }
  }
  // The range is a size: a shift down has a negative offset but must still ramp toward its target.
  outC->ramp_range = ctl_abs_real(range);
  // The reset has to precede the ramp call. The negated comparison also catches a range that is
  // not a number, which a plain less-than test would let through.
  if (pre_step || !latched || c || !(outC->ramp_range >= kMinRange)) Ramp1Time_reset(&outC->ramp);
  Ramp1Time(target, up, down, outC->ramp_range, &outC->ramp);
  outC->pump_current = sof ? outC->ramp.out : demand;

  outC->target_reached = outC->shift_active && (downward ? outC->pump_current <= outC->captured_shift_current
                                                         : outC->pump_current >= outC->captured_shift_current);
  outC->target_reached_copy = outC->target_reached;
  // Only an upward change during an active shift takes the configured value; otherwise the flag is
  // true.
  outC->wait_flag = outC->shift_active && !downward ? CXPumpRmpWait4PmpAtPush : kcg_true;

  outC->calibration_block = !first && (calibration_block || (outC->calibration_block && latched));
  outC->init = kcg_false;
  // These values are next cycle's history, so they are written only after every use of the old
  // ones.
  outC->previous_output = outC->pump_current;
  outC->previous_jump = jump;
  outC->previous_park_brake_request = outC->park_brake_request;
}

}  // extern "C"
