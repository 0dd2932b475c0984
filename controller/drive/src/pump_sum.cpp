// Pump factor summation, ramp designation and the force-back ramp.
#include "drive/pump_sum.h"

#include <cstring>

#include "ctl/parameters.h"
#include "operators/numeric.h"

namespace {

// Combines the pump factors into one, picks which designation applies, and provides a ramp in two
// phases. The summation selects either a designated value or the ramped normal product and bridges
// certain changes between them with a transit ramp. The designation logic turns conditions and
// their edges into flags, and the two-phase ramp follows an enable signal through its rise and
// fall. The three operators share no state; each compares inputs with values stored in the
// previous cycle, so each instance needs init first and then one call per cycle.
constexpr kcg_int kFull = 1000;
constexpr kcg_real kReached = 5.0f;
constexpr kcg_int kSameValues = 5;
constexpr kcg_real kPhaseDone = 2.0f;


}  // namespace

extern "C" {

// ---- summation ------------------------------------------------------------------------------------

void opPumpSumFac_init_privDrive_pkPump(outC_opPumpSumFac_privDrive_pkPump *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->transit_ramp);
  Ramp1Time_init(&outC->normal_ramp);
  RisingEdge_init_digital(&outC->trigger_rises);
  RisingEdge_init_digital(&outC->transit_rises);
}

// The stored designations and the transit flag survive a reset in memory; the init flag keeps the
// next cycle from taking them for a real change.
void opPumpSumFac_reset_privDrive_pkPump(outC_opPumpSumFac_privDrive_pkPump *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->transit_ramp);
  Ramp1Time_reset(&outC->normal_ramp);
  RisingEdge_reset_digital(&outC->trigger_rises);
  RisingEdge_reset_digital(&outC->transit_rises);
}

void opPumpSumFac_privDrive_pkPump(kcg_int blocking, kcg_int inch, kcg_int alternative, kcg_int reduction_a,
                                   kcg_int upper_limit, kcg_int factor_c, kcg_int value_2, kcg_int value_3,
                                   kcg_int reduction_b, kcg_bool force_1, kcg_bool force_2, kcg_bool disabled,
                                   kcg_bool d2, kcg_bool d3, kcg_bool d1, outC_opPumpSumFac_privDrive_pkPump *outC) {
  const bool first = outC->init != 0;
  const bool any = d2 || d3 || d1;
  const bool previous_d1 = !first && outC->previous_d1;
  const bool previous_d3 = !first && outC->previous_d3;
  const bool previous_none = !first && outC->previous_none;
  // Leaving designation 1 or 3 for none, or entering designation 1 from none, starts a transit.
  const bool trigger = (!any && previous_d1) || (d1 && previous_none) || (previous_d3 && !any);
  RisingEdge_digital(trigger, &outC->trigger_rises);
  // Reaching the target is tested first, so it ends the transit even if a new trigger rises in the
  // same cycle.
  if (!first && outC->reached) {
    outC->transit = kcg_false;
  } else if (outC->trigger_rises.out) {
    outC->transit = kcg_true;
  } else if (first) {
    outC->transit = kcg_false;
  }

  outC->alternative = alternative;
  outC->value_2 = value_2;
  outC->value_3 = value_3;
  // The second designation outranks the third, and both take their value unscaled. Only the
  // alternative is scaled by the inch factor: 800 with inch 500 gives 400. The wide type keeps the
  // product from overflowing before the division.
  outC->designated = d2 ? value_2
                     : d3 ? value_3
                          : ctl_saturate<kcg_int>(static_cast<__int128>(d1 ? alternative : 0) * inch / kFull);
  // Dividing once after all multiplications avoids rounding in between: 800 * 500 * 1000 / 1000000
  // is 400.
  const kcg_int product = ctl_saturate<kcg_int>(static_cast<__int128>(blocking) * inch * factor_c / 1000000);
  outC->limited_product = product < upper_limit ? product : upper_limit;
  // The reductions apply after the upper limit, so they also lower a capped product. 400 with
  // reductions of 900 and 500 becomes 180.
  outC->reduced_product =
      ctl_saturate<kcg_int>(static_cast<__int128>(outC->limited_product) * (static_cast<__int128>(reduction_a) * reduction_b) /
               1000000);
  // Runs even while a designation is selected, so the normal value is up to date when the
  // selection returns to it.
  Ramp1Time(static_cast<kcg_real>(outC->reduced_product), CDPumpNormalRmpTUp, CDPumpNormalRmpTDown,
            CRPumpNormalRampStep, &outC->normal_ramp);
  outC->normal = ctl_trunc_to_int(outC->normal_ramp.out);
  const kcg_int selected = any && !disabled ? outC->designated : outC->normal;

  RisingEdge_digital(outC->transit, &outC->transit_rises);
  kcg_int fed = selected;
  // At the start of a transit the ramp is reset and fed the old selection for one cycle, so that
  // it begins at the value being left. From the next cycle on it gets the new selection.
  if (outC->transit_rises.out) {
    Ramp1Time_reset(&outC->transit_ramp);
    fed = first ? 0 : outC->previous_selected;
  }
  Ramp1Time(static_cast<kcg_real>(fed), CDPumpTransitRmpTup, CDPumpTransitRmpTdwn, 1000.0f, &outC->transit_ramp);
  const kcg_real w = outC->transit ? outC->transit_ramp.out : static_cast<kcg_real>(selected);
  // Forcing overrides only the output; the ramps and the transit go on underneath.
  outC->factor = force_1 || force_2 ? kFull : ctl_trunc_to_int(w);
  outC->factor_copy = outC->factor;

  const kcg_real v = static_cast<kcg_real>(selected);
  // The transit counts as reached within 5 on either side: for a selection of 700, from 695 to
  // 705. The result ends the transit in the next cycle.
  const bool within = v < w ? w <= v + kReached : w >= v - kReached;
  // Requires the transit to have been on in the previous cycle too, so its opening cycle, when the
  // ramp is still fed the old selection, cannot end it. This must be read before the flag is
  // overwritten below.
  outC->reached = !first && outC->previous_transit && within;
  outC->init = kcg_false;
  outC->previous_transit = outC->transit;
  outC->previous_none = !any;
  outC->previous_d1 = d1;
  outC->previous_d3 = d3;
  outC->previous_selected = selected;
}

// ---- designation ----------------------------------------------------------------------------------

void opDesigRamp_init_privDrive_pkPump(outC_opDesigRamp_privDrive_pkPump *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->start_b);
  FallingEdge_init_digital(&outC->cancel_falls);
  FallingEdge_init_digital(&outC->d2_condition_falls);
}

void opDesigRamp_reset_privDrive_pkPump(outC_opDesigRamp_privDrive_pkPump *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->start_b);
  FallingEdge_reset_digital(&outC->cancel_falls);
  FallingEdge_reset_digital(&outC->d2_condition_falls);
}

void opDesigRamp_privDrive_pkPump(kcg_bool d0_enable, kcg_bool cancel, kcg_bool d4_start, kcg_bool d2_condition,
                                  kcg_bool situation_a, kcg_bool situation_b, kcg_bool d3_cancel, kcg_int value_a,
                                  kcg_int value_b, kcg_bool, outC_opDesigRamp_privDrive_pkPump *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  const bool situation = situation_a || situation_b;
  FallingEdge_digital(cancel, &outC->cancel_falls);
  // Starts only when the cancel signal goes away while a situation is still present.
  const bool start = outC->cancel_falls.out && situation;
  outC->previous_start = start;
  RisingEdge_digital(d4_start, &outC->start_b);
  // Widening before the subtraction keeps values far apart from overflowing.
  const int64_t gap = static_cast<int64_t>(value_a) - value_b;
  // Clearing outranks starting. Values within 5 of each other, such as 500 and 496, leave nothing
  // to ramp and end the flag; otherwise it holds until cancelled.
  if (cancel || d2_condition || (gap <= kSameValues && gap >= -kSameValues)) {
    outC->d4 = kcg_false;
  } else if (start || outC->start_b.out) {
    outC->d4 = kcg_true;
  } else if (first) {
    outC->d4 = kcg_false;
  }
  outC->d4_copy = outC->d4;

  const bool previous_d3 = !first && outC->held_d3;
  FallingEdge_digital(d2_condition, &outC->d2_condition_falls);
  // Begins when the second condition goes away and holds itself until one of the three signals
  // ends it.
  outC->d3 = !first && (previous_d3 || outC->d2_condition_falls.out) && !(d3_cancel || d2_condition || cancel);
  outC->held_d3 = outC->d3;
  // Waits for the previous cycle's third designation to be gone. If the condition returns while
  // that one stands, the third drops at once and the second follows a cycle later.
  outC->d2 = d2_condition && !previous_d3;
  // Serves as the fallback when neither the second nor the third applies and there is a cancel or
  // no situation. It is worked out before the next flag, which requires it to be off.
  outC->d1 = outC->d4 || (!outC->d3 && !d2_condition && (cancel || !situation));
  outC->d0 = d0_enable && situation && !cancel && !d2_condition && !outC->d3 && !outC->d1;
  outC->situation_a = situation_a;
  outC->situation_b = situation_b;
  outC->cancel = cancel;
  outC->d2_condition = d2_condition;
}

// ---- two-phase ramp -------------------------------------------------------------------------------

void opDRampCF_init(outC_opDRampCF *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->phase_1_ramp);
  Ramp1Time_init(&outC->phase_2_ramp);
  RisingEdge_init_digital(&outC->enable_rises);
  RisingEdge_init_digital(&outC->enable_rose);
  FallingEdge_init_digital(&outC->enable_falls);
  FallingEdge_init_digital(&outC->phase_1_ends);
}

void opDRampCF_reset(outC_opDRampCF *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->phase_1_ramp);
  Ramp1Time_reset(&outC->phase_2_ramp);
  RisingEdge_reset_digital(&outC->enable_rises);
  RisingEdge_reset_digital(&outC->enable_rose);
  FallingEdge_reset_digital(&outC->enable_falls);
  FallingEdge_reset_digital(&outC->phase_1_ends);
}

void opDRampCF(kcg_bool enable, kcg_real start_1, kcg_real start_2, kcg_real target_1, kcg_real target_2,
               kcg_real rest, kcg_int up_1, kcg_int down_1, kcg_int up_2, kcg_int down_2, outC_opDRampCF *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  // Last cycle's values must be saved before the ramps overwrite them. They are not masked after a
  // reset, so a negative start value then continues from the old one.
  const kcg_real previous_p1 = outC->phase_1_value, previous_p1_target = outC->phase_1_target;
  const kcg_real previous_p2 = outC->phase_2_value, previous_p2_target = outC->phase_2_target;

  RisingEdge_digital(enable, &outC->enable_rises);
  // Fed with the previous enable, this edge comes one cycle after the one above. The first cycle
  // puts the start value on the target, and the next sets the latch and begins the ramp to it.
  RisingEdge_digital(!first && outC->previous_enable, &outC->enable_rose);
  const bool rise = outC->enable_rises.out != 0;
  // A negative start value keeps the current value instead of jumping.
  outC->phase_1_target = rise ? (start_1 >= 0.0f ? start_1 : previous_p1) : enable ? target_1 : rest;
  // Holds until the phase 1 value is within 2 of its target, judged by last cycle's pair.
  outC->phase_1_latch =
      !first && (outC->enable_rose.out ||
                 (outC->phase_1_latch && ctl_abs_real(previous_p1 - previous_p1_target) > kPhaseDone));
  if (!outC->phase_1_latch) Ramp1Time_reset(&outC->phase_1_ramp);
  Ramp1Time(outC->phase_1_target, up_1, down_1, 1000.0f, &outC->phase_1_ramp);
  outC->phase_1_value = outC->phase_1_ramp.out;

  FallingEdge_digital(enable, &outC->enable_falls);
  // Phase 2 starts on the falling enable only if phase 1 has finished ramping; a fall during phase
  // 1 does not set this latch.
  outC->phase_2_latch =
      !first && ((outC->enable_falls.out && !outC->phase_1_latch) ||
                 (outC->phase_2_latch && ctl_abs_real(previous_p2 - previous_p2_target) > kPhaseDone));
  FallingEdge_digital(outC->phase_1_latch, &outC->phase_1_ends);
  if (outC->phase_1_ends.out) {
    outC->phase_2_target = start_2 >= 0.0f ? start_2 : previous_p1;
  } else {
    // Until it is latched, phase 2 follows the last phase 1 value, so it takes over from there.
    outC->phase_2_target = outC->phase_2_latch ? target_2 : previous_p1;
  }
  if (!outC->phase_2_latch) Ramp1Time_reset(&outC->phase_2_ramp);
  Ramp1Time(outC->phase_2_target, up_2, down_2, 1000.0f, &outC->phase_2_ramp);
  outC->phase_2_value = outC->phase_2_ramp.out;

  // Phase 1 has priority if both latches are set, and its value is also the resting output when
  // neither is.
  outC->factor = outC->phase_1_latch   ? outC->phase_1_value
                 : outC->phase_2_latch ? outC->phase_2_value
                                       : outC->phase_1_value;
  outC->previous_enable = enable;
}

}  // extern "C"
