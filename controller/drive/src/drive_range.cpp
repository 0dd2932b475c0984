// Drive range selection, displayed gear of the 2+1 drive and the beacon's seat-belt switch.
#include "drive/drive_range.h"

#include <cstring>

#include "ctl/parameters.h"
#include "operators/numeric.h"

namespace {

// How long a differing selection must stay pending before opSelectDriveRange may apply it.
constexpr kcg_int kAcceptMs = 1000;
constexpr kcg_int kConfirmMs = 1000;
constexpr kcg_real kMovingKmh = 4.0f;
constexpr kcg_real kStandingKmh = 2.0f;

// Maps codes 2 to 10 onto classes 1 to 9, so code 2 gives 1 and code 10 gives 9; any other code
// gives 0.
kcg_int StateClass(kcg_int code) { return code >= 2 && code <= 10 ? code - 1 : 0; }

// Classes 0, 3, 6 and 9 fall to false, so codes 4, 7, 10 and those outside 2 to 10 let a pending
// range through, while 2, 3, 5, 6, 8 and 9 keep it waiting.
bool HoldsTheRange(kcg_int state_class) {
  switch (state_class) {
    case 1: case 2: case 4: case 5: case 7: case 8: return true;
    default: return false;
  }
}

}  // namespace

extern "C" {

void opSelect_init_privDrive_pkCast(outC_opSelect_privDrive_pkCast *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->override_starts);
  RisingEdge_init_digital(&outC->change);
  FallingEdge_init_digital(&outC->button_released);
  FallingEdge_init_digital(&outC->override_ends);
}

// Leaves range, captured and before_change as they are; the init flag makes the next call rewrite
// all three before anything reads them.
void opSelect_reset_privDrive_pkCast(outC_opSelect_privDrive_pkCast *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->override_starts);
  RisingEdge_reset_digital(&outC->change);
  FallingEdge_reset_digital(&outC->button_released);
  FallingEdge_reset_digital(&outC->override_ends);
}

// Works from the range in force, passed in as current_range, and changes outC->range only on the
// rising edge of a differing candidate. Between edges the last choice stands, so a button release
// has to be seen for one cycle only.
void opSelect_privDrive_pkCast(kcg_bool button, kcg_int current_range, kcg_bool override_request,
                               outC_opSelect_privDrive_pkCast *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  FallingEdge_digital(button, &outC->button_released);
  RisingEdge_digital(override_request, &outC->override_starts);
  FallingEdge_digital(override_request, &outC->override_ends);
  const bool release = outC->button_released.out != 0;
  if (outC->override_starts.out) {
    // Remembers the range the override found. Only a 2 is given back at its end; an override begun
    // in 1 leaves the range where it is.
    outC->captured = current_range;
  } else if (first) {
    outC->captured = 2;
  }
  // The range held before 2 gives the walking direction: going 1 to 2 stores 1, so the next
  // release gives 3; going 3 to 2 stores 3, so the next gives 1. Starting with 1 makes the first
  // release in 2 lead to 3.
  const kcg_int before = first ? 1 : outC->before_change;

  // The button walks 1 -> 2 -> 3 -> 2 -> 1; the override holds 3 and gives 2 back if it found 2.
  kcg_int candidate = current_range;
  if (override_request) {
    candidate = 3;
  } else if (outC->override_ends.out && outC->captured == 2) {
    candidate = 2;
  } else if ((current_range == 1 || current_range == 3) && release) {
    candidate = 2;
  } else if (current_range == 2 && release) {
    candidate = before == 1 ? 3 : 1;
  } else if (current_range == 0) {
    candidate = 3;
  }
  RisingEdge_digital(candidate != current_range, &outC->change);
  if (!first && outC->change.out) {
    outC->range = candidate;
    outC->before_change = current_range;
  } else {
    outC->before_change = before;
    if (first) outC->range = current_range;
  }
}

void opSelectDriveRange_init_privDrive_pkCast(outC_opSelectDriveRange_privDrive_pkCast *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  TON_init_ValidatedFunctions(&outC->accept_wait);
  EitherEdge_init_digital(&outC->override_edge);
  RisingEdge_init_digital(&outC->back_at_applied);
  RisingEdge_init_digital(&outC->differs);
  opSelect_init_privDrive_pkCast(&outC->select);
}

void opSelectDriveRange_reset_privDrive_pkCast(outC_opSelectDriveRange_privDrive_pkCast *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->accept_wait);
  EitherEdge_reset_digital(&outC->override_edge);
  RisingEdge_reset_digital(&outC->back_at_applied);
  RisingEdge_reset_digital(&outC->differs);
  opSelect_reset_privDrive_pkCast(&outC->select);
}

// opSelect picks a range at once, while applied follows only after the accept time and only if the
// state class does not hold it. The selection is compared with current_range, so the caller has to
// pass back the range really in force for the wait to end.
void opSelectDriveRange_privDrive_pkCast(kcg_int current_range, kcg_bool button, kcg_int state_code,
                                         kcg_bool override_request, outC_opSelectDriveRange_privDrive_pkCast *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  opSelect_privDrive_pkCast(button, current_range, override_request, &outC->select);
  outC->selected = outC->select.range;
  outC->selected_copy = outC->selected;
  const kcg_int state_class = StateClass(state_code);
  outC->state_code_2 = state_class == 1;
  outC->state_code = state_code;

  RisingEdge_digital(current_range == (first ? 3 : outC->previous_applied), &outC->back_at_applied);
  RisingEdge_digital(current_range != outC->selected, &outC->differs);
  // The range in force has caught up with the one applied last, which ends the wait. Tested first,
  // it wins if both edges rise in one cycle.
  if (outC->back_at_applied.out) {
    outC->pending = kcg_false;
  } else if (outC->differs.out) {
    outC->pending = kcg_true;
  } else if (first) {
    outC->pending = kcg_false;
  }
  TON_ValidatedFunctions(outC->pending, kAcceptMs, &outC->accept_wait);
  // The timer output stays set while pending lasts, so a range blocked by its state class is
  // applied in the first cycle the class lets go.
  const bool accept = outC->accept_wait.out && !HoldsTheRange(state_class);
  EitherEdge_digital(override_request, &outC->override_edge);
  // Start and end of an override both skip the wait and the state class; the first cycle does so
  // too, to give applied a defined value.
  if (outC->override_edge.out || accept || first) outC->applied = outC->selected;
  outC->previous_applied = outC->applied;
}

void opDriveDispGear_init_privDrive_privQTXDisplay(outC_opDriveDispGear_privDrive_privQTXDisplay *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->on);
  RisingEdge_init_digital(&outC->off);
}

void opDriveDispGear_reset_privDrive_privQTXDisplay(outC_opDriveDispGear_privDrive_privQTXDisplay *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->on);
  RisingEdge_reset_digital(&outC->off);
}

// Shows gear 1 from the crossing of the upper threshold until the crossing of the lower one, and
// the transmission gear otherwise. Between the thresholds the latch keeps its value, so the
// display does not flicker.
void opDriveDispGear_privDrive_privQTXDisplay(kcg_int transmission_gear, kcg_real motor_value,
                                              outC_opDriveDispGear_privDrive_privQTXDisplay *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  RisingEdge_digital(motor_value >= CREPMotDispG1Thres_privDrive_privQTXDisplay && CXActDrive2p1, &outC->on);
  // Without the CXActDrive2p1 condition, so a gear 1 already shown can still be left after that
  // parameter goes off.
  RisingEdge_digital(motor_value <= CREPMotDispG1DeactHyst_privDrive_privQTXDisplay, &outC->off);
  if (outC->off.out) {
    outC->gear_1 = kcg_false;
  } else if (outC->on.out) {
    outC->gear_1 = kcg_true;
  } else if (first) {
    outC->gear_1 = kcg_false;
  }
  outC->gear = outC->gear_1 ? 1 : transmission_gear;
}

void opRotateLight_init_pkSeatBeltSwPriv(outC_opRotateLight_pkSeatBeltSwPriv *outC) {
  std::memset(outC, 0, sizeof *outC);
  TON_init_ValidatedFunctions(&outC->confirm);
  RisingHysteresis_init_pwlinear_real(&outC->moving);
}

// No first-cycle flag is needed, because the next call computes all outputs afresh from the two
// operators.
void opRotateLight_reset_pkSeatBeltSwPriv(outC_opRotateLight_pkSeatBeltSwPriv *outC) {
  TON_reset_ValidatedFunctions(&outC->confirm);
  RisingHysteresis_reset_pwlinear_real(&outC->moving);
}

void opRotateLight_pkSeatBeltSwPriv(kcg_bool switch_closed, kcg_real machine_speed,
                                    outC_opRotateLight_pkSeatBeltSwPriv *outC) {
  // Reversing counts as moving.
  RisingHysteresis_pwlinear_real(kMovingKmh, ctl_abs_real(machine_speed), kStandingKmh, kcg_false, &outC->moving);
  // Uses the raw switch, so opening it while moving shows at once; only the closed state has to
  // last kConfirmMs before it is confirmed.
  outC->moving_with_open_switch = outC->moving.out && !switch_closed;
  TON_ValidatedFunctions(switch_closed, kConfirmMs, &outC->confirm);
  outC->switch_confirmed = outC->confirm.out;
}

}  // extern "C"
