// End-position damping of the bucket by parabolas in the root of the remaining distance, for the
// bucket angle and the bucket cylinder; the stricter limit wins.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"

namespace {

// Turns the distance left to each end, less an offset, into a limit of 0 to 100 percent, once for
// the angle and once for the cylinder. Down limits are negated to -100 to 0, and the winner of
// each direction goes through we_epd_blend, which EPDContAcc_EHFunctions uses as well. A disabled
// direction gives 100, which is no limit.
kcg_real Parabola(kcg_int enable, kcg_real distance, kcg_real zone, kcg_real end_value, kcg_real midpoint) {
  if (enable == 0) return 100.0f;
  return ctl_clamp_real(we_epd_parabola(distance, zone, end_value, midpoint), 0.0f, 100.0f);
}

}  // namespace

// Mixes each limit with a copy of itself scaled by the request, weighted by the direction's
// factor. With upper 60, request 50 and ku 0.5 the result is 30 + 15 = 45. The lower formula
// mirrors this, as its bracket reduces to lower x -request / 100. A request of 0 or in the other
// direction leaves just the 1 - k share.
void we_epd_blend(kcg_real request, kcg_real upper, kcg_real lower, kcg_real *upper_out, kcg_real *lower_out) {
  const kcg_real ku = CREHEPDBuckUpJoyRedFact;
  const kcg_real kd = CREHEPDBuckDnJoyRedFact;
  *upper_out = upper * (1.0f - ku) + (ctl_clamp_real(request, 0.0f, 100.0f) / 100.0f * upper) * ku;
  *lower_out = lower * (1.0f - kd) + (lower - (ctl_clamp_real(request, -100.0f, 0.0f) + 100.0f) / 100.0f * lower) * kd;
}

void EPDPoly2_init_EHFunctions(outC_EPDPoly2_EHFunctions *outC) {
  outC->lower = outC->upper = outC->lower_copy = outC->upper_copy = 0.0f;
}

void EPDPoly2_reset_EHFunctions(outC_EPDPoly2_EHFunctions *) {}

void EPDPoly2_EHFunctions(kcg_real request, kcg_real angle_pos, kcg_real cyl_pos, kcg_int up_enable,
                          kcg_int down_enable, kcg_real angle_dn_offset, kcg_real angle_dn_zone,
                          kcg_real angle_dn_end, kcg_real angle_dn_mid, kcg_real angle_up_offset,
                          kcg_real angle_up_zone, kcg_real angle_up_end, kcg_real angle_up_mid,
                          kcg_real cyl_dn_offset, kcg_real cyl_dn_zone, kcg_real cyl_dn_end, kcg_real cyl_dn_mid,
                          kcg_real cyl_up_offset, kcg_real cyl_up_zone, kcg_real cyl_up_end, kcg_real cyl_up_mid,
                          outC_EPDPoly2_EHFunctions *outC) {
  const kcg_real up_angle =
      Parabola(up_enable, 100.0f - angle_pos - angle_up_offset, angle_up_zone, angle_up_end, angle_up_mid);
  const kcg_real up_cyl = Parabola(up_enable, 100.0f - cyl_pos - cyl_up_offset, cyl_up_zone, cyl_up_end, cyl_up_mid);
  const kcg_real dn_angle =
      ctl_clamp_real(-Parabola(down_enable, angle_pos - angle_dn_offset, angle_dn_zone, angle_dn_end, angle_dn_mid),
               -100.0f, 0.0f);
  const kcg_real dn_cyl =
      ctl_clamp_real(-Parabola(down_enable, cyl_pos - cyl_dn_offset, cyl_dn_zone, cyl_dn_end, cyl_dn_mid), -100.0f, 0.0f);
  const kcg_real u = up_angle < up_cyl ? up_angle : up_cyl;
  // Both values are 0 or below, so the greater one is the stricter.
  const kcg_real w = dn_angle > dn_cyl ? dn_angle : dn_cyl;
  we_epd_blend(request, u, w, &outC->upper, &outC->lower);
  outC->upper_copy = outC->upper;
  outC->lower_copy = outC->lower;
}
