// Fixing with position memory for two axes: a button press with one axis deflected stores that
// deflection and drives the axis with it; the stored values live on in the caller's retained memory.
#include <cmath>

#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"
#include "working_equipment/we_common.h"

namespace {
constexpr kcg_int kDebounceMs = 100;
constexpr kcg_int kReengageMs = 3000;
constexpr kcg_real kRest = 10.0f;
constexpr kcg_real kFull = 95.0f;

// A retained value that is not a number or out of range stands for nothing stored.
kcg_real Retained(kcg_real v) { return std::isfinite(v) && std::fabs(v) <= 100.0f ? v : 0.0f; }

// The joystick beyond 10 % against the sign of the stored value.
bool Against(kcg_real stored, kcg_real request) {
  // With 60 stored, a request of -12 counts as against and -10 does not. A stored value within
  // +-10 never triggers this.
  return (stored < -kRest && request > kRest) || (stored > kRest && request < -kRest);
}

// In the limited state an axis may not go beyond its stored value.
kcg_real Limited(kcg_real request, kcg_real stored) {
  // With 60 stored, a request of 80 is cut to 60 while -100 still passes; with -40 stored, -70 is
  // cut to -40 and 100 passes.
  return stored > kRest ? ctl_clamp_real(request, -100.0f, stored) : ctl_clamp_real(request, stored, 100.0f);
}

// Full deflection in the stored direction while the other axis rests.
bool Reengage(bool other_rest, kcg_real request, kcg_real stored) {
  return other_rest && ((request > kFull && stored > kRest) || (request < -kFull && stored < -kRest));
}
}  // namespace

void JSFixKGMem_init_pkSIWEFunctions(outC_JSFixKGMem_pkSIWEFunctions *outC) {
  outC->fixed_1 = outC->fixed_2 = kcg_true;
  outC->request_1 = outC->request_2 = outC->stored_1 = outC->stored_2 = 0.0f;
  outC->mode = outC->entry_2 = outC->entry_1 = outC->init = kcg_true;
  outC->state = JS_FIX_MEM_IDLE;
  outC->restart = kcg_true;
  TON_init_ValidatedFunctions(&outC->reengage_1);
  TON_init_ValidatedFunctions(&outC->reengage_2);
  RisingEdge_init_digital(&outC->button_edge);
  OnOffDelay_init_ValidatedFunctions(&outC->button_debounce);
}

// The old state is not overwritten, but the init flag makes the next call start from idle. Stored
// values come in as arguments, so they survive a reset and lead straight back to the stored state.
void JSFixKGMem_reset_pkSIWEFunctions(outC_JSFixKGMem_pkSIWEFunctions *outC) {
  outC->entry_2 = outC->entry_1 = outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->reengage_1);
  TON_reset_ValidatedFunctions(&outC->reengage_2);
  RisingEdge_reset_digital(&outC->button_edge);
  OnOffDelay_reset_ValidatedFunctions(&outC->button_debounce);
}

// Runs one step of a state machine: it picks the active state, forms abort and store conditions,
// writes the outputs and chooses the next state. The caller must feed stored_1 and stored_2 back
// as inputs of the next call, since an axis state drives its axis from the input and not from the
// deflection seen at the press.
void JSFixKGMem_pkSIWEFunctions(kcg_real request_1, kcg_real request_2, kcg_bool permitted_1, kcg_bool permitted_2,
                                kcg_bool button, kcg_int error_1, kcg_int error_2, kcg_real stored_1,
                                kcg_real stored_2, kcg_bool cancel, outC_JSFixKGMem_pkSIWEFunctions *outC) {
  OnOffDelay_ValidatedFunctions(button, kDebounceMs, &outC->button_debounce);
  // Turns a debounced press into a single active cycle, so holding the button cannot step through
  // several states.
  RisingEdge_digital(outC->button_debounce.out, &outC->button_edge);
  const bool b = outC->button_edge.out;
  const kcg_real s1 = Retained(stored_1), s2 = Retained(stored_2);

  const int s = outC->init ? JS_FIX_MEM_IDLE : static_cast<int>(outC->state);
  const bool restart = outC->init ? false : outC->restart;
  outC->init = kcg_false;
  int active = s;
  bool from_idle = false;
  // Idle with a retained value beyond 10 % is handled as stored in the same cycle. from_idle then
  // keeps the machine in stored for this cycle, whatever the button does.
  if (s == JS_FIX_MEM_IDLE && (std::fabs(s1) > kRest || std::fabs(s2) > kRest)) {
    active = JS_FIX_MEM_STORED;
    from_idle = true;
  } else if (restart) {
    // restart is true in the first cycle after a state change. It marks the entry into an axis
    // state and clears re-engage time left over from an earlier stay in the limited state.
    if (active == JS_FIX_MEM_AXIS_1) outC->entry_1 = kcg_true;
    if (active == JS_FIX_MEM_AXIS_2) outC->entry_2 = kcg_true;
    if (active == JS_FIX_MEM_LIMITED) {
      TON_reset_ValidatedFunctions(&outC->reengage_1);
      TON_reset_ValidatedFunctions(&outC->reengage_2);
    }
  }

  bool abort = false;
  // A missing permission is tolerated in the entry cycle and aborts from the second cycle on. A
  // button press or an axis error aborts at once.
  if (active == JS_FIX_MEM_AXIS_1) abort = b || error_1 != 0 || (!outC->entry_1 && !permitted_1);
  if (active == JS_FIX_MEM_AXIS_2) abort = b || error_2 != 0 || (!outC->entry_2 && !permitted_2);
  const bool c = cancel || abort;
  const bool rest_1 = std::fabs(request_1) <= kRest, rest_2 = std::fabs(request_2) <= kRest;
  // Exactly one axis must be deflected beyond 10 %; with both deflected nothing is stored, so the
  // two store conditions exclude each other.
  const bool store_1 = b && !rest_1 && rest_2;
  const bool store_2 = b && rest_1 && !rest_2;

  int next = active;
  switch (active) {
    case JS_FIX_MEM_IDLE:
    case JS_FIX_MEM_STORED:
      outC->request_1 = request_1;
      outC->request_2 = request_2;
      outC->fixed_1 = outC->fixed_2 = outC->mode = kcg_false;
      // A press with axis 1 at 60 % and axis 2 at rest puts out 60 as the stored value and selects
      // axis 1 next. The lever still passes through in this cycle; the fixed value takes over in
      // the following one.
      outC->stored_1 = store_1 ? request_1 : s1;
      outC->stored_2 = store_2 ? request_2 : s2;
      if (active == JS_FIX_MEM_IDLE) {
        // Idle is left for good here: no other state leads back to it, only init or reset does.
        next = store_2 ? JS_FIX_MEM_AXIS_2 : (store_1 ? JS_FIX_MEM_AXIS_1 : JS_FIX_MEM_IDLE);
      } else if (from_idle) {
        next = JS_FIX_MEM_STORED;
      } else if (b && rest_1 && rest_2) {
        // A press with both levers at rest stores nothing new but puts the existing values into
        // force as limits.
        next = JS_FIX_MEM_LIMITED;
      } else {
        next = store_1 ? JS_FIX_MEM_AXIS_1 : (store_2 ? JS_FIX_MEM_AXIS_2 : JS_FIX_MEM_STORED);
      }
      break;
    case JS_FIX_MEM_AXIS_1:
      outC->request_1 = s1;
      outC->request_2 = request_2;
      outC->fixed_1 = kcg_true;
      outC->fixed_2 = kcg_false;
      outC->mode = kcg_true;
      outC->stored_1 = s1;
      outC->stored_2 = s2;
      // With 60 stored, pulling the lever to -12 % ends the fixing and leads to the limited state,
      // where the lever drives the axis again from the next cycle. A cancel or abort leads to
      // stored instead, where no limit applies.
      next = c ? JS_FIX_MEM_STORED : (Against(s1, request_1) ? JS_FIX_MEM_LIMITED : JS_FIX_MEM_AXIS_1);
      outC->entry_1 = kcg_false;
      break;
    case JS_FIX_MEM_AXIS_2:
      outC->request_1 = request_1;
      outC->request_2 = s2;
      outC->fixed_1 = kcg_false;
      outC->fixed_2 = kcg_true;
      outC->mode = kcg_true;
      outC->stored_1 = s1;
      outC->stored_2 = s2;
      next = Against(s2, request_2) ? JS_FIX_MEM_LIMITED : (c ? JS_FIX_MEM_STORED : JS_FIX_MEM_AXIS_2);
      outC->entry_2 = kcg_false;
      break;
    default: {
      outC->request_1 = Limited(request_1, s1);
      outC->request_2 = Limited(request_2, s2);
      outC->fixed_1 = outC->fixed_2 = kcg_false;
      outC->mode = kcg_true;
      outC->stored_1 = s1;
      outC->stored_2 = s2;
      // The timers run only in this state, and each needs its own lever at full deflection in the
      // stored direction with the other at rest. With 60 stored for axis 1, holding it above 95 %
      // for 3 s fixes it at 60 again.
      TON_ValidatedFunctions(Reengage(rest_1, request_2, s2), kReengageMs, &outC->reengage_2);
      TON_ValidatedFunctions(Reengage(rest_2, request_1, s1), kReengageMs, &outC->reengage_1);
      if (c || b) {
        next = JS_FIX_MEM_STORED;
      } else if (outC->reengage_2.out) {
        next = JS_FIX_MEM_AXIS_2;
      } else if (outC->reengage_1.out) {
        next = JS_FIX_MEM_AXIS_1;
      } else {
        next = JS_FIX_MEM_LIMITED;
      }
      break;
    }
  }
  // The comparison uses the state at the start of the call, not the active one, so the step from
  // idle to stored also counts as a change.
  outC->restart = next != s;
  outC->state = next;
}
