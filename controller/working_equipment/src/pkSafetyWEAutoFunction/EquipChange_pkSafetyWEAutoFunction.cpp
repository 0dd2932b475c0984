// Equipment-change sequence: five states driven by two display buttons and the operator's inputs;
// states 3 and 4 fall back after 6 s.
#include "working_equipment/pkSafetyWEAutoFunction.h"

namespace {
// Works out one state transition per call and derives the outputs from the new state, so a change
// shows in the same cycle. Next decides the transitions caused by inputs; the timeouts of states 3
// and 4 count only when it finds none. State 3 leads to 1 and state 4 to 0 when a5 confirms, while
// a timeout goes the opposite way. State and timers persist between calls, and the first call
// after init or reset starts from state 0.
constexpr kcg_int kStateMs = 6000;
constexpr kcg_int kHoldMs = 100;
constexpr kcg_int kInput6Ms = 100;

// Transitions out of a state, first matching line; -1 when none matches.
int Next(int s, bool first, bool a1, bool a2, bool a3, bool a4, bool a5, bool e6) {
  switch (s) {
    case 0:
      if (e6 || a2) return 2;
      // Possible only in the first cycle: without a1 the sequence starts in state 1 instead of
      // staying in 0.
      if (first && !a1) return 1;
      if (a4) return 3;
      return -1;
    case 1:
      if (a3) return 4;
      if (e6) return 2;
      return -1;
    case 2:
      if (a4) return 3;
      if (a3) return 4;
      return -1;
    case 3:
      return a5 ? 1 : -1;
    case 4:
      return a5 ? 0 : -1;
    default:
      return -1;
  }
}
}  // namespace

void EquipChange_init_pkSafetyWEAutoFunction(outC_EquipChange_pkSafetyWEAutoFunction *outC) {
  outC->out1 = outC->out2 = outC->out3 = outC->out4 = kcg_true;
  outC->out5 = 0;
  outC->out6 = outC->hold = outC->init = kcg_true;
  outC->state = 0;
  TON_init_ValidatedFunctions(&outC->state3_timer);
  TON_init_ValidatedFunctions(&outC->state4_timer);
  RisingEdge_init_digital(&outC->a6_rising);
  TON_init_ValidatedFunctions(&outC->a6_delay);
  TOFF_init_ValidatedFunctions(&outC->hold_delay);
}

void EquipChange_reset_pkSafetyWEAutoFunction(outC_EquipChange_pkSafetyWEAutoFunction *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->state3_timer);
  TON_reset_ValidatedFunctions(&outC->state4_timer);
  RisingEdge_reset_digital(&outC->a6_rising);
  TON_reset_ValidatedFunctions(&outC->a6_delay);
  TOFF_reset_ValidatedFunctions(&outC->hold_delay);
}

void EquipChange_pkSafetyWEAutoFunction(kcg_bool a1, kcg_bool a2, kcg_bool a3, kcg_bool a4, kcg_bool a5,
                                        kcg_bool a6, outC_EquipChange_pkSafetyWEAutoFunction *outC) {
  const bool first = outC->init;
  // Reset does not clear the stored state, so it is ignored in the first cycle.
  const int s = first ? 0 : static_cast<int>(outC->state);
  // a5 also leaves state 3 or 4 in this cycle, so hold is true for a single cycle; the off-delay
  // stretches it to keep out5 at 2 for 100 ms.
  outC->hold = (s == 3 || s == 4) && a5;
  TOFF_ValidatedFunctions(outC->hold, kHoldMs, &outC->hold_delay);
  outC->out5 = outC->hold_delay.out ? 2 : (a2 && !a6 ? 1 : 0);
  TON_ValidatedFunctions(a6, kInput6Ms, &outC->a6_delay);
  // The edge makes a long press of a6 count once; a level would pull the sequence back to state 2
  // from state 0 or 1 again and again.
  RisingEdge_digital(outC->a6_delay.out, &outC->a6_rising);

  int n = Next(s, first, a1, a2, a3, a4, a5, outC->a6_rising.out);
  if (n < 0) {
    n = s;
    if (s == 3 || s == 4) {
      outC_TON_ValidatedFunctions *timer = s == 3 ? &outC->state3_timer : &outC->state4_timer;
      TON_ValidatedFunctions(kcg_true, kStateMs, timer);
      // With a2 still set the timeout goes to state 2, otherwise state 3 returns to 0 and state 4
      // to 1.
      if (timer->out) n = a2 ? 2 : (s == 3 ? 0 : 1);
    }
  } else if (n != s && (n == 3 || n == 4)) {
    // Entry: the state's timer starts afresh.
    outC_TON_ValidatedFunctions *timer = n == 3 ? &outC->state3_timer : &outC->state4_timer;
    // The timer is not called while its state is inactive, so without the reset it could carry
    // over time from an earlier visit.
    TON_reset_ValidatedFunctions(timer);
    TON_ValidatedFunctions(kcg_true, kStateMs, timer);
  }
  outC->init = kcg_false;
  outC->state = n;

  // States 3 and 4 differ only in out3.
  switch (n) {
    case 0:
      outC->out1 = kcg_true, outC->out2 = kcg_false, outC->out3 = kcg_true, outC->out4 = kcg_false;
      outC->out6 = kcg_true;
      break;
    case 1:
      outC->out1 = outC->out2 = outC->out3 = outC->out4 = kcg_false;
      outC->out6 = kcg_true;
      break;
    case 2:
      outC->out1 = a1, outC->out2 = kcg_true, outC->out3 = a1, outC->out4 = kcg_false;
      outC->out6 = kcg_false;
      break;
    case 3:
      outC->out1 = a1, outC->out2 = a2, outC->out3 = kcg_false, outC->out4 = kcg_true;
      outC->out6 = kcg_false;
      break;
    default:
      outC->out1 = a1, outC->out2 = a2, outC->out3 = kcg_true, outC->out4 = kcg_true;
      outC->out6 = kcg_false;
      break;
  }
}
