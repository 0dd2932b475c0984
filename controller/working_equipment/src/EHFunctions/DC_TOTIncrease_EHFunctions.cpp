// Release factor of the working equipment: 100 % while lift position, bucket angle to the load
// position, lift pressure, travel speed and inclination are inside their limits, falling to 0 over
// each band beyond.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/sensor_checks.h"
#include "working_equipment/EHFunctions_opEH.h"

void DC_TOTIncrease_init_EHFunctions(outC_DC_TOTIncrease_EHFunctions *outC) { outC->out = outC->out_copy = 0.0f; }

void DC_TOTIncrease_reset_EHFunctions(outC_DC_TOTIncrease_EHFunctions *) {}

namespace {
// 100 up to the maximum, 0 at maximum + band.
kcg_real Falling(kcg_real x, kcg_real maximum, kcg_real band) {
  return ScaleAI_ValidatedFunctions(x, maximum, maximum + band, 100.0f, 0.0f);
}
}  // namespace

void DC_TOTIncrease_EHFunctions(kcg_real lift_cyl_pos, kcg_real bucket_angle, kcg_real lp_bucket_angle,
                                kcg_real lift_cyl_press, kcg_real travel_speed, kcg_real inclination,
                                outC_DC_TOTIncrease_EHFunctions *outC) {
  const kcg_real a = Falling(lift_cyl_pos, CRWEDC_TOTIncLiftCylPcMax, CRWEDC_TOTIncLiftCylPcMaxD);
  const kcg_real b = Falling(bucket_angle - lp_bucket_angle, CRWEDC_TOTIncSWLPDiffMax, CRWEDC_TOTIncSWLPDiffMaxD);
  const kcg_real c = Falling(lift_cyl_press, CRWEDC_TOTIncLiftCylPrsMax, CRWEDC_TOTIncLiftCylPrsMaxD);
  const kcg_real d = Falling(std::fabs(travel_speed), CRWEDC_TOTIncVelocityMax, CRWEDC_TOTIncVelocityMaxD);
  const kcg_real e = ScaleAI_ValidatedFunctions(inclination, CRWEDC_TOTIncInclinationMin - CRWEDC_TOTIncInclinationMinD,
                                                CRWEDC_TOTIncInclinationMin, 0.0f, 100.0f);
  outC->out = Min3_math_real(Min3_math_real(a, b, c), d, e);
  outC->out_copy = outC->out;
}
