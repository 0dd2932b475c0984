// Lift automatic: the lift request replaced by the damped limit of lift-off or return to carry,
// with the return-to-carry safety limit, smoothed when an automatic ends.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"

namespace {
// Chooses between the driver's request, full request and a parabola limit computed from the
// distance to a target height, then passes the choice through two low-pass stages in series. The
// stages smooth only while the ended signal, stretched by an off-delay, is present and the last
// output was still away from the request. That deviation is computed at the end of a call and used
// by the next one, so the function has to run every cycle.
constexpr kcg_int kEndedFilterMs = 850;
constexpr kcg_real kDeviation = 3.0f;
}  // namespace

void Lift_Automatic_init_EHFunctions(outC_Lift_Automatic_EHFunctions *outC) {
  outC->out = 0.0f;
  outC->filter_active = kcg_true;
  outC->distance = outC->auto_limit = outC->safety_limit = outC->parabola_limit = 0.0f;
  outC->init = kcg_true;
  outC->stage1 = 0.0f;
  outC->deviation = kcg_true;
  OffDelay_init(&outC->ended);
}

// After a reset the next call ignores the old deviation and stage values, so its output is the
// chosen value, unfiltered.
void Lift_Automatic_reset_EHFunctions(outC_Lift_Automatic_EHFunctions *outC) {
  outC->init = kcg_true;
  OffDelay_reset(&outC->ended);
}

void Lift_Automatic_EHFunctions(kcg_real request, kcg_real position, kcg_bool active, kcg_bool no_limit,
                                kcg_bool return_to_carry, kcg_bool ended, kcg_real engine_speed,
                                kcg_real lift_off_target, kcg_real carry_target, kcg_real /*unused*/,
                                kcg_real safety_height, kcg_real safety_height_offset,
                                outC_Lift_Automatic_EHFunctions *outC) {
  const bool first = outC->init != 0;
  const kcg_bool previous_deviation = first ? kcg_false : outC->deviation;
  OffDelay(ended, kEndedFilterMs, &outC->ended);
  // Smoothing stops as soon as the output has come within 3 of the request, even if the delay is
  // still running.
  outC->filter_active = previous_deviation && outC->ended.out;
  // A coefficient of 0 makes both stages transparent; the clamp keeps a parameter outside 0 to 1
  // from making them overshoot.
  const kcg_real a = outC->filter_active ? ctl_clamp_real(CREHAutoF_DeactivateFilt, 0.0f, 1.0f) : 0.0f;

  // With the option off, -100 is the full lowering range, so the safety limit restricts nothing.
  kcg_real safety = -100.0f;
  if (CXEHReturnToCarrySafe) {
    safety = -we_epd_parabola(safety_height - (CREHRetToCarSafeHSDP_D + safety_height_offset), CREHRetToCarSafeHSDPRed,
                              CREHRetToCarSafeJoyMin, CREHRetToCarSafe_Y2);
  }
  outC->safety_limit = ctl_clamp_real(safety, -100.0f, 0.0f);

  // The distance is positive while the target is still ahead: below the arm for return to carry,
  // above it for lift-off.
  outC->distance = return_to_carry ? position - carry_target : lift_off_target - position;
  kcg_real zone, y0, f;
  if (return_to_carry) {
    zone = CRRetToCarry_LenCurrRed;
    y0 = CRRetToCarry_JoyPercMin;
    f = CRRetToCarry_Poly2_Y2;
  } else {
    // The lift-off zone grows with engine speed between the two reduction speeds.
    const kcg_real end = CREHLiftCurrRedEngSpdEnd, begin = CREHLiftCurrRedEngSpdBeg;
    // Equal speeds would divide by zero, so the zone then keeps its base length. With end 1000 and
    // begin 2000, an engine speed of 1500 gives t = 0.5 and adds half of the extra length.
    const kcg_real t = begin == end ? 0.0f : (ctl_clamp_real(engine_speed, end, begin) - end) / (begin - end);
    zone = CRLiftOff_LenCurrRed + t * CRLiftOff_LenRedEngSpdHi;
    y0 = CRLiftOff_JoyPercMin;
    f = CRLiftOff_Poly2_Y2;
  }
  const kcg_real parabola = we_epd_parabola(outC->distance, zone, y0, f);
  outC->parabola_limit = -parabola;
  if (return_to_carry) {
    // Both limits are lowering requests, so the larger one is the slower: -30 wins over -50.
    outC->auto_limit = outC->safety_limit > outC->parabola_limit ? outC->safety_limit : outC->parabola_limit;
  } else {
    outC->auto_limit = parabola;
  }

  kcg_real value = request;
  // This flag outranks both automatics and also discards the driver's request.
  if (no_limit) {
    value = 100.0f;
  } else if (active || return_to_carry) {
    value = outC->auto_limit;
  }
  const kcg_real s1 = first ? value : outC->stage1;
  outC->stage1 = value * (1.0f - a) + a * s1;
  const kcg_real s2 = first ? outC->stage1 : outC->out;
  // With a = 0.5, both stages at 40 and a new value of 0, stage1 becomes 20 and the output 30.
  outC->out = outC->stage1 * (1.0f - a) + a * s2;
  outC->init = kcg_false;
  const kcg_real gap = request - outC->out;
  outC->deviation = gap >= kDeviation || gap <= -kDeviation;
}
