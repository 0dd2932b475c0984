// Hysteresis compensation of the lift request: a fall from the peak by more than the set amount
// takes a reduction that grows with the peak at once, then ramps back to the true request.
#include "working_equipment/pkValveControl.h"

#include "operators/sensor_checks.h"

namespace {
// Follows the request through three states: PEAK tracks its maximum, TROUGH its minimum after a
// fall, and LOW rests below 10. Leaving PEAK through a fall raises a one-cycle event that lowers
// the ramp's input, and the off-delay timer then keeps the ramp working while the output returns
// to the request. State, peak, trough and reduction carry over between calls.
constexpr kcg_real kLowRequest = 10.0f;
constexpr kcg_real kTroughRise = 3.0f;
}  // namespace

void HystComp_init_pkValveControl(outC_HystComp_pkValveControl *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->trough_restart = kcg_true;
  outC->peak_restart = kcg_true;
  outC->peak = 0.0f;
  outC->trough = 0.0f;
  outC->state = HYSTCOMP_PEAK;
  outC->reentry = kcg_true;
  outC->reduction = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->ramp);
  OffDelay_init(&outC->timer);
}

void HystComp_reset_pkValveControl(outC_HystComp_pkValveControl *outC) {
  outC->init = kcg_true;
  outC->trough_restart = kcg_true;
  outC->peak_restart = kcg_true;
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
  OffDelay_reset(&outC->timer);
}

void HystComp_pkValveControl(kcg_real x, kcg_real reduction_max, kcg_real fall, kcg_int time,
                             outC_HystComp_pkValveControl *outC) {
  if (outC->init) {
    outC->init = kcg_false;
    outC->state = HYSTCOMP_PEAK;
    outC->reentry = kcg_false;
  }
  // A state entered by last cycle's transition restarts its tracking.
  if (outC->reentry) {
    if (outC->state == HYSTCOMP_TROUGH) outC->trough_restart = kcg_true;
    if (outC->state == HYSTCOMP_PEAK) outC->peak_restart = kcg_true;
  }
  bool entered_from_low = false;
  // A request of exactly 10 changes nothing in either direction, as both comparisons are strict.
  if ((outC->state == HYSTCOMP_PEAK || outC->state == HYSTCOMP_TROUGH) && x < kLowRequest) {
    outC->state = HYSTCOMP_LOW;
  } else if (outC->state == HYSTCOMP_LOW && x > kLowRequest) {
    outC->state = HYSTCOMP_PEAK;
    outC->peak_restart = kcg_true;
    entered_from_low = true;
  }

  kcg_bool event = kcg_false;
  kcg_real reference = 0.0f;
  kcg_int next = outC->state;
  bool back_to_peak = false;
  switch (outC->state) {
    case HYSTCOMP_PEAK:
      outC->peak = outC->peak_restart ? x : (x > outC->peak ? x : outC->peak);
      outC->peak_restart = kcg_false;
      // With a peak of 80 and a fall of 5, a request of 74 raises the event and 75 does not.
      event = x < outC->peak - fall;
      reference = outC->peak;
      if (event && !entered_from_low) next = HYSTCOMP_TROUGH;
      break;
    case HYSTCOMP_TROUGH:
      outC->trough = outC->trough_restart ? x : (x < outC->trough ? x : outC->trough);
      outC->trough_restart = kcg_false;
      // The request must rise more than 3 above the trough before a new peak is tracked, so small
      // ripples cannot trigger a second reduction.
      if (x > outC->trough + kTroughRise) {
        next = HYSTCOMP_PEAK;
        back_to_peak = true;
      }
      break;
    default:
      break;
  }
  outC->reentry = next != outC->state;
  outC->state = next;

  // A peak of 10 gives no reduction, 55 half of reduction_max and 100 all of it. The result is
  // used only when the event is set, since reference is 0 outside PEAK.
  const kcg_real r = ScaleAI_ValidatedFunctions(reference, kLowRequest, 100.0f, 0.0f, reduction_max);
  kcg_real request = x;
  if (event) {
    // Stored because the ramp needs it as its range in the cycles after the event, when r is no
    // longer valid.
    outC->reduction = r;
    request = x - r;
  }
  // A new rise ends the compensation early, so the output does not lag behind the request.
  if (back_to_peak) OffDelay_reset(&outC->timer);
  OffDelay(event, time, &outC->timer);
  // Outside the compensation time the ramp is reset in each cycle, so that it does not slow
  // ordinary rises of the request.
  if (!outC->timer.out) RampSimple_reset_ValidatedFunctions(&outC->ramp);
  // The fall takes no time and the rise by the reduction takes the set time: with a request of 90
  // and a reduction of 8 the output drops to 82, then climbs back to 90.
  RampSimple_ValidatedFunctions(request, time, 0, outC->reduction, &outC->ramp);
  outC->out = outC->ramp.out;
}
