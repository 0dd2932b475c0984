// Dimmable LED light groups: targets from the curves, three smoothing stages per group, the
// dimming level from four display buttons.
#include "ctl/parameters.h"
#include "machine/pkLEDDimmable.h"
#include "operators/math_functions.h"
#include "operators/signal_shaping.h"

namespace {

// Picks a target duty for each light group, smooths it through a chain of low-pass stages and
// passes the result through EMVProtection_pkLEDDimmable. The filter states live in outC and carry
// over between cycles. The level chosen by the buttons is only an output: it affects the duty once
// it comes back as stored_level.
constexpr kcg_real kDegreesPerRadian = 57.2957795130823f;
constexpr kcg_real kSwitchOnDuty = 500.0f;
constexpr kcg_real kFullDuty = 10000.0f;

}  // namespace

extern "C" {

void opLEDDimmable_init(outC_opLEDDimmable *outC) {
  for (int g = 0; g < LED_GROUPS; ++g) {
    outC->duty[g] = 0.0f;
    for (int s = 0; s < LED_FILTER_STAGES; ++s) outC->filter[g][s] = 0.0f;
  }
  outC->level = 0;
  outC->curve_group3 = outC->curve_group1 = outC->curve_front = 0.0f;
  outC->filter_reset = kcg_true;
  for (int i = 0; i < LED_LEVELS; ++i) DispButton_init_Display(&outC->level_button[i]);
  DimmCurve_init_pkLEDDimmable(&outC->curve);
  RisingEdge_init_digital(&outC->switch_on);
}

void opLEDDimmable_reset(outC_opLEDDimmable *outC) {
  outC->filter_reset = kcg_true;
  for (int i = 0; i < LED_LEVELS; ++i) DispButton_reset_Display(&outC->level_button[i]);
  DimmCurve_reset_pkLEDDimmable(&outC->curve);
  RisingEdge_reset_digital(&outC->switch_on);
}

void opLEDDimmable(kcg_bool lights_on, kcg_real curve_input, kcg_real lift_angle_deg, kcg_int lift_status,
                   kcg_real speed_kmh, kcg_int stored_level, kcg_int pressed_key, outC_opLEDDimmable *outC) {
  // Outside 0 to 1 the filter would overshoot or diverge. At 0 there is no smoothing, at 1 the
  // stages hold their old values.
  const kcg_real alpha = Limiter2_lut(CRLEDFilterAggr, 0.0f, 1.0f);
  RisingEdge_digital(lights_on, &outC->switch_on);
  const bool switched_on = outC->switch_on.out != 0;
  // Level 0 or a non-zero lift status bypasses the curves.
  const bool full = stored_level == 0 || lift_status != 0;
  const kcg_real angle_percent =
      DivSave_ValidatedFunctions(lift_angle_deg, CRWEGeo_gammaMax * kDegreesPerRadian) * 100.0f;

  DimmCurve_pkLEDDimmable(angle_percent, curve_input, speed_kmh, stored_level, &outC->curve);
  const kcg_real front = DimmLiftFront_pkLEDDimmable(angle_percent);
  outC->curve_group1 = outC->curve.duty[0];
  outC->curve_group3 = outC->curve.duty[2];
  outC->curve_front = front;

  kcg_real target[LED_GROUPS];
  for (int g = 0; g < LED_GROUPS; ++g) {
    const kcg_real curve = g < LED_CURVE_GROUPS ? outC->curve.duty[g] : front;
    // The edge comes first because lights_on is already true in that cycle.
    if (switched_on) target[g] = kSwitchOnDuty;
    else if (!lights_on) target[g] = 0.0f;
    else if (full) target[g] = kFullDuty;
    else target[g] = curve;
  }
  // Loads all stages with the switch-on duty, so the ramp starts from there and not from an old
  // state.
  if (switched_on) outC->filter_reset = kcg_true;

  for (int g = 0; g < LED_GROUPS; ++g) {
    kcg_real u = target[g];
    for (int s = 0; s < LED_FILTER_STAGES; ++s) {
      const kcg_real previous = outC->filter_reset ? u : outC->filter[g][s];
      // With alpha 0.9, all stages at 500 and a target of 10000, the stages become 1450, 595 and
      // 509.5.
      outC->filter[g][s] = (1.0f - alpha) * u + alpha * previous;
      u = outC->filter[g][s];
    }
    outC->duty[g] = EMVProtection_pkLEDDimmable(u);
  }
  outC->filter_reset = kcg_false;

  outC->level = stored_level;
  // Evaluates every button before one is chosen, as the break below would leave some without their
  // update.
  for (int level = LED_LEVELS - 1; level >= 0; --level) {
    DispButton_Display(pressed_key, LED_KEY_LEVEL_0 + level, &outC->level_button[level]);
  }
  // The highest pressed level wins; without a press the stored level stays.
  for (int level = LED_LEVELS - 1; level >= 0; --level) {
    if (outC->level_button[level].out) {
      outC->level = level;
      break;
    }
  }
}

}  // extern "C"
