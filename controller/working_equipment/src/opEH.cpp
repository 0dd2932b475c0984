// Electro-hydraulic working equipment of the loader: bucket request, ride control, lift request and
// lift valve, bucket end-position damping and parallel guidance, bucket valve, velocities,
// currents, travel times and the small outputs, in this order each cycle.
#include "working_equipment/opEH.h"

#include <climits>
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/sensor_checks.h"
#include "opEH_internal.h"
#include "platform/common_lib.h"
#include "platform/qtx_values.h"

namespace {

// Shared on-delay of the load-position and ride-control conditions. Each limit must be passed for
// this long before a latch reacts, so a single noisy sample cannot switch ride control.
constexpr kcg_int kRideControlDelayMs = 50;
constexpr kcg_int kPulseMs = 3000;
// For this long after an automatic function ends the bucket request may still be smoothed; the
// smoothing stops earlier once the output has come within kDiffersBy of the joystick.
constexpr kcg_int kAutoEndFilterMs = 500;
constexpr kcg_int kAutoEndCoefficientMs = 45;
constexpr kcg_real kImpulseThreshold = 15.0f;
// Percent of joystick travel. The comparison is made at the end of a cycle and takes effect in the
// next one through buck_differs.
constexpr kcg_real kDiffersBy = 3.0f;

// The ride-control timers by their conditions.
enum {
  // The order must match the conditions array in RideControlConditions entry by entry, because
  // timers and results are reached only by these indices. The last pair runs OFF before ON, unlike
  // the others.
  RC_LP_FWD_ON, RC_LP_FWD_OFF, RC_BWD_ON, RC_BWD_OFF, RC_FWD_ON, RC_FWD_OFF, RC_SW_ON, RC_SW_OFF, RC_UPPER_OFF,
  RC_UPPER_ON
};

// The quadratic through (0, y0), (√zone / 2, (y0 + top) / 100 × f), (√zone, top) at the root of the
// distance limited to 0 ... zone. A zone of 0 collapses the abscissae: the interpolation then
// reports its fault (unused here) and gives 0.
kcg_real SqrtParabola(kcg_real distance, kcg_real zone, kcg_real y0, kcg_real f, kcg_real top) {
  // The order of the comparisons also settles a distance that is not a number: both tests are then
  // false and x becomes 0, so the curve returns y0.
  const kcg_real x = distance >= zone ? zone : (distance > 0.0f ? distance : 0.0f);
  const kcg_real b = zone > 0.0f ? Sqrt_Trigonometrie_4(zone) : 0.0f;
  kcg_real y = 0.0f;
  kcg_bool error = kcg_false;
  // With f = 50 the middle point is the mean of y0 and top, so the curve is a straight line over
  // the root. For zone 25, y0 10, top 100 a distance of 6.25 has the root 2.5, half of 5, and
  // gives 55. A larger f lifts the middle of the curve, a smaller one lowers it.
  InterpolatePoly2(x > 0.0f ? Sqrt_Trigonometrie_4(x) : 0.0f, 0.0f, y0, b / 2.0f, (y0 + top) / 100.0f * f, b, top, &y,
                   &error);
  return y;
}


// A ScaleAI preset in whole milliseconds, shortened by one cycle because the feedback of the low
// phase arrives a cycle late.
// A time that is not a number (a broken correction value) counts as 0.
kcg_int Preset(kcg_real ms, kcg_int cycle) {
  // The limit comes before the cast because converting a float outside the int range is undefined
  // in C++. One thousand million still leaves room for subtracting the cycle. The result can be
  // negative when the time is shorter than a cycle.
  return static_cast<kcg_int>(std::isnan(ms) ? 0.0f : ctl_clamp_real(ms, -1.0e9f, 1.0e9f)) - cycle;
}

// Saturating addition of a cycle time: a cylinder resting in its window for weeks keeps the
// largest count instead of wrapping to a negative time.
kcg_int AddSaturating(kcg_int counter, kcg_int step) {
  // The test subtracts on the limit's side, so the check itself cannot overflow; the addition is
  // reached only when the sum fits.
  if (step > 0 && counter > INT_MAX - step) return INT_MAX;
  return counter + step;
}

// Arms the measurement once the cylinder is more than 1 outside the window and keeps it armed
// until TravelCount has started it. With a window of 10 to 90, a position of 91.5 arms, 90.5 keeps
// it armed, and 89 lets the count start. The margin stops a cylinder trembling at the edge from
// restarting the time. It reads the started flag of the previous cycle, so it must run before
// TravelCount.
void TravelArm(EHTravelTime *t, bool first, kcg_real pos, kcg_real lo, kcg_real hi) {
  t->armed = first ? kcg_false : (t->armed && !t->started) || pos > hi + 1.0f || pos < lo - 1.0f;
}

// Restarts the time at 0 in the cycle an armed cylinder enters the window, adds one cycle time for
// each further cycle inside, and holds the last value outside. With 10 ms cycles, entry gives 0
// and five cycles later 50. Re-entering without having been armed continues from the held value.
void TravelCount(EHTravelTime *t, bool first, kcg_real pos, kcg_real lo, kcg_real hi, kcg_int cycle,
                 kcg_real *out) {
  const bool inside = lo < pos && pos < hi;
  // True for one cycle per entry: TravelArm clears the arming in the next cycle because it sees
  // this flag while the position is inside.
  t->started = t->armed && inside;
  if (first || t->started) {
    t->counter_ms = 0;
  } else if (inside) {
    t->counter_ms = AddSaturating(t->counter_ms, cycle);
  }
  *out = static_cast<kcg_real>(t->counter_ms);
}

// Bucket request before the damping: return automatic, ramp, the filter after an automatic
// function and the aggressiveness.
void BucketRequest(const inC_opEH &in, outC_opEH *outC, bool first) {
  outC->buck_ret_distance = std::fabs(in.BuckRetTarget - in.BuckCylPos);
  const kcg_real range = in.BuckRetDn ? CRBuckReturn_LenCurrRedDn : CRBuckReturn_LenCurrRed;
  const kcg_real minimum = in.BuckRetDn ? CRBuckReturn_JoyPercMinDn : CRBuckReturn_JoyPercMin;
  const kcg_real middle = in.BuckRetDn ? CRBuckReturn_Poly2_Y2_Dn : CRBuckReturn_Poly2_Y2;
  // The return request falls with the root of the remaining distance, from CREHBuckRetJoyMax at
  // the edge of the range to the minimum at the target. The direction plays no part here; it
  // enters as the sign in the next statement.
  const kcg_real r = SqrtParabola(outC->buck_ret_distance, range, minimum, middle, CREHBuckRetJoyMax);
  outC->buck_ret_req = in.BuckRetDn ? -r : r;

  OffDelay(in.BuckUpForce, CDEHBuckRetDnRampDn, &outC->buck_ramp_hold);
  const bool returning = in.BuckRetUp || in.BuckRetDn;
  // Outside a return and its hold time the ramp is reset before every call, so its memory carries
  // over from cycle to cycle only while one of them lasts.
  if (!returning && !outC->buck_ramp_hold.out) Ramp1Time_reset(&outC->buck_ramp);
  kcg_real target = in.BuckJoyReq;
  // Forced raising wins over everything. After it the larger magnitude decides, whatever the
  // direction: a return request of -40 beats a joystick at 30, while a joystick at 50 takes over
  // from the return.
  if (in.BuckUpForce) {
    target = 100.0f;
  } else if (returning && std::fabs(outC->buck_ret_req) >= std::fabs(in.BuckJoyReq)) {
    target = outC->buck_ret_req;
  }
  Ramp1Time(target, CDEHBuckRetUpRampUp, CDEHBuckRetDnRampDn, 100.0f, &outC->buck_ramp);

  OffDelay(in.AutoFuncActive, kAutoEndFilterMs, &outC->auto_func_end);
  // buck_differs was formed at the end of the last cycle, and opEH_init sets it to true, so the
  // first cycle must not use it.
  const bool filtering = !first && outC->auto_func_end.out && outC->buck_differs;
  // we_stages takes the flag by pointer. Handing it a copy leaves outC->init alone, which
  // opEH_step clears at its own place.
  kcg_bool stage_first = first;
  const kcg_real filtered =
      we_stages(&stage_first, outC->transition, 2, outC->buck_ramp.out, filtering ? CREHAutoF_DeactBuckFilt : 0.0f);

  BucketAggr_EHFunctions(filtered, in.BuckAggrFactDn, in.BuckAggrFactUp, in.BuckCylPos, in.BuckAngle, in.Gamma,
                         in.EngSpd, in.BuckSensState, in.CurrLimMode, &outC->aggr);
}

// Load-position windows (frame step 4).
void LoadPosition(const inC_opEH &in, outC_opEH *outC, bool first) {
  // Both references are the stored load position plus an offset, with a band of one hysteresis on
  // either side. For a stored lift position of 20, an offset of 5 and a hysteresis of 2 the lift
  // counts as low below 23 and as too high above 27; in between the latch keeps its state.
  const kcg_real lift_ref = in.LPLiftCylPos + CREHLPLiftCylRCOffDelta;
  const kcg_real angle_ref = in.LPBuckAngle + CREHLPSWRCOffDelta;
  TON_ValidatedFunctions(in.LiftCylPos > lift_ref + CREHLPLiftCylRCOffHys, kRideControlDelayMs, &outC->lp_timers[0]);
  TON_ValidatedFunctions(in.BuckAngle > angle_ref + CREHLPSWRCOffHys, kRideControlDelayMs, &outC->lp_timers[1]);
  TON_ValidatedFunctions(in.LiftCylPos < lift_ref - CREHLPLiftCylRCOffHys, kRideControlDelayMs, &outC->lp_timers[2]);
  TON_ValidatedFunctions(in.BuckAngle < angle_ref - CREHLPSWRCOffHys, kRideControlDelayMs, &outC->lp_timers[3]);
  const bool t1 = outC->lp_timers[0].out, t2 = outC->lp_timers[1].out;
  const bool t3 = outC->lp_timers[2].out, t4 = outC->lp_timers[3].out;
  // Setting needs lift and bucket both below their bands, while one of them above its band is
  // enough to clear. Clearing wins if both should ever apply.
  outC->lp_latch = first ? kcg_false : (outC->lp_latch || (t4 && t3)) && !(t2 || t1);
  // The sensor state gates only the result, not the latch. After a passing sensor fault the load
  // position is therefore reported again without having to be reached anew.
  outC->lp_reached = outC->lp_latch && in.BuckSensState == 0;
}

// Speed flags, bucket-angle window, upper lift position and the load-moment pulse (frame step 6).
void RideControlConditions(const inC_opEH &in, outC_opEH *outC, bool first) {
  const kcg_real v = in.TravelSpd;
  // Lift position as a fraction of 0 to 1, which moves the bucket-angle threshold with the lift
  // height. With a stored angle of 40, an on delta of 5, a lift delta of 10 and the lift at 50, s
  // is 40 + 5 + 0.5 × 10 = 50.
  const kcg_real n = ctl_clamp_real(in.LiftCylPos, 0.0f, 100.0f) / 100.0f;
  const kcg_real s = in.LPBuckAngle + CREHLPSWRCOnDelta + n * CREHLPSWRCOnLiftDelta;
  // Forward travel is positive, so the backward conditions test the negated speed. The entries
  // follow the RC_ enumeration; changing one order without the other would connect timers to the
  // wrong latches.
  const bool conditions[EH_RC_TIMERS] = {
      v > CREHLPRCSpdForwOn,
      v < CREHLPRCSpdForwOn - 1.0f,
      -v > CRWERideCtrlSpdBackwOn,
      -v < CRWERideCtrlSpdBackwOff,
      v > CRWERideCtrlSpdForwOn,
      v < CRWERideCtrlSpdForwOff,
      in.BuckAngle > s + CREHLPSWRCOnHys,
      in.BuckAngle < s - CREHLPSWRCOnHys,
      in.PivotHeight < CREHRCUpperLiftPosOn_HBPP - 100.0f,
      in.PivotHeight > CREHRCUpperLiftPosOn_HBPP + 100.0f,
  };
  bool on[EH_RC_TIMERS];
  for (int i = 0; i < EH_RC_TIMERS; ++i) {
    // Every timer is called in every cycle, whether its result is used or not, since a timer that
    // is skipped would not see its condition drop.
    TON_ValidatedFunctions(conditions[i], kRideControlDelayMs, &outC->rc_timers[i]);
    on[i] = outC->rc_timers[i].out != 0;
  }
  // The previous-cycle flags are true after opEH_init and stale after opEH_reset, so the first
  // cycle sets the speed flags to false without reading them.
  if (first) {
    outC->lp_spd_fwd = outC->rc_spd_bwd = outC->rc_spd_fwd = kcg_false;
  } else {
    // Set and reset with the reset dominant: between the two thresholds the flag keeps the last
    // cycle's value. For this flag the band is 1 wide, so with a threshold of 8 it sets above 8
    // and clears below 7.
    outC->lp_spd_fwd = (outC->prev_lp_spd_fwd || on[RC_LP_FWD_ON]) && !on[RC_LP_FWD_OFF];
    outC->rc_spd_bwd = (outC->prev_rc_spd_bwd || on[RC_BWD_ON]) && !on[RC_BWD_OFF];
    // Uses the two flags just computed, so their order matters. In the load position the forward
    // flag is held off until the machine drives backward or passes the separate load-position
    // speed.
    const bool in_load_position = outC->lp_reached && !outC->rc_spd_bwd && !outC->lp_spd_fwd;
    outC->rc_spd_fwd = (outC->prev_rc_spd_fwd || on[RC_FWD_ON]) && !(in_load_position || on[RC_FWD_OFF]);
  }
  const bool moving = outC->rc_spd_bwd || outC->rc_spd_fwd;
  // Travel is needed only to set the window latch. Once set it survives a standstill and ends when
  // the bucket angle stays below its lower threshold.
  outC->sw_latch = first ? kcg_false : (outC->sw_latch || (on[RC_SW_ON] && moving)) && !on[RC_SW_OFF];
  outC->sw_window_reached = outC->sw_latch && in.BuckSensState == 0;

  const bool command_4000 = in.VXRCmd == VXR_CMD_RIDE_CONTROL_PULSE && in.VXRCmdValid;
  RisingEdge_digital(command_4000, &outC->vxr_edge);
  // The edge is true for a single cycle and the off-delay stretches it to kPulseMs. A command that
  // stays present therefore gives one pulse and not a lasting request.
  TOFF_ValidatedFunctions(outC->vxr_edge.out, kPulseMs, &outC->vxr_pulse);

  if (first) {
    outC->upper_latch = outC->mode3_latch = kcg_false;
  } else {
    // The lift height alone does not set this latch; it also needs travel or the bucket window.
    // The bands of 100 on both sides of the pivot height keep it from toggling near the limit.
    outC->upper_latch =
        (outC->upper_latch || (on[RC_UPPER_ON] && (moving || outC->sw_window_reached))) && !on[RC_UPPER_OFF];
    // In mode 3 travel sets the latch, and it then holds through a standstill for as long as the
    // mode and the enable stay. Losing either drops it unless the machine is moving in mode 3 at
    // that moment.
    outC->mode3_latch = (outC->mode3_latch && in.RCEnable && in.RCMode == 3) || (in.RCMode == 3 && moving);
  }
}

// Turns the latches of RideControlConditions into one request and must run after it in the same
// cycle. Mode 2 also accepts the upper lift position and the bucket window, even at a standstill;
// the other modes need travel outside the load position, except that the mode 3 latch overrides
// both.
kcg_bool RideControlRequest(const inC_opEH &in, const outC_opEH *outC) {
  bool r = false;
  const bool moving = outC->rc_spd_bwd || outC->rc_spd_fwd;
  if (in.RCEnable) {
    if (in.RCMode == 2) {
      const bool in_load_position = outC->lp_reached && !outC->rc_spd_bwd && !outC->lp_spd_fwd;
      const bool upper = outC->upper_latch && in.GammaSensState == 0 && CXEHRCUpperLiftPosOn;
      r = !in_load_position && (upper || moving || outC->sw_window_reached);
    } else {
      r = !outC->lp_reached && moving;
    }
    r = outC->mode3_latch || r;
  }
  const bool command_4000 = in.VXRCmd == VXR_CMD_RIDE_CONTROL_PULSE && in.VXRCmdValid;
  // While the load-moment command is present it suppresses the normal request, and only its pulse
  // counts. The pulse stands outside the enable, so it also acts with ride control switched off.
  return (r && !command_4000) || outC->vxr_pulse.out;
}

// Lift request after the automatic (frame step 8): end-position limit, lowering filter, the
// telescopic machine's limits, valve control, float and the reduction during parallel guidance.
void LiftPath(const inC_opEH &in, outC_opEH *outC, bool first, bool parallel) {
  // Relies on results of this cycle: the lift automatic, the ride-control request and the damping
  // mode must already be computed. When damping is disabled the request passes this block
  // unchanged and lift_up_epd_limit keeps its last value.
  kcg_real request = outC->lift_auto.out;
  if (outC->lift_epd_enable) {
    const bool standard = outC->EPDModeLiftUp == 2;
    const bool raise = outC->RideCtrlReq && CXEHEPDLiftUpIncD_RCOn;
    // With ride control active the offset grows by 1 or 2, so the limit takes hold that much
    // earlier before the upper end.
    const kcg_real d_offset = standard ? CREHEPDLiftUpF_D + (raise ? 1.0f : 0.0f)
                                       : CREHEPDLiftUpF_D_F + (raise ? 2.0f : 0.0f);
    const kcg_real minimum = standard ? CREHEPDLiftUpJMin : CREHEPDLiftUpJMin_F;
    const kcg_real range = standard ? CREHEPDLiftUpFred : CREHEPDLiftUpFred_F;
    const kcg_real middle = standard ? CREHEPDLiftUp_Y2 : CREHEPDLiftUp_Y2_F;
    kcg_real limit = 100.0f;
    if (outC->EPDModeLiftUp != 0 || in.EPDForce) {
      // The distance left to the upper end after the offset selects the limit. At position 90 with
      // an offset of 2 it is 8; once the range or more remains the limit is 100, and from position
      // 98 on it rests at the minimum.
      limit = SqrtParabola(100.0f - in.LiftCylPos - d_offset, range, minimum, middle, 100.0f);
    }
    // A quadratic through three points can bulge beyond its end values, so the result is held
    // within the percent range.
    outC->lift_up_epd_limit = ctl_clamp_real(limit, 0.0f, 100.0f);
    // Only raising is limited; a lowering request passes down to -100 because the upper end
    // position does not concern it.
    request = ctl_clamp_real_hi_first(request, -100.0f, outC->lift_up_epd_limit);
  }
  LiftDnFilter_HLPos_EHFunctions(request, in.LiftCylPos, in.GammaSensState, in.CurrLimMode, in.TeleLoadMoment,
                                 &outC->lift_dn_filter);
  kcg_real filtered = outC->lift_dn_filter.out;
  if (CXTeleEnable) {
    // The lowering limit arrives as a positive size and is negated here, since lowering requests
    // are negative.
    filtered = ctl_clamp_real_hi_first(filtered, -in.TeleLiftDnLim, in.TeleLiftUpLim);
    HystComp_pkValveControl(filtered, DRWE_HCBoostRedPcMax, DRWE_HCDiffToMaxBoostSt, DDWE_HCBoostRedTm,
                            &outC->hyst_comp);
    filtered = outC->hyst_comp.out;
  }
  // In impulse mode 3 the generator replaces the filtered request altogether. Its value comes from
  // the last cycle because BucketImpulse runs later, with the bucket valve; the first cycle
  // therefore uses 0.
  const kcg_real valve_request =
      DDEHBucketImpulsAutomatic == 3 ? (first ? 0.0f : outC->lift_impulse_req) : filtered;

  // The end of the last active lift automatic starts a short period with the fixed coefficient 0.5
  // in place of the two high-range parameters. LiftAutoHold suppresses its start.
  FallingEdge_digital(in.LiftAutoDn || in.LiftAutoReq2 || in.LiftAutoReq1, &outC->auto_edge);
  OffDelay(!in.LiftAutoHold && outC->auto_edge.out, kAutoEndCoefficientMs, &outC->auto_end_45);
  const bool after_auto = outC->auto_end_45.out;
  LiftCurrMax_EHFunctions(in.EngSpd, in.CurrLimMode, in.LiftSpeedPercent, &outC->lift_curr_max);
  // The filter state saved at the end of the last cycle. It is true after opEH_init without any
  // automatic having run, hence the exception for the first cycle.
  const bool auto_state = !first && outC->prev_lift_auto_state;
  const kcg_real low_up_falling = auto_state ? 0.0f : CREH_AlphaLiftLowUpDn;
  const kcg_real low_dn_falling = auto_state ? 0.0f : CREH_AlphaLiftLowDnDn;
  const kcg_real high_up = after_auto ? 0.5f : CREH_AlphaLiftHighUp;
  const kcg_real high_dn = after_auto ? 0.5f : CREH_AlphaLiftHighDn;

  kcg_real up_mb = CREHLiftUpCurrMoveBegin;
  kcg_real up_max = outC->lift_curr_max.up_max;
  kcg_real dn_mb = CREHLiftDnCurrMoveBegin;
  // The compensation replaces both move-begin currents and the raising maximum. The lowering
  // maximum still comes from LiftCurrMax.
  if (outC->tele_enable_comp) {
    TeleLiftCurrComp_EHFunctions(valve_request, in.EngSpd, in.LiftCylPress, up_max, in.TeleCompEnable,
                                 &outC->tele_lift);
    up_mb = outC->tele_lift.up_move_begin;
    up_max = outC->tele_lift.up_max;
    dn_mb = outC->tele_lift.dn_move_begin;
  }
  const kcg_real dn_max = outC->lift_curr_max.down_max;
  // Boost starts are blocked during parallel guidance, which slows the lift through the currents
  // further down.
  ValveControl_pkValveControl(valve_request, CXEHBoostStartLiftUp && !parallel, CXEHBoostStartLiftDn && !parallel,
                              CDEHPTxFiltLift, CDEHBoostStartTimeLiftUp, CDEHBoostStartTimeLiftDn,
                              CDEHReboostLiftUpDelay, CDEHReboostLiftDnDelay, CREH_AlphaLiftLowUpUp, low_up_falling,
                              CREH_AlphaLiftLowDnUp, low_dn_falling, high_up, high_dn, CREH_AlphaLiftJoyRef,
                              CRWEValveCurrMin, up_mb, up_max, CRWEValveCurrMin, dn_mb, dn_max, CRWEValveCurrMinOpp,
                              CRWEValveCurrMinOpp, CREHLiftUpBoostStartCurr, CREHLiftDnBoostStartCurr,
                              CREHLiftUpBoostStartJoyP, CREHLiftDnBoostStartJoyP, &outC->lift_valve);
  kcg_real up = outC->lift_valve.CurrUp;
  kcg_real dn = outC->lift_valve.CurrDn;
  // Float overrides the finished currents after the valve control has run, so the memories of that
  // operator keep following the request and are up to date when float ends.
  if (in.LiftFloat) {
    dn = CREHFloatOverCurr;
    up = CRWEValveCurrMinOpp;
  }

  // The parallel guidance slows the lift by the last cycle's reduction: 0 % keeps the current, 100 %
  // brings it down to the move-begin current.
  const kcg_real red_1 = first ? 0.0f : outC->stored_red_1;
  // The damping block that forms the reductions runs after the lift, so only last cycle's values
  // exist here. The first cycle takes 0 and ignores whatever a reset left behind.
  const kcg_real red_2 = first ? 0.0f : outC->stored_red_2;
  // Example: a current of 600, a move-begin current of 400 and a reduction of 25 % give 550. A
  // current already at or below move-begin is left alone, since scaling toward that value would
  // raise it.
  const kcg_real lift_dn = parallel && dn > CREHLiftDnCurrMoveBegin
                               ? ScaleAI_ValidatedFunctions(red_2, 0.0f, 100.0f, dn, CREHLiftDnCurrMoveBegin)
                               : dn;
  // The valve percentage is formed from a blend of the unreduced and the reduced current: factor 0
  // takes the former, 1 the latter, and 0.5 turns 600 and 550 into 575. The inverse curve uses the
  // parameter maximum and not the momentary limit, so the percentage refers to the full valve
  // range.
  const kcg_real p = ValveCurveInvers_EHFunctions(
      ScaleAI_ValidatedFunctions(DREHPaExRedLiftSpdFeedbF, 0.0f, 1.0f, dn, lift_dn), CRWEValveCurrMin, dn_mb,
      CREHLiftDnCurrMax, 0.0f);
  const kcg_real lift_up = parallel && up > CREHLiftUpCurrMoveBegin
                               ? ScaleAI_ValidatedFunctions(red_1, 0.0f, 100.0f, up, CREHLiftUpCurrMoveBegin)
                               : up;
  // Lowering has priority and is reported as a negative percentage; the raising side is evaluated
  // only when the lowering side gives nothing.
  outC->lift_valve_pct =
      p > 0.0f ? -p
               : ValveCurveInvers_EHFunctions(ScaleAI_ValidatedFunctions(DREHPaExRedLiftSpdFeedbF, 0.0f, 1.0f, up,
                                                                         lift_up),
                                              CRWEValveCurrMin, up_mb, CREHLiftUpCurrMax, 0.0f);
  outC->LiftValvePct = outC->lift_valve_pct;
  outC->curr_lift_up = lift_up;
  outC->curr_lift_dn = lift_dn;
}

// One impulse mode: the high phase H runs on (on XOR F), the low phase L on H; F is L of the last
// cycle (false in the mode's first cycle). Returns H.
bool ImpulseHighPhase(outC_opEH *outC, int mode, bool on, kcg_int preset) {
  // opEH_init leaves the feedback memories true, so each mode has its own first-call flag. It
  // stays set until the mode has run once, which may be long after the start if the parameter
  // changes.
  const bool feedback = outC->impulse_init[mode] ? false : outC->impulse_feedback[mode] != 0;
  // With the automatic on and no feedback the timer runs for the preset and then sets H. Once the
  // low phase reports back, the inputs are equal, H drops, and the next pulse begins a cycle
  // later.
  TON_ValidatedFunctions(on != feedback, preset, &outC->impulse_high[mode]);
  return outC->impulse_high[mode].out != 0;
}

// Must follow ImpulseHighPhase in the same cycle, as it times the H just written there. The result
// is stored as feedback and is seen only in the next cycle.
void ImpulseLowPhase(outC_opEH *outC, int mode, kcg_int low_preset) {
  TON_ValidatedFunctions(outC->impulse_high[mode].out, low_preset, &outC->impulse_low[mode]);
  outC->impulse_feedback[mode] = outC->impulse_low[mode].out;
  outC->impulse_init[mode] = kcg_false;
}

// The bucket impulse (shaking) automatic on the request v.
kcg_real BucketImpulse(const inC_opEH &in, outC_opEH *outC, kcg_real v) {
  const kcg_int t = ProcessCycleTime_QTX_Lib();
  const kcg_int mode = DDEHBucketImpulsAutomatic;
  kcg_real out = v;
  // Cleared in every cycle and filled only in mode 3, so a change into that mode starts the lift
  // from 0 instead of an old pulse.
  outC->lift_impulse_req = 0.0f;
  if (mode == 1) {
    const bool on = in.BuckImpEnable && v > kImpulseThreshold;
    // The pulse amplitude is twice the request, up to 100. A request of 30 pulses at 60; a request
    // of 60 pulses at 100, and the excess in 2v = 120 lengthens the pulse by 20 % of the way from
    // the minimum to the maximum time.
    const kcg_real amplitude = 2.0f * v < 100.0f ? 2.0f * v : 100.0f;
    const bool high = ImpulseHighPhase(
        outC, 0, on,
        Preset(ScaleAI_ValidatedFunctions(2.0f * v, 100.0f, 200.0f, DREHBuckImpTmHighMin, DREHBuckImpTmHighMax), t));
    // H true means the high time has run out, so it selects the low amplitude. When the automatic
    // is off the request passes unchanged.
    if (on) out = high ? DREHBuckImpAmpLow : amplitude;
    ImpulseLowPhase(
        outC, 0,
        Preset(ScaleAI_ValidatedFunctions(amplitude, 40.0f, 100.0f, DREHBuckImpTmLowMin, DREHBuckImpTmLowMax), t));
  } else if (mode == 2 || mode == 3) {
    // Modes 2 and 3 use timer sets 1 and 2, mode 1 uses set 0, so no mode continues with the timer
    // state of another.
    const int index = mode - 1;
    // Raising the lift alone is enough to start these modes; lowering or dumping requests do not,
    // because both comparisons are signed.
    const bool on = in.BuckImpEnable && (in.LiftJoyReq > kImpulseThreshold || v > kImpulseThreshold);
    const bool high = ImpulseHighPhase(outC, index, on, Preset(DREHBuckImpTmHighMin, t));
    if (on) {
      // The request picks the amplitude on a different range for each phase. At 25, midway between
      // 10 and 40, the strong phase is midway between DREHBuckImpAmpHighMin and 100.
      out = high ? ScaleAI_ValidatedFunctions(v, 55.0f, 100.0f, DREHBuckImpAmpLow, DREHBuckImpAmpLowJoyMax)
                 : ScaleAI_ValidatedFunctions(v, 10.0f, 40.0f, DREHBuckImpAmpHighMin, 100.0f);
    }
    const kcg_real t_low = ScaleAI_ValidatedFunctions(v, 10.0f, 40.0f, DREHBuckImpTmLowMin, DREHBuckImpTmLowMax);
    if (mode == 3) {
      const kcg_real j = in.LiftJoyReq;
      // The lift generator gets its times with a cycle of 0, so nothing is taken off for the
      // feedback delay. Preset then serves only to convert and limit the value.
      ImpulsGenLowStart_EHFunctions(j, on, ScaleAI_ValidatedFunctions(j, 15.0f, 50.0f, 30.0f, 100.0f),
                                    ScaleAI_ValidatedFunctions(j, 50.0f, 100.0f, 0.0f, 100.0f),
                                    Preset(DREHBuckImpTmHighMin, 0), Preset(t_low, 0), &outC->lift_impulse);
      // LiftPath picks this up in the next cycle.
      outC->lift_impulse_req = outC->lift_impulse.out;
    }
    ImpulseLowPhase(outC, index, Preset(t_low, t));
  }
  return out;
}

// Bucket valve (frame step 10).
void BucketValve(const inC_opEH &in, outC_opEH *outC, kcg_real request, kcg_bool boost_release) {
  // The telescope limiter also receives the request from before damping, next to the damped one.
  kcg_real v = request;
  if (CXTeleEnable) v = TeleFD_BuckLim_EHFunctions(outC->aggr.request, request, in.TeleBuckDnLim, in.TeleBuckUpLim);
  // Called in every cycle even without shaking, because the timers and the lift request for the
  // next cycle are kept up there.
  v = BucketImpulse(in, outC, v);

  kcg_real up_mb = CREHBuckUpCurrMoveBegin, up_max = outC->aggr.up_max;
  kcg_real dn_mb = CREHBuckDnCurrMoveBegin, dn_max = outC->aggr.down_max;
  if (outC->tele_enable_buck) {
    // Takes the lift valve percentage of this cycle, so LiftPath must run before the bucket valve.
    TeleBuckCurrComp_EHFunctions(v, outC->lift_valve_pct, in.EngSpd, up_max, dn_max, in.BuckCylPress,
                                 in.TeleCompEnable, &outC->tele_buck);
    up_mb = outC->tele_buck.up_move_begin;
    up_max = outC->tele_buck.up_max;
    dn_mb = outC->tele_buck.dn_move_begin;
    dn_max = outC->tele_buck.dn_max;
  }
  // The boost current for raising the bucket moves from its low to its normal value as the lift
  // goes from 40 to 60; at 50 it is the mean of the two.
  const kcg_real boost_up =
      ScaleAI_ValidatedFunctions(in.LiftCylPos, 40.0f, 60.0f, CREHBuckUpBoostStartCurrLow, CREHBuckUpBoostStartCurr);
  // The damping block can withhold the boost start in both directions through boost_release. The
  // two zeros stand where the lift passes its reboost delays.
  ValveControl_pkValveControl(v, boost_release && CXEHBoostStartBuckUp, boost_release && CXEHBoostStartBuckDn,
                              CDEHPTxFiltBuck, CDEHBoostStartTimeBuckUp, CDEHBoostStartTimeBuckDn, 0, 0,
                              CREH_AlphaBuckLowUpUp, CREH_AlphaBuckLowUpDn, CREH_AlphaBuckLowDnUp,
                              CREH_AlphaBuckLowDnDn, CREH_AlphaBuckHighUp, CREH_AlphaBuckHighDn, CREH_AlphaBuckJoyRef,
                              CRWEValveCurrMin, up_mb, up_max, CRWEValveCurrMin, dn_mb, dn_max, CRWEValveCurrMinOpp,
                              CRWEValveCurrMinOpp, boost_up, CREHBuckDnBoostStartCurr, CREHBuckUpBoostStartJoyP,
                              CREHBuckDnBoostStartJoyP, &outC->buck_valve);
  // Same sign rule as for the lift: a lowering current gives a negative percentage and takes
  // precedence, measured against the parameter maximum and not the aggressiveness limit.
  const kcg_real d =
      ValveCurveInvers_EHFunctions(outC->buck_valve.CurrDn, CRWEValveCurrMin, dn_mb, CREHBuckDnCurrMax, 0.0f);
  outC->buck_valve_pct =
      d > 0.0f ? -d
               : ValveCurveInvers_EHFunctions(outC->buck_valve.CurrUp, CRWEValveCurrMin, up_mb, CREHBuckUpCurrMax, 0.0f);
  outC->BuckValvePct = outC->buck_valve_pct;
}

// Fixes which signal has which index in the histories and velocities; the assignments of the four
// velocity outputs in opEH_step depend on this order.
void Samples(const inC_opEH &in, kcg_real x[EH_VEL_SIGNALS]) {
  x[0] = in.LiftCylPos;
  x[1] = in.BuckCylPos;
  x[2] = in.BuckAngle;
  x[3] = in.FPos;
}

}  // namespace

// Slope of the least-squares line through the newest sample x0 and the w - 1 samples before it,
// where h[0] is the most recent of these. For w = 5 the weights are 2, 1, 0, -1, -2 and the
// divisor 10: samples 20, 15, 10, 5, 0 give 50 / 10 = 5 per cycle, then divided by dt. The caller
// must supply a dt other than 0 and at least w - 1 history values. A longer window smooths more
// but lags more.
kcg_real opEH_velocity(kcg_real x0, const kcg_real *h, kcg_int w, kcg_real dt) {
  const bool window = w >= 5 && w <= 21 && w % 2 == 1;
  // Even windows, or ones outside 5 to 21, fall back to the plain difference of the last two
  // samples, which needs only h[0].
  if (!window) return (x0 - h[0]) / dt;
  const int m = (w - 1) / 2;
  // Weight +m on x[0] down to -m on x[-2m]. The sum runs in double: samples near the float range
  // must not overflow to infinities of both signs on the way (a NaN), only the result may.
  double sum = static_cast<double>(m) * x0;
  for (int j = 1; j <= 2 * m; ++j) sum += static_cast<double>(m - j) * h[j - 1];
  // The sum of the squared weights from -m to m, for example 10 for m = 2 and 770 for m = 10.
  const double divisor = static_cast<double>(m * (m + 1) * (2 * m + 1)) / 3.0;
  return static_cast<kcg_real>(sum / (static_cast<double>(dt) * divisor));
}

namespace {

// No signal of the working equipment (percent, degrees, bar, rpm, lengths) comes near a million.
constexpr kcg_real kSignalLimit = 1.0e6f;

// Signals from outside that are not numbers count as 0, as the kinematics does with its angles, and
// a value beyond a million as a million: a NaN, or an overflow in a filter or a controller, would
// otherwise stay in their memories for good.
inC_opEH Finite(const inC_opEH &in) {
  inC_opEH out = in;
  // The list names the members one by one, so a real added to inC_opEH must be entered here too or
  // it reaches the filters unchecked. The pointers refer to the copy; the caller's record stays as
  // it is.
  kcg_real *const reals[] = {
      &out.LiftJoyReq,    &out.BuckJoyReq,     &out.Gamma,        &out.EngSpd,        &out.BuckAggrFactUp,
      &out.BuckAggrFactDn, &out.LiftCylLen,    &out.LiftCylPos,   &out.BuckAngle,     &out.BuckCylLen,
      &out.BuckCylPos,    &out.BuckCylPosEPD,  &out.PivotHeight,  &out.FLength,       &out.FPos,
      &out.LiftSpeedPercent, &out.TravelSpd,   &out.LiftAutoUpper, &out.LiftAutoLower, &out.BuckRetTarget,
      &out.LPBuckAngle,   &out.unused_40,      &out.LPLiftCylPos, &out.LiftAutoIn10,  &out.LiftAutoIn11,
      &out.TeleLiftDnLim, &out.TeleLiftUpLim,  &out.TeleLoadMoment, &out.TeleBuckUpLim, &out.TeleBuckDnLim,
      &out.BuckCylPress,  &out.LiftCylPress,   &out.Inclination,  &out.LiftAutoIn12};
  // The test for NaN stands before the limit because comparisons with NaN are false and cannot be
  // relied on to catch it. Infinities end at plus or minus one million.
  for (kcg_real *r : reals) *r = std::isnan(*r) ? 0.0f : ctl_clamp_real(*r, -kSignalLimit, kSignalLimit);
  return out;
}

}  // namespace

void opEH_init(outC_opEH *outC) {
  // Declared values: reals and ints 0, bools true (every bool memory is decided in the first cycle
  // of its computation, so none of them is read before it is written).
  *outC = outC_opEH{};
  // The empty record above has every flag false, so the flags that start true are listed here. A
  // started flag that is true keeps a travel time from counting as armed unless the cylinder is
  // really outside its window.
  kcg_bool *const bools[] = {
      &outC->RideCtrlReq, &outC->MechStop, &outC->EPDResetActive, &outC->lp_reached, &outC->rc_spd_fwd,
      &outC->rc_spd_bwd, &outC->sw_window_reached, &outC->lp_spd_fwd, &outC->init, &outC->ff_init,
      &outC->epd_block_init, &outC->buck_differs, &outC->lift_travel.armed, &outC->lift_travel.started,
      &outC->buck_travel.armed, &outC->buck_travel.started, &outC->lp_latch, &outC->sw_latch, &outC->upper_latch,
      &outC->mode3_latch, &outC->prev_lp_spd_fwd, &outC->prev_rc_spd_bwd, &outC->prev_rc_spd_fwd,
      &outC->prev_lift_auto_state, &outC->tele_enable_comp, &outC->tele_enable_buck, &outC->epd_block_enable,
      &outC->lift_epd_enable, &outC->en_bucket_up_auto, &outC->en_parallel, &outC->en_look_ahead, &outC->en_range,
      &outC->en_epd_table, &outC->en_polynomial};
  for (kcg_bool *b : bools) *b = kcg_true;
  for (kcg_bool &f : outC->ptn_cyl_init) f = kcg_true;
  for (kcg_bool &f : outC->ptn_err_init) f = kcg_true;
  for (kcg_bool &f : outC->impulse_init) f = kcg_true;
  for (kcg_bool &f : outC->impulse_feedback) f = kcg_true;
  for (auto &t : outC->impulse_low) TON_init_ValidatedFunctions(&t);
  for (auto &t : outC->impulse_high) TON_init_ValidatedFunctions(&t);
  ImpulsGenLowStart_init_EHFunctions(&outC->lift_impulse);
  BuckCylOverload_init_EHFunctions(&outC->overload);
  DC_TOTIncrease_init_EHFunctions(&outC->tot);
  CheckMechStop_init_EHFunctions(&outC->mech_stop);
  ValveControl_init_pkValveControl(&outC->buck_valve);
  TeleBuckCurrComp_init_EHFunctions(&outC->tele_buck);
  opeh::InitEpdBlock(outC);
  ValveControl_init_pkValveControl(&outC->lift_valve);
  TeleLiftCurrComp_init_EHFunctions(&outC->tele_lift);
  LiftCurrMax_init_EHFunctions(&outC->lift_curr_max);
  OffDelay_init(&outC->auto_end_45);
  FallingEdge_init_digital(&outC->auto_edge);
  HystComp_init_pkValveControl(&outC->hyst_comp);
  LiftDnFilter_HLPos_init_EHFunctions(&outC->lift_dn_filter);
  TOFF_init_ValidatedFunctions(&outC->vxr_pulse);
  RisingEdge_init_digital(&outC->vxr_edge);
  for (auto &t : outC->rc_timers) TON_init_ValidatedFunctions(&t);
  Lift_Automatic_init_EHFunctions(&outC->lift_auto);
  JoyReqFilt_LookF_init_EHFunctions(&outC->joy_filter);
  for (auto &t : outC->lp_timers) TON_init_ValidatedFunctions(&t);
  BucketAggr_init_EHFunctions(&outC->aggr);
  OffDelay_init(&outC->auto_func_end);
  Ramp1Time_init(&outC->buck_ramp);
  OffDelay_init(&outC->buck_ramp_hold);
}

// Restarts the first-cycle behaviour without clearing the record: it sets the first-cycle flags
// and resets the operators, while outputs, latches and histories keep their old values. Most of
// these are then overwritten or ignored while init is set, so a new memory needs either a line
// here or a branch on the first cycle in the step.
void opEH_reset(outC_opEH *outC) {
  outC->init = kcg_true;
  for (kcg_bool &f : outC->ptn_cyl_init) f = kcg_true;
  for (kcg_bool &f : outC->ptn_err_init) f = kcg_true;
  outC->ff_init = outC->epd_block_init = kcg_true;
  for (kcg_bool &f : outC->impulse_init) f = kcg_true;
  outC->param_set = 0;
  for (auto &t : outC->impulse_low) TON_reset_ValidatedFunctions(&t);
  for (auto &t : outC->impulse_high) TON_reset_ValidatedFunctions(&t);
  ImpulsGenLowStart_reset_EHFunctions(&outC->lift_impulse);
  BuckCylOverload_reset_EHFunctions(&outC->overload);
  DC_TOTIncrease_reset_EHFunctions(&outC->tot);
  CheckMechStop_reset_EHFunctions(&outC->mech_stop);
  ValveControl_reset_pkValveControl(&outC->buck_valve);
  TeleBuckCurrComp_reset_EHFunctions(&outC->tele_buck);
  opeh::ResetEpdBlock(outC);
  ValveControl_reset_pkValveControl(&outC->lift_valve);
  TeleLiftCurrComp_reset_EHFunctions(&outC->tele_lift);
  LiftCurrMax_reset_EHFunctions(&outC->lift_curr_max);
  OffDelay_reset(&outC->auto_end_45);
  FallingEdge_reset_digital(&outC->auto_edge);
  HystComp_reset_pkValveControl(&outC->hyst_comp);
  LiftDnFilter_HLPos_reset_EHFunctions(&outC->lift_dn_filter);
  TOFF_reset_ValidatedFunctions(&outC->vxr_pulse);
  RisingEdge_reset_digital(&outC->vxr_edge);
  for (auto &t : outC->rc_timers) TON_reset_ValidatedFunctions(&t);
  Lift_Automatic_reset_EHFunctions(&outC->lift_auto);
  JoyReqFilt_LookF_reset_EHFunctions(&outC->joy_filter);
  for (auto &t : outC->lp_timers) TON_reset_ValidatedFunctions(&t);
  BucketAggr_reset_EHFunctions(&outC->aggr);
  OffDelay_reset(&outC->auto_func_end);
  Ramp1Time_reset(&outC->buck_ramp);
  OffDelay_reset(&outC->buck_ramp_hold);
}

// One control cycle. The blocks pass values through outC, so their order is part of the function:
// later blocks read what earlier ones wrote in this cycle, and the feedback from damping and
// impulse to the lift is one cycle old.
void opEH_step(const inC_opEH *inp, outC_opEH *outC) {
  // Everything below reads the limited copy; using inp directly would bypass the protection of the
  // filter memories.
  const inC_opEH in = Finite(*inp);
  // Captured once, since outC->init is cleared before the step ends while the flag is still valid
  // for this cycle.
  const bool first = outC->init != 0;
  const bool parallel = MXEHParallelExecution && CXEHParallelExecution;

  // 1. Copies of the telescope enable for the compensations.
  outC->tele_enable_comp = CXTeleEnable;
  // The damping block is also needed on a telescopic machine without end-position damping, whereas
  // the lift damping follows only its own parameter or the forced input.
  outC->tele_enable_buck = CXTeleEnable;

  // 2. Bucket request.
  BucketRequest(in, outC, first);

  // 3. Enables of the damping blocks.
  outC->epd_block_enable = CXEHEndPosDamping || CXTeleEnable;
  outC->lift_epd_enable = in.EPDForce || CXEHEndPosDamping;

  // 4. Load position, joystick filter, lift automatic.
  LoadPosition(in, outC, first);
  kcg_real lift_request = in.LiftJoyReq;
  // The filter takes lp_reached as just decided by LoadPosition. With the filter switched off the
  // joystick goes straight to the automatic.
  if (CXEHJoyReqFiltLookF) {
    JoyReqFilt_LookF_EHFunctions(in.LiftJoyReq, CREHJoyReqFiltLookFTm, CREHJoyReqFiltLookFAlpha,
                                 CDEHJoyReqFiltLookFSize, outC->lp_reached, &outC->joy_filter);
    lift_request = outC->joy_filter.out;
  }
  Lift_Automatic_EHFunctions(lift_request, in.LiftCylPos, in.LiftAutoReq1, in.LiftAutoReq2, in.LiftAutoDn,
                             in.LiftAutoHold, in.EngSpd, in.LiftAutoUpper, in.LiftAutoLower, in.LiftAutoIn10,
                             in.LiftAutoIn11, in.LiftAutoIn12, &outC->lift_auto);

  // 5. End-position damping reset by the load-moment system.
  VXREPDReset_VXROption(in.VXRCmd, in.VXRCmdValid, in.EPDModeBuckUpIn, in.EPDModeBuckDnIn, in.EPDModeLiftUpIn,
                        &outC->EPDModeBuckUp, &outC->EPDModeBuckDn, &outC->EPDModeLiftUp, &outC->EPDResetActive);

  // 6. Ride-control conditions, velocity history, lift travel-time arming.
  RideControlConditions(in, outC, first);
  kcg_real x[EH_VEL_SIGNALS];
  Samples(in, x);
  if (first) {
    // Filling the whole history with the present sample makes the first velocities 0, because the
    // weights add up to 0; otherwise old or zero entries would show as a jump.
    for (int s = 0; s < EH_VEL_SIGNALS; ++s) {
      for (kcg_real &h : outC->history[s]) h = x[s];
    }
  }
  TravelArm(&outC->lift_travel, first, in.LiftCylPos, CREHLiftTmMeasLenCylMin, CREHLiftTmMeasLenCylMax);

  // 7. Ride-control request.
  outC->RideCtrlReq = RideControlRequest(in, outC);

  // 8. Lift.
  LiftPath(in, outC, first, parallel);

  // 9. Bucket end-position damping and parallel guidance.
  kcg_real bucket_request = outC->aggr.request;
  // Without the damping block nothing withholds the boost start.
  kcg_bool boost_release = kcg_true;
  if (outC->epd_block_enable) {
    const opeh::EpdResult epd = opeh::BucketEpdBlock(in, outC->aggr.request, outC);
    bucket_request = epd.request;
    boost_release = epd.boost_release;
  } else {
    // LiftPath reads these in the next cycle. Without clearing them a switched-off block would go
    // on slowing the lift with its last reductions.
    outC->stored_red_1 = outC->stored_red_2 = 0.0f;
  }

  // 10. Bucket valve.
  BucketValve(in, outC, bucket_request, boost_release);

  // 11. Velocities.
  const kcg_real dt = GetCycleTime();
  // Runs before the histories are shifted, so entry 0 is still the sample of the previous cycle.
  for (int s = 0; s < EH_VEL_SIGNALS; ++s) {
    outC->vel[s] = opEH_velocity(x[s], outC->history[s], CDEHGolayWindowSize_dy, dt);
  }
  outC->LiftCylVel = outC->vel[0];
  outC->BuckCylVel = outC->vel[1];
  outC->BuckAngleVel = outC->vel[2];
  outC->FPosVel = outC->vel[3];

  // 12. Currents.
  if (MXEHTestCurr) {
    // The test currents replace all four outputs only here, after the valve controls have run; the
    // valve percentages still show the computed currents and not the test values.
    outC->curr_lift_up = MREHLiftUpTestCurr;
    outC->curr_lift_dn = MREHLiftDnTestCurr;
    outC->curr_buck_up = MREHBuckUpTestCurr;
    outC->curr_buck_dn = MREHBuckDnTestCurr;
  } else {
    outC->curr_buck_up = outC->buck_valve.CurrUp;
    outC->curr_buck_dn = outC->buck_valve.CurrDn;
  }
  outC->LiftUpCurr = outC->curr_lift_up;
  outC->LiftDnCurr = outC->curr_lift_dn;
  outC->BuckUpCurr = outC->curr_buck_up;
  outC->BuckDnCurr = outC->curr_buck_dn;

  // 13. Travel times; the general first-cycle flag ends between the two.
  const kcg_int cycle = ProcessCycleTime_QTX_Lib();
  TravelCount(&outC->lift_travel, first, in.LiftCylPos, CREHLiftTmMeasLenCylMin, CREHLiftTmMeasLenCylMax, cycle,
              &outC->lift_travel_ms);
  outC->init = kcg_false;
  // Passes false instead of the first-cycle flag, so the bucket measurement works from its stored
  // memories in every cycle, including the first after a start or a reset. Arming still precedes
  // counting.
  TravelArm(&outC->buck_travel, false, in.BuckCylPos, CREHBuckTmMeasLenCylMin, CREHBuckTmMeasLenCylMax);
  TravelCount(&outC->buck_travel, false, in.BuckCylPos, CREHBuckTmMeasLenCylMin, CREHBuckTmMeasLenCylMax, cycle,
              &outC->buck_travel_ms);

  // 14.-17. Small outputs.
  CheckMechStop_EHFunctions(in.MechStopSwitch, in.FLength, in.Gamma, in.BuckSensState, &outC->mech_stop);
  outC->MechStop = outC->mech_stop.out;
  DC_TOTIncrease_EHFunctions(in.LiftCylPos, in.BuckAngle, in.LPBuckAngle, in.LiftCylPress, in.TravelSpd,
                             in.Inclination, &outC->tot);
  outC->TotIncFactor = outC->tot.out;
  outC->TankPreloadCurr = CXWETankPreLoadVlvEna ? CRWETankPreLoadCurrMax : 0.0f;
  BuckCylOverload_EHFunctions(in.BuckCylPress, in.BuckCylPosEPD, &outC->overload);
  outC->BuckCylOverload = outC->overload.out;

  // 18. Memories of the next cycle.
  outC->buck_differs = std::fabs(in.BuckJoyReq - outC->transition[1]) >= kDiffersBy;
  for (int s = 0; s < EH_VEL_SIGNALS; ++s) {
    // Shifts from the oldest entry downward. In the other direction the newest value would be
    // copied through the whole history.
    for (int j = EH_VEL_HISTORY - 1; j > 0; --j) outC->history[s][j] = outC->history[s][j - 1];
    outC->history[s][0] = x[s];
  }
  // Saved last so that the next cycle sees the final state of this one; LiftPath and
  // RideControlConditions read these copies.
  outC->prev_lift_auto_state = outC->lift_auto.filter_active;
  outC->prev_lp_spd_fwd = outC->lp_spd_fwd;
  outC->prev_rc_spd_bwd = outC->rc_spd_bwd;
  outC->prev_rc_spd_fwd = outC->rc_spd_fwd;
}

// Flat-argument form of the step for callers without an input record. It keeps no state of its
// own: the arguments are packed into an inC_opEH and everything lasting is in outC.
void opEH(kcg_real LiftJoyReq, kcg_real BuckJoyReq, kcg_real Gamma, kcg_bool RCEnable, kcg_real EngSpd,
          kcg_real BuckAggrFactUp, kcg_real BuckAggrFactDn, kcg_bool LiftAutoReq1, kcg_bool LiftAutoReq2,
          kcg_bool LiftAutoDn, kcg_bool BuckRetUp, kcg_bool BuckRetDn, kcg_bool BuckUpForce, kcg_bool LiftAutoHold,
          kcg_bool AutoFuncActive, kcg_bool LiftFloat, kcg_bool in17, kcg_int RCMode, kcg_real in19,
          kcg_real LiftCylPos, kcg_real BuckAngle, kcg_real BuckCylLen, kcg_real BuckCylPos, kcg_real BuckCylPosEPD,
          kcg_real PivotHeight, kcg_real FLength, kcg_real FPos, kcg_int BuckSensState, kcg_int GammaSensState,
          kcg_real in30, kcg_real TravelSpd, kcg_int EPDModeLiftUpIn, kcg_int EPDModeBuckUpIn,
          kcg_int EPDModeBuckDnIn, kcg_int CurrLimMode, kcg_real in36, kcg_real in37, kcg_real BuckRetTarget,
          kcg_real LPBuckAngle, kcg_real in40, kcg_real LPLiftCylPos, kcg_real in42, kcg_real in43,
          kcg_bool MechStopSwitch, kcg_real TeleLiftDnLim, kcg_real TeleLiftUpLim, kcg_real TeleLoadMoment,
          kcg_real TeleBuckUpLim, kcg_real TeleBuckDnLim, kcg_bool EPDForce, kcg_real BuckCylPress,
          kcg_real LiftCylPress, kcg_real in53, kcg_real in54, kcg_bool VXRCmdValid, kcg_int VXRCmd,
          kcg_bool BuckImpEnable, kcg_bool TeleCompEnable, outC_opEH *outC) {
  // Filled by position, so the order must equal the member order of inC_opEH. Two neighbouring
  // reals exchanged here would compile without complaint and swap their signals.
  const inC_opEH in = {LiftJoyReq,      BuckJoyReq,      Gamma,        RCEnable,       EngSpd,
                       BuckAggrFactUp,  BuckAggrFactDn,  LiftAutoReq1, LiftAutoReq2,   LiftAutoDn,
                       BuckRetUp,       BuckRetDn,       BuckUpForce,  LiftAutoHold,   AutoFuncActive,
                       LiftFloat,       in17,            RCMode,       in19,           LiftCylPos,
                       BuckAngle,       BuckCylLen,      BuckCylPos,   BuckCylPosEPD,  PivotHeight,
                       FLength,         FPos,            BuckSensState, GammaSensState, in30,
                       TravelSpd,       EPDModeLiftUpIn, EPDModeBuckUpIn, EPDModeBuckDnIn, CurrLimMode,
                       in36,            in37,            BuckRetTarget, LPBuckAngle,    in40,
                       LPLiftCylPos,    in42,            in43,         MechStopSwitch, TeleLiftDnLim,
                       TeleLiftUpLim,   TeleLoadMoment,  TeleBuckUpLim, TeleBuckDnLim, EPDForce,
                       BuckCylPress,    LiftCylPress,    in53,         in54,           VXRCmdValid,
                       VXRCmd,          BuckImpEnable,   TeleCompEnable};
  opEH_step(&in, outC);
}
