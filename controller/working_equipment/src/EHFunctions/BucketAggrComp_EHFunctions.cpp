// Bucket aggressiveness gains: the bucket angle one percent of tilt stroke further out gives the
// linkage's transmission ratio; a steep ratio reduces the request, the driver's factors shift it.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/sensor_checks.h"
#include "working_equipment/EHFunctions_opEH.h"

// Runs the linkage geometry for a cylinder position one percent beyond the present one, through
// the telescopic or the geoF_Z functions as CXTeleEnable selects, and takes the distance of the
// resulting angle from the given bucket angle. Gain turns that distance into one percentage per
// direction, and the request is scaled along lines through zero that end at these gains. Init and
// reset pass on to all four geometry records, though a cycle runs just one pair.
void BucketAggrComp_init_EHFunctions(outC_BucketAggrComp_EHFunctions *outC) {
  outC->request = outC->angle_per_percent = outC->angle_per_percent_copy = 0.0f;
  outC->up_gain = outC->down_gain = 0.0f;
  Vor_Gamma_Omega2SW_init_geoTele(&outC->tele_sw);
  Rueck_LKZ2Omega_init_geoTele(&outC->tele_omega);
  Vor_Omega_Gamma2SW_init_geoF_Z(&outC->zbar_sw);
  Rueck_Gamma_LKZ2Omega_init_geoF_Z(&outC->zbar_omega);
}

void BucketAggrComp_reset_EHFunctions(outC_BucketAggrComp_EHFunctions *outC) {
  Vor_Gamma_Omega2SW_reset_geoTele(&outC->tele_sw);
  Rueck_LKZ2Omega_reset_geoTele(&outC->tele_omega);
  Vor_Omega_Gamma2SW_reset_geoF_Z(&outC->zbar_sw);
  Rueck_Gamma_LKZ2Omega_reset_geoF_Z(&outC->zbar_omega);
}

namespace {
// Gain in percent of one side for its aggressiveness factor f at the angle change a.
kcg_real Gain(kcg_real f, kcg_real a) {
  // A factor above 1 lifts the value reached at the steep end: at 1.2 r is 100, so the angle
  // change no longer reduces the gain.
  const kcg_real r = ScaleAI_ValidatedFunctions(f, 1.0f, 1.2f, DREHBuckAggrSWpLKZPrcRed, 100.0f);
  const kcg_real s = ctl_clamp_real(
      ScaleAIExtrapol_ValidatedFunctions(a, DREHBuckAggrSWpLKZPrcMin, DREHBuckAggrSWpLKZPrcMax, 100.0f, r), 50.0f,
      100.0f);
  // A factor below 1 takes up to 20 points off after the clamp: at 0.8 a value of 100 becomes 80,
  // and 50 becomes 30.
  return s - ScaleAI_ValidatedFunctions(f, 0.8f, 1.0f, 20.0f, 0.0f);
}
}  // namespace

void BucketAggrComp_EHFunctions(kcg_real factor_up, kcg_real factor_down, kcg_real cyl_percent, kcg_real gamma_deg,
                                kcg_real bucket_angle_deg, kcg_real request, outC_BucketAggrComp_EHFunctions *outC) {
  const kcg_real gamma = GradToRad_Trigonometrie(gamma_deg);
  // Near full stroke the extra percent passes 100, so the scale has to extrapolate beyond
  // CRWEGeo_ZZMAX.
  const kcg_real length =
      ScaleAIExtrapol_ValidatedFunctions(cyl_percent + 1.0f, 0.0f, 100.0f, CRWEGeo_ZZ0, CRWEGeo_ZZMAX);
  kcg_real angle = 0.0f;
  if (CXTeleEnable) {
    Rueck_LKZ2Omega_geoTele(length, &outC->tele_omega);
    Vor_Gamma_Omega2SW_geoTele(gamma, outC->tele_omega.omega, &outC->tele_sw);
    angle = outC->tele_sw.out;
  } else {
    Rueck_Gamma_LKZ2Omega_geoF_Z(gamma, length, &outC->zbar_omega);
    Vor_Omega_Gamma2SW_geoF_Z(gamma, outC->zbar_omega.omega, &outC->zbar_sw);
    angle = outC->zbar_sw.SW;
  }
  outC->angle_per_percent = std::fabs(RadToGrad_Trigonometrie(angle) - bucket_angle_deg);
  outC->angle_per_percent_copy = outC->angle_per_percent;
  outC->up_gain = Gain(factor_up, outC->angle_per_percent);
  outC->down_gain = Gain(factor_down, outC->angle_per_percent);
  const kcg_real xs[3] = {-100.0f, 0.0f, 100.0f};
  const kcg_real ys[3] = {-outC->down_gain, 0.0f, outC->up_gain};
  // With a down gain of 80, a request of -50 becomes -40.
  outC->request = we_breakpoints(ctl_clamp_real(request, -100.0f, 100.0f), xs, ys, 3);
}
