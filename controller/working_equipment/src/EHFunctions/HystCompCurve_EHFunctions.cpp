// Hysteresis compensation of two currents: lowered in proportion to the request's fall below its
// recent peak, by an offset that decreases with engine speed.
#include "working_equipment/EHFunctions.h"

#include "operators/sensor_checks.h"

// Tracks a peak that follows a rising x at once, holds while x falls and is pulled along when x
// drops more than request_offset below it. The gap between peak and x is scaled to a current
// offset and taken off both currents alike. After a reset the peak starts again from the next x.
void HystCompCurve_init_EHFunctions(outC_HystCompCurve_EHFunctions *outC) {
  outC->first = 0.0f;
  outC->second = 0.0f;
  outC->init = kcg_true;
  outC->held_peak = 0.0f;
}

void HystCompCurve_reset_EHFunctions(outC_HystCompCurve_EHFunctions *outC) { outC->init = kcg_true; }

void HystCompCurve_EHFunctions(kcg_real x, kcg_real request_offset, kcg_real current_offset,
                               kcg_real first_current, kcg_real second_current, kcg_real engine_speed,
                               outC_HystCompCurve_EHFunctions *outC) {
  kcg_real m = outC->init ? x : outC->held_peak;
  outC->init = kcg_false;
  if (x > m) m = x;
  // With request_offset 10 and a peak of 60, an x of 45 pulls the peak to 55, and the full offset
  // applies. At 0.1 or below the peak drops to 0.
  const kcg_real limit = x > 0.1f ? x + request_offset : 0.0f;
  outC->held_peak = m >= limit ? limit : (m > 0.0f ? m : 0.0f);

  static const kcg_real kSpeeds[3] = {900.0f, 1500.0f, 2500.0f};
  const kcg_real offsets[3] = {current_offset, 0.6f * current_offset, 0.4f * current_offset};
  const kcg_real g = we_breakpoints(ctl_clamp_real(engine_speed, 900.0f, 2500.0f), kSpeeds, offsets, 3);
  const kcg_real compensation = ScaleAI_ValidatedFunctions(outC->held_peak - x, 0.0f, request_offset, 0.0f, g);
  outC->first = first_current - compensation;
  outC->second = second_current - compensation;
}
