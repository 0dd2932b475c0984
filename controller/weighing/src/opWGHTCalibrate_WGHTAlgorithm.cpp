// The operator-guided calibration: warm-up, menu with one clearing of the recorded slots, two
// calibration lifts, three check lifts, confirmation and storing of the curves; and the editor of
// one equipment's weighing window and nominal bucket load.
#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "weighing/weighing_operators.h"
#include "weighing_common.h"

using ctl_rt::SafeDiv;
using ctl_rt::WrapAdd;
using ctl_rt::WrapMul;
using ctl_rt::WrapSub;

namespace {

// A cyclic state machine leads through the calibration: each call clears the one-cycle outputs,
// applies the step change noted in the previous call, handles the current state and derives the
// text number from the state reached. Steps 1 and 2 are the calibration lifts, 3 to 5 the check
// lifts. A rejected lift goes back to waiting with an error, an accepted one moves on, and storing
// follows only after the operator's key. The window editor at the end shares no data with this
// sequence; it limits the lower bound first and then the width that depends on it.
enum State : kcg_int {
  kMenu = 0,
  kPrepare = 1,
  kWaitLift = 2,
  kFinished = 3,
  kLift = 4,
  kWaitCheck = 5,
  kCheck = 6,
  kConfirm = 7,
  kStoring = 8,
  kWarmUp = 9,
};

constexpr kcg_int kWarmUpDone = 100;
constexpr kcg_int kClearCommand = 400;
constexpr kcg_int kStoreCommand = 300;
constexpr kcg_int kLargestNominal = 99999;

// One cycle's inputs, fixed so that several states handled in the same call see the same values.
struct Inputs {
  kcg_int key, entered, estimation_step;
  bool permitted, new_result, accepted;
  kcg_int status;
};

// Limits and reference of the next lift, shown while the operator prepares it.
void PrepareLimits(outC_opWGHTCalibrate_WGHTAlgorithm *outC, kcg_int entered) {
  const kcg_int nf = CDWGHTBuckNormFact;
  // With a normal load of 3000 and a reference of 8000, step 1 shows 6000 to 21000 and step 2
  // shows 9000 to 14000. Without a reference, step 1 shows 0 to 1000 and step 2 shows 1000 to
  // 6000.
  if (outC->step == 1 && outC->reference_mode) {
    outC->reference = entered;
    outC->lower_limit = WrapMul(2, nf);
    outC->upper_limit = WrapMul(7, nf);
  } else if (outC->step == 1) {
    outC->reference = 0;
    outC->lower_limit = 0;
    outC->upper_limit = SafeDiv(nf, 3);
  } else {
    outC->reference = outC->latched_reference;
    outC->lower_limit = WrapAdd(SafeDiv(nf, 3), outC->latched_reference);
    outC->upper_limit = WrapMul(2, nf);
    if (outC->reference_mode) outC->upper_limit = WrapAdd(outC->upper_limit, outC->latched_reference);
  }
  // Step 1 latches the entry again in every preparation cycle, so the value present when the lift
  // is started is the one kept for step 2.
  outC->latched_reference = outC->reference;
}

// The base number gives the screen and the added value its progress: estimation step 3 gives 53
// with a reference, 153 without one and 73 in a check lift.
kcg_int TextNumber(const outC_opWGHTCalibrate_WGHTAlgorithm *outC, kcg_int estimation_step, kcg_int warm_up) {
  const bool ref = outC->reference_mode != 0;
  switch (outC->state) {
    case kMenu: return 10;
    case kPrepare: return ref ? 30 : 130;
    case kWaitLift: return ref ? 40 : 140;
    case kFinished: return 800;
    case kLift: return WrapAdd(estimation_step, ref ? 50 : 150);
    case kWaitCheck: return 60;
    case kCheck: return WrapAdd(estimation_step, 70);
    case kConfirm: return 80;
    case kStoring: return 90;
    default: return WrapAdd(500, warm_up);
  }
}

// One state's handling. `returned` marks a state entered in this cycle by a key or a fall of the
// lift permission: it stays where it is and its entry flag stays clear.
void Handle(outC_opWGHTCalibrate_WGHTAlgorithm *outC, const Inputs &in, kcg_int warm_up, kcg_int count) {
  bool returned = false;
  // A continue handles the state just entered in the same call, so its limits are already there in
  // this cycle. The loop ends because each continue only leads back towards kPrepare or
  // kWaitCheck, and both return.
  for (;;) {
    switch (outC->state) {
      case kWarmUp:
        if (warm_up == kWarmUpDone) {
          outC->state = kMenu;
          outC->entry = kcg_true;
          outC->next_step = kcg_true;
        } else {
          outC->entry = kcg_false;
        }
        return;
      case kMenu:
        // The clear command is repeated until a new result arrives, accepted or not. Entry is set
        // only when the warm-up ends, so the slots are cleared once per run.
        outC->reset_pending = outC->entry ? kcg_true : (outC->reset_pending && !in.new_result ? kcg_true : kcg_false);
        if (outC->reset_pending) outC->command = outC->shown_command = kClearCommand;
        outC->entry = kcg_false;
        if (in.key == WGHT_KEY_CHECK_ONLY) {
          outC->state = kWaitCheck;
          outC->entry = kcg_true;
          // Sets step 3 in the next call, which skips both calibration lifts.
          outC->check_lifts = kcg_true;
        } else if (in.key == WGHT_KEY_REFERENCE) {
          outC->state = kPrepare;
          outC->entry = kcg_true;
          // Cleared again only by a restart of the sequence, as it must hold for both calibration
          // lifts.
          outC->reference_mode = kcg_true;
        } else if (in.key == WGHT_KEY_PLAIN) {
          outC->state = kPrepare;
          outC->entry = kcg_true;
        }
        return;
      case kPrepare:
        PrepareLimits(outC, in.entered);
        outC->entry = kcg_false;
        if (!returned && in.key == WGHT_KEY_START_LIFT) {
          outC->state = kWaitLift;
          outC->entry = kcg_true;
        }
        return;
      case kWaitLift:
        if (in.key == WGHT_KEY_BACK) {
          outC->state = kPrepare;
          returned = true;
          continue;
        }
        if (in.permitted) {
          outC->state = kLift;
          outC->entry = kcg_true;
        } else {
          outC->entry = returned ? kcg_false : (in.permitted ? kcg_true : kcg_false);
        }
        return;
      case kLift:
        // kWaitLift sees the same missing permission, so it cannot jump straight back here, and it
        // still handles a back key pressed in this cycle.
        if (!in.permitted) {
          outC->state = kWaitLift;
          returned = true;
          continue;
        }
        if (in.key == WGHT_KEY_BACK) {
          outC->state = kPrepare;
          returned = true;
          continue;
        }
        // Steps 1 and 2 send commands 10 and 11.
        outC->command = outC->shown_command = WrapAdd(outC->step, 9);
        // Only the load above the reference is passed on: 12000 entered with 8000 latched gives
        // 4000.
        outC->weighing_value = WrapSub(in.entered, outC->latched_reference);
        outC->entry = in.new_result ? kcg_true : kcg_false;
        if (!in.new_result) return;
        if (!in.accepted) {
          // The step is not advanced, so the same lift is repeated.
          outC->state = kWaitLift;
          outC->error = kcg_true;
        } else if (outC->step != 2) {
          outC->state = kPrepare;
          outC->step_done = outC->next_step = kcg_true;
        } else {
          outC->state = kWaitCheck;
          outC->step_done = outC->check_lifts = kcg_true;
        }
        return;
      case kWaitCheck:
        if (!returned && in.permitted) {
          outC->state = kCheck;
          outC->entry = kcg_true;
        } else {
          outC->entry = kcg_false;
        }
        return;
      case kCheck:
        if (!in.permitted) {
          outC->state = kWaitCheck;
          returned = true;
          continue;
        }
        // Steps 3, 4 and 5 send commands 200, 201 and 202. The shown command stays 0 until the
        // lift has been lowered far enough for estimation step 1.
        outC->command = WrapAdd(outC->step, 197);
        outC->shown_command = in.estimation_step >= 1 ? outC->command : 0;
        outC->entry = in.new_result ? kcg_true : kcg_false;
        if (!in.new_result) return;
        if (!in.accepted) {
          outC->state = kWaitCheck;
          outC->error = kcg_true;
          // With this status all three check lifts start again from step 3; any other rejection
          // repeats only the current one.
          outC->check_lifts = in.status == WGHT_RESTART_CHECKS ? kcg_true : kcg_false;
        } else if (outC->step != 5) {
          outC->state = kWaitCheck;
          outC->step_done = outC->next_step = kcg_true;
        } else {
          outC->state = kConfirm;
          outC->step_done = kcg_true;
        }
        return;
      case kConfirm:
        outC->entry = kcg_false;
        if (in.key == WGHT_KEY_STORE) {
          outC->state = kStoring;
          outC->entry = kcg_true;
        }
        return;
      case kStoring:
        outC->command = outC->shown_command = kStoreCommand;
        outC->entry = in.new_result ? kcg_true : kcg_false;
        if (!in.new_result) return;
        if (!in.accepted) {
          outC->state = kConfirm;
          outC->error = kcg_true;
        } else {
          outC->state = kFinished;
          // Time and count change in this cycle only. The next call overwrites both with the
          // caller's values, so they have to be stored and passed back in.
          outC->calibration_time = GetDateTime_QTX_Lib();
          outC->calibration_count = WghtSatAdd(count, 1);  // saturates at the int range
          outC->step_done = kcg_true;
        }
        return;
      default:
        // kFinished lands here as well and is left only through init.
        outC->state = kFinished;
        outC->entry = kcg_false;
        return;
    }
  }
}

}  // namespace

extern "C" {

void opWGHTCalibrate_init_WGHTAlgorithm(outC_opWGHTCalibrate_WGHTAlgorithm *outC) {
  *outC = outC_opWGHTCalibrate_WGHTAlgorithm{};
  outC->init = kcg_true;
}

// Setting the flag is enough, as the next call restores the step, reference and state itself.
void opWGHTCalibrate_reset_WGHTAlgorithm(outC_opWGHTCalibrate_WGHTAlgorithm *outC) { outC->init = kcg_true; }

void opWGHTCalibrate_WGHTAlgorithm(kcg_int last_time, kcg_int count, kcg_int key, kcg_int entered,
                                   kcg_int estimation_step, kcg_bool lift_permitted, kcg_bool new_result,
                                   kcg_bool accepted, kcg_int status, kcg_int warm_up,
                                   outC_opWGHTCalibrate_WGHTAlgorithm *outC) {
  if (outC->init) {
    outC->step = 0;
    outC->latched_reference = 0;
    outC->reference_mode = kcg_false;
    outC->reference = 0;
    outC->state = kWarmUp;
    outC->init = kcg_false;
  } else if (outC->check_lifts) {
    outC->step = 3;
  } else if (outC->next_step) {
    outC->step = WrapAdd(outC->step, 1);
  }
  outC->calibration_time = last_time;
  outC->calibration_count = count;
  outC->weighing_value = 0;
  outC->shown_command = 0;
  outC->command = 0;
  outC->step_done = kcg_false;
  outC->error = kcg_false;
  outC->lower_limit = outC->upper_limit = 0;
  // Both flags were used just above; left set, they would move the step again in every cycle.
  outC->next_step = outC->check_lifts = kcg_false;

  const Inputs in{key, entered, estimation_step, lift_permitted != 0, new_result != 0, accepted != 0, status};
  Handle(outC, in, warm_up, count);
  // Taken after the handling, so a state entered in this cycle already shows its own text.
  outC->text_number = TextNumber(outC, estimation_step, warm_up);
}

void WGHTAdjustEquipment_init_WGHTFunc(outC_WGHTAdjustEquipment_WGHTFunc *outC) {
  outC->lower_bound = outC->width = outC->upper_bound = 0.0f;
  outC->nominal = 0;
  DispButton_init_Display(&outC->nominal_key);
  DispButtonwithHold_init_Display(&outC->lower_up);
  DispButtonwithHold_init_Display(&outC->lower_down);
  DispButtonwithHold_init_Display(&outC->width_up);
  DispButtonwithHold_init_Display(&outC->width_down);
  SetRealValueDirect_init_Display(&outC->lower_editor);
  SetRealValueDirect_init_Display(&outC->width_editor);
  outC->init = kcg_true;
}

void WGHTAdjustEquipment_reset_WGHTFunc(outC_WGHTAdjustEquipment_WGHTFunc *outC) {
  outC->init = kcg_true;
  DispButton_reset_Display(&outC->nominal_key);
  DispButtonwithHold_reset_Display(&outC->lower_up);
  DispButtonwithHold_reset_Display(&outC->lower_down);
  DispButtonwithHold_reset_Display(&outC->width_up);
  DispButtonwithHold_reset_Display(&outC->width_down);
  SetRealValueDirect_reset_Display(&outC->lower_editor);
  SetRealValueDirect_reset_Display(&outC->width_editor);
}

void WGHTAdjustEquipment_WGHTFunc(kcg_real lower_bound, kcg_real width, kcg_int nominal, kcg_int key,
                                  kcg_int entered, outC_WGHTAdjustEquipment_WGHTFunc *outC) {
  DispButton_Display(key, WGHT_KEY_NOMINAL, &outC->nominal_key);
  kcg_int value = nominal;
  // A stored 0 means no value yet and is replaced by the default, but only in the first call; an
  // entered 0 is raised to 1 by the limit below.
  if (outC->init)
    value = nominal == 0 ? CDWGHTBuckNormFact : nominal;
  else if (outC->nominal_key.out)
    value = entered;
  outC->nominal = ctl_clamp_int(value, 1, kLargestNominal);

  DispButtonwithHold_Display(key, WGHT_KEY_LOWER_UP, 300, &outC->lower_up);
  DispButtonwithHold_Display(key, WGHT_KEY_LOWER_DOWN, 300, &outC->lower_down);
  SetRealValueDirect_Display(lower_bound, outC->lower_up.out, outC->lower_down.out, 1.0f,
                             CRWGHTAlgLiftCylPercMin_WGHTAlgorithm, 65.0f, &outC->lower_editor);
  outC->lower_bound = outC->lower_editor.out;

  DispButtonwithHold_Display(key, WGHT_KEY_WIDTH_UP, 300, &outC->width_up);
  DispButtonwithHold_Display(key, WGHT_KEY_WIDTH_DOWN, 300, &outC->width_down);
  // The upper limit uses the lower bound just edited, so this has to come second. With a maximum
  // of 90 and a lower bound of 65, the width may reach 25, which puts the upper bound at 90.
  SetRealValueDirect_Display(width, outC->width_up.out, outC->width_down.out, 1.0f, 20.0f,
                             CRWGHTAlgLiftCylPercMax_WGHTAlgorithm - outC->lower_bound, &outC->width_editor);
  outC->width = outC->width_editor.out;
  outC->upper_bound = outC->lower_bound + outC->width;
  outC->init = kcg_false;
}

}  // extern "C"
