// Valve output stage: smoothing by request level and direction, characteristic, opposite-side
// current and start boost, for one double-acting function.
#include "working_equipment/pkValveControl.h"

namespace {

// Latches of a request's direction; they keep their value while the request stays unchanged.
void Direction(bool first, kcg_real x, kcg_real previous, kcg_bool *rising, kcg_bool *falling) {
  // The first cycle after an init or a reset has no earlier request to compare with, so both
  // latches start cleared.
  if (first) {
    *rising = kcg_false;
    *falling = kcg_false;
    return;
  }
  // An increase sets the latch, an equal request holds it and a decrease clears it: requests 20,
  // 30, 30, 25 give up as true at the first 30, still true at the second and false at 25.
  const kcg_bool up = (*rising || x > previous) && !(x < previous);
  const kcg_bool down = (*falling || x < previous) && !(x > previous);
  *rising = up;
  *falling = down;
}

// Low requests take the rising or falling coefficient; from a mean of 10 % on, the high-request
// coefficient falls with the request.
kcg_real Coefficient(kcg_real x, kcg_real filtered, kcg_bool falling, kcg_real low_rising, kcg_real low_falling,
                     kcg_real high, kcg_real per_percent) {
  // The mean of the new request and the last filtered value picks the range, so a released lever
  // keeps the high coefficient for a while: request 0 with a filtered 30 gives 15, and the low
  // coefficients return once the filtered value is below 20.
  const kcg_real m = (x + filtered) * 0.5f;
  if (m >= 10.0f) return high - m * per_percent * 0.01f;
  return falling ? low_falling : low_rising;
}

// A side boosts when its request leaves zero (or starts rising again from below the threshold)
// after a quiet period at or below the threshold longer than the re-boost delay.
kcg_bool Boost(kcg_bool rising, kcg_real x, kcg_real previous, kcg_real threshold, kcg_int delay, kcg_int time,
               outC_RisingEdge_digital *edge, outC_TON_ValidatedFunctions *reboost, outC_OffDelay *boost) {
  RisingEdge_digital(rising, edge);
  // The quiet time is measured on the previous request. In the cycle where the request leaves zero
  // the previous one is still 0, so the delay output is still on and can release the boost.
  TON_ValidatedFunctions(previous <= threshold, delay, reboost);
  // A side sees the opposite direction as a negative request, and x > 0 keeps it from boosting
  // then. The start condition lasts only briefly, so the off-delay stretches it to the boost time.
  OffDelay(reboost->out && x > 0.0f && (previous <= 0.0f || (previous < threshold && edge->out)), time, boost);
  return boost->out;
}

}  // namespace

void ValveControl_init_pkValveControl(outC_ValveControl_pkValveControl *outC) {
  outC->CurrUp = 0.0f;
  outC->CurrDn = 0.0f;
  outC->init = kcg_true;
  for (kcg_bool &f : outC->chain_init) f = kcg_true;
  for (int i = 0; i < WE_PTN_STATES; ++i) outC->up_states[i] = outC->dn_states[i] = 0.0f;
  // These start values do not reach the coefficients: with init set, the first cycle clears all
  // four latches in Direction.
  outC->up_rising = outC->up_falling = outC->dn_rising = outC->dn_falling = kcg_true;
  outC->previous_down = outC->filtered_up = outC->filtered_dn = outC->previous_request = 0.0f;
  OffDelay_init(&outC->up_boost);
  TON_init_ValidatedFunctions(&outC->up_reboost);
  RisingEdge_init_digital(&outC->up_edge);
  OffDelay_init(&outC->dn_boost);
  TON_init_ValidatedFunctions(&outC->dn_reboost);
  RisingEdge_init_digital(&outC->dn_edge);
}

void ValveControl_reset_pkValveControl(outC_ValveControl_pkValveControl *outC) {
  // The stored requests and filtered values are left as they are, because with init set the next
  // cycle reads them as zero.
  outC->init = kcg_true;
  for (kcg_bool &f : outC->chain_init) f = kcg_true;
  OffDelay_reset(&outC->up_boost);
  TON_reset_ValidatedFunctions(&outC->up_reboost);
  RisingEdge_reset_digital(&outC->up_edge);
  OffDelay_reset(&outC->dn_boost);
  TON_reset_ValidatedFunctions(&outC->dn_reboost);
  RisingEdge_reset_digital(&outC->dn_edge);
}

void ValveControl_pkValveControl(
    kcg_real r, kcg_bool boost_up, kcg_bool boost_dn, kcg_int order, kcg_int boost_time_up, kcg_int boost_time_dn,
    kcg_int reboost_delay_up, kcg_int reboost_delay_dn, kcg_real alpha_low_up_rising, kcg_real alpha_low_up_falling,
    kcg_real alpha_low_dn_rising, kcg_real alpha_low_dn_falling, kcg_real alpha_high_up, kcg_real alpha_high_dn,
    kcg_real alpha_per_percent, kcg_real curr_min_up, kcg_real curr_move_begin_up, kcg_real curr_max_up,
    kcg_real curr_min_dn, kcg_real curr_move_begin_dn, kcg_real curr_max_dn, kcg_real curr_opp_up,
    kcg_real curr_opp_dn, kcg_real boost_curr_up, kcg_real boost_curr_dn, kcg_real boost_threshold_up,
    kcg_real boost_threshold_dn, outC_ValveControl_pkValveControl *outC) {
  // Taken before init is cleared further down, so that both sides see the same start condition
  // within this cycle.
  const bool first = outC->init != 0;
  const kcg_real p = first ? 0.0f : outC->previous_request;
  Direction(first, r, p, &outC->up_rising, &outC->up_falling);

  // The down side works on the negated request, which lets the same helpers serve both directions:
  // a request of -40 is a rising 40 for this side.
  const kcg_real d = -r;
  const kcg_real q = first ? 0.0f : outC->previous_down;
  outC->previous_down = d;
  Direction(first, d, q, &outC->dn_rising, &outC->dn_falling);

  // The filters get only their own side's share, so -40 gives u = 0 and w = 40, while Direction
  // and Boost take the signed values.
  const kcg_real u = r > 0.0f ? r : 0.0f;
  const kcg_real w = d > 0.0f ? d : 0.0f;
  const kcg_real fu = first ? 0.0f : outC->filtered_up;
  const kcg_real fw = first ? 0.0f : outC->filtered_dn;
  outC->init = kcg_false;

  // The coefficients need the filtered values of the last cycle, so they are worked out before the
  // filter runs overwrite them.
  const kcg_real a_up = Coefficient(u, fu, outC->up_falling, alpha_low_up_rising, alpha_low_up_falling,
                                    alpha_high_up, alpha_per_percent);
  const kcg_real a_dn = Coefficient(w, fw, outC->dn_falling, alpha_low_dn_rising, alpha_low_dn_falling,
                                    alpha_high_dn, alpha_per_percent);

  // Called ahead of the branches so that its edge and timers advance in every cycle, even when the
  // boost is switched off or the other side moves.
  const kcg_bool dn_boosting = Boost(outC->dn_rising, d, q, boost_threshold_dn, reboost_delay_dn, boost_time_dn,
                                     &outC->dn_edge, &outC->dn_reboost, &outC->dn_boost);

  outC->filtered_up = we_ptn_run(&outC->chain_init[0], outC->up_states, order, u, a_up);
  // The start flags are one array shared by both sides; the down side's block begins at
  // WE_PTN_ORDERS.
  outC->filtered_dn = we_ptn_run(&outC->chain_init[WE_PTN_ORDERS], outC->dn_states, order, w, a_dn);

  // A request for the other side takes precedence over boost and curve. At exactly zero neither
  // side counts as opposite, so both follow their filtered values and the side just released fades
  // out along its curve.
  if (r > 0.0f) {
    outC->CurrDn = curr_opp_dn;
  } else if (boost_dn && dn_boosting) {
    outC->CurrDn = boost_curr_dn;
  } else {
    outC->CurrDn = ValveCurve_pkValveControl(outC->filtered_dn, curr_min_dn, curr_move_begin_dn, curr_max_dn, 0.0f);
  }

  const kcg_bool up_boosting = Boost(outC->up_rising, r, p, boost_threshold_up, reboost_delay_up, boost_time_up,
                                     &outC->up_edge, &outC->up_reboost, &outC->up_boost);
  if (r < 0.0f) {
    outC->CurrUp = curr_opp_up;
  } else if (boost_up && up_boosting) {
    outC->CurrUp = boost_curr_up;
  } else {
    outC->CurrUp = ValveCurve_pkValveControl(outC->filtered_up, curr_min_up, curr_move_begin_up, curr_max_up, 0.0f);
  }
  outC->previous_request = r;
}
