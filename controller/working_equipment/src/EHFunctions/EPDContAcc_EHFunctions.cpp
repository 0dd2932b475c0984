// End-position damping of the bucket from the run-time's table over the remaining cylinder
// distance, with the valve signal the bucket speed table needs for the reduced speed.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/sensor_checks.h"

namespace {

// For each end of the stroke, looks up a table value for the distance left outside the final zone
// and scales it above a minimum limit; where that yields no more than the minimum, a straight ramp
// inside the final zone takes over. Lower limits are negative, upper ones positive, and
// we_epd_blend combines both with the joystick request. The raw lower limit also decides the boost
// deactivation, and the distance to the lower end gives a speed target that the iteration turns
// into the valve signal.
constexpr kcg_real kZoneMinimum = 10.0f;

// The table's share of the zone scaled above the minimum limit m.
kcg_real TableValue(kcg_real distance, kcg_real final_zone, kcg_real table_zone, outC_LUT_2D_QTX_Lib *lut) {
  // The zone lengths are correction values: a length of 0 must not divide by zero.
  LUT_2D_QTX_Lib(CDEHEPDBucketTableID, DivSave_ValidatedFunctions((distance - final_zone) * 20.0f, table_zone), lut);
  return CXEHEPDCompNonLinSpdBucket ? CompNonLinSpdBucket_EHFunctions(lut->y) : lut->y;
}

// With m = 10 and v = 50 this gives 10 + 0.5 x 90 = 55. A v of 0 or less gives m itself, which the
// caller takes as the sign to use the ramp.
kcg_real Scaled(kcg_real m, kcg_real v) { return m + ctl_clamp_real(v, 0.0f, 100.0f) / 100.0f * (100.0f - m); }

}  // namespace

void EPDContAcc_init_EHFunctions(outC_EPDContAcc_EHFunctions *outC) {
  outC->lower = outC->upper = outC->raw_lower = outC->raw_upper = 0.0f;
  outC->boost_deactivate = kcg_true;
  outC->lower_zone = outC->upper_candidate = outC->third_input = 0.0f;
  outC->distance_lower = outC->distance_upper = outC->signal = 0.0f;
  outC->boost_deactivate_copy = kcg_true;
  PaExCalcBuckSiglReq_Itera_init_EHFunctions_3(&outC->newton);
  LUT_2D_init_QTX_Lib(&outC->lut_upper);
  LUT_2D_init_QTX_Lib(&outC->lut_lower);
}

void EPDContAcc_reset_EHFunctions(outC_EPDContAcc_EHFunctions *outC) {
  PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3(&outC->newton);
  LUT_2D_reset_QTX_Lib(&outC->lut_upper);
  LUT_2D_reset_QTX_Lib(&outC->lut_lower);
}

void EPDContAcc_EHFunctions(kcg_real request, kcg_real position, kcg_real third, kcg_real lower_end,
                            kcg_real upper_end, kcg_real lower_final_zone, kcg_real lower_table_zone,
                            kcg_real lower_end_limit, kcg_real upper_final_zone, kcg_real upper_table_zone,
                            kcg_real upper_end_limit, kcg_real speed_divisor, kcg_real table_point_1,
                            kcg_real table_point_2, kcg_int upper_enable, kcg_int lower_enable,
                            kcg_int telescope_off, outC_EPDContAcc_EHFunctions *outC) {
  outC->third_input = third;

  outC->distance_lower = position - lower_end;
  const kcg_real d1 = outC->distance_lower;
  const kcg_real m = lower_end_limit > kZoneMinimum ? lower_end_limit : kZoneMinimum;
  const kcg_real q = Scaled(m, TableValue(d1, lower_final_zone, lower_table_zone, &outC->lut_lower));
  if (lower_enable == 0) {
    outC->lower_zone = -100.0f;
  } else if (q > m) {
    outC->lower_zone = -q;
  } else {
    // The ramp ends at m, where the table part begins, so the limit has no step there. With an end
    // limit of 0, a final zone of 4 and m = 10, a distance of 1 gives -2.5.
    outC->lower_zone = -ScaleAI_ValidatedFunctions(d1, 0.0f, lower_final_zone, lower_end_limit, m);
  }
  outC->raw_lower = outC->lower_zone;
  // Met once the lower limit's magnitude is down to 10. With lower_end_limit above 10 the
  // magnitude stays above that, and the flag stays false.
  outC->boost_deactivate = outC->raw_lower >= -10.0f && DXEHEPDBoostStBuckDeact;
  outC->boost_deactivate_copy = outC->boost_deactivate;

  outC->distance_upper = upper_end - position;
  const kcg_real d2 = outC->distance_upper;
  const kcg_real v2 = TableValue(d2, upper_final_zone, upper_table_zone, &outC->lut_upper);
  const bool telescope = telescope_off == 0 && upper_end < 99.0f && CXTeleEnable;
  const kcg_real end_value = telescope ? 0.0f : upper_end_limit;
  const kcg_real m2 = telescope ? kZoneMinimum : (upper_end_limit > kZoneMinimum ? upper_end_limit : kZoneMinimum);
  const kcg_real q2 = Scaled(m2, v2);
  outC->upper_candidate = q2 > m2 ? q2 : ScaleAI_ValidatedFunctions(d2, 0.0f, upper_final_zone, end_value, m2);
  // The telescope case damps the upper end even when upper_enable is 0; otherwise a disabled end
  // gives 100, which is no limit.
  outC->raw_upper = (telescope || upper_enable != 0) ? outC->upper_candidate : 100.0f;

  we_epd_blend(request, outC->raw_upper, outC->raw_lower, &outC->upper, &outC->lower);

  // Negative outside the final zone and 0 inside it: with a zone of 5, a distance of 25 and a
  // divisor of 2 the target is -10.
  const kcg_real target = ctl_clamp_real(DivSave_ValidatedFunctions(lower_final_zone - d1, speed_divisor), -100.0f, 0.0f);
  PaExCalcBuckSiglReq_Itera_EHFunctions_3(table_point_2, table_point_1, target, &outC->newton);
  outC->signal = outC->newton.signal;
}
