// Fixing of one axis at full request: held beyond 95 % in the preselected direction for 3 s, the
// axis latches at +-100 % until the joystick goes the other way, the preselection or the hold
// enable drops, a cancel or an axis fault.
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

namespace {
constexpr kcg_int kFixMs = 3000;
constexpr kcg_real kFull = 95.0f;
constexpr kcg_real kAgainst = 10.0f;
}  // namespace

void JSFixActivation_init_pkSIWEFunctions(outC_JSFixActivation_pkSIWEFunctions *outC) {
  outC->down_active = outC->up_active = outC->latched = kcg_true;
  outC->request = 0.0f;
  outC->init = outC->up_latch = outC->down_latch = kcg_true;
  TON_init_ValidatedFunctions(&outC->down_timer);
  FallingEdge_init_digital(&outC->down_falling);
  RisingEdge_init_digital(&outC->down_rising);
  TON_init_ValidatedFunctions(&outC->up_timer);
  FallingEdge_init_digital(&outC->up_falling);
  RisingEdge_init_digital(&outC->up_rising);
}

// The latches are not cleared here but by the next call, which sees the init flag; until then the
// outputs keep their last values.
void JSFixActivation_reset_pkSIWEFunctions(outC_JSFixActivation_pkSIWEFunctions *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->down_timer);
  FallingEdge_reset_digital(&outC->down_falling);
  RisingEdge_reset_digital(&outC->down_rising);
  TON_reset_ValidatedFunctions(&outC->up_timer);
  FallingEdge_reset_digital(&outC->up_falling);
  RisingEdge_reset_digital(&outC->up_rising);
}

void JSFixActivation_pkSIWEFunctions(kcg_real request, kcg_int error_state, kcg_bool down_preselected,
                                     kcg_bool up_preselected, kcg_bool cancel, kcg_bool hold_enable,
                                     outC_JSFixActivation_pkSIWEFunctions *outC) {
  // A new preselection restarts its timer.
  RisingEdge_digital(up_preselected, &outC->up_rising);
  FallingEdge_digital(up_preselected, &outC->up_falling);
  // The timer runs on deflection alone, even without preselection. Restarting it here means
  // earlier time does not count: a lever held at 100 % for 2 s before the preselection still needs
  // the full 3 s after it.
  if (outC->up_rising.out) TON_reset_ValidatedFunctions(&outC->up_timer);
  TON_ValidatedFunctions(request > kFull, kFixMs, &outC->up_timer);
  RisingEdge_digital(down_preselected, &outC->down_rising);
  FallingEdge_digital(down_preselected, &outC->down_falling);
  if (outC->down_rising.out) TON_reset_ValidatedFunctions(&outC->down_timer);
  TON_ValidatedFunctions(request < -kFull, kFixMs, &outC->down_timer);

  // The first call only clears the latches, which init had set to true, so no axis can latch in
  // that cycle.
  if (outC->init) {
    outC->init = kcg_false;
    outC->up_latch = outC->down_latch = kcg_false;
  } else {
    const bool fault = error_state != 0;
    // Clearing wins over setting and holding. Once set, the latch no longer needs the deflection:
    // a lever released to 0 keeps 100 %, one moved to -12 % clears it and -12 % passes through in
    // the same cycle. The falling edge is needed because the preselection itself only takes part
    // in setting. The hold enable is looked at only for a latch that already stands.
    outC->up_latch = (outC->up_latch || (outC->up_timer.out && up_preselected)) &&
                     !(request < -kAgainst || down_preselected || cancel || outC->up_falling.out || fault ||
                       (outC->up_latch && !hold_enable));
    // Mirror of the up latch. Each latch is cleared by the opposite preselection, which the other
    // one needs to set, so both can never stand together after the first call.
    outC->down_latch = (outC->down_latch || (outC->down_timer.out && down_preselected)) &&
                       !(request > kAgainst || up_preselected || cancel || outC->down_falling.out || fault ||
                         (outC->down_latch && !hold_enable));
  }
  // The active flags already rise with the preselection, before the axis latches; only the latched
  // flag shows that the request is fixed.
  outC->up_active = outC->up_latch || up_preselected;
  outC->down_active = outC->down_latch || down_preselected;
  outC->latched = outC->up_latch || outC->down_latch;
  outC->request = outC->up_latch ? 100.0f : (outC->down_latch ? -100.0f : request);
}
