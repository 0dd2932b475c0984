// Bucket-angle and tilt-stroke range at a lift angle: at the two ends of the F range on the Z-bar,
// the stroke at the largest bucket angle and a fixed ±90° on the telescopic machine.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkCalcGeoLF.h"

// Finds, for one lift angle, the bucket angle and the tilt stroke in percent at both ends of the F
// range. On the Z-bar each end goes from F to omega and then, together with gamma, to the bucket
// angle and stroke. On the telescopic machine the angles are constants, and only the upper stroke
// is calculated, back from the largest bucket angle through omega to the cylinder length. Only the
// operators of the selected branch run in a call.
void LKZ_SW_MinMax_init_pkCalcGeoLF(outC_LKZ_SW_MinMax_pkCalcGeoLF *outC) {
  outC->LKZ_percent_Fmin = outC->LKZ_percent_Fmax = outC->SW_min = outC->SW_max = 0.0f;
  outC->SW_Fmax = outC->SW_Fmin = 0.0f;
  Vor_Omega2LKZ_init_geoTele(&outC->tele_lkz);
  Rueck_Gamma_SW2Omega_init_geoTele(&outC->tele_omega);
  Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(&outC->at_fmin);
  Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(&outC->at_fmax);
  Rueck_F2Omega_init_geoF_Z(&outC->omega_fmin);
  Rueck_F2Omega_init_geoF_Z(&outC->omega_fmax);
}

void LKZ_SW_MinMax_reset_pkCalcGeoLF(outC_LKZ_SW_MinMax_pkCalcGeoLF *outC) {
  Vor_Omega2LKZ_reset_geoTele(&outC->tele_lkz);
  Rueck_Gamma_SW2Omega_reset_geoTele(&outC->tele_omega);
  Vor_Gamma_Omega2SW_LKZPc_reset_geoF_Z(&outC->at_fmin);
  Vor_Gamma_Omega2SW_LKZPc_reset_geoF_Z(&outC->at_fmax);
  Rueck_F2Omega_reset_geoF_Z(&outC->omega_fmin);
  Rueck_F2Omega_reset_geoF_Z(&outC->omega_fmax);
}

void LKZ_SW_MinMax_pkCalcGeoLF(kcg_real gamma, outC_LKZ_SW_MinMax_pkCalcGeoLF *outC) {
  if (CXTeleEnable) {
    outC->SW_Fmax = 90.0f;
    outC->SW_Fmin = -90.0f;
    // The bucket angle parameter is in degrees and must be converted before the parallel offset,
    // which is in radians, is added. The omega found here feeds the next call.
    Rueck_Gamma_SW2Omega_geoTele(gamma, GradToRad_Trigonometrie(DRWETeleBucketAngleMax) + CRWEGeo_SW_Buck_parallel,
                                 &outC->tele_omega);
    Vor_Omega2LKZ_geoTele(outC->tele_omega.omega, &outC->tele_lkz);
    outC->LKZ_percent_Fmax = ScaleAI_ValidatedFunctions(outC->tele_lkz.LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
    outC->LKZ_percent_Fmin = 0.0f;
  } else {
    // The omega of an F end depends on the length parameter alone; gamma enters in the second
    // step. Each end has its own operator instances, so no state passes from one to the other.
    Rueck_F2Omega_geoF_Z(CREH_Length_Fmax, &outC->omega_fmax);
    Vor_Gamma_Omega2SW_LKZPc_geoF_Z(gamma, outC->omega_fmax.omega, &outC->at_fmax);
    outC->SW_Fmax = outC->at_fmax.SW_deg;
    outC->LKZ_percent_Fmax = outC->at_fmax.LKZ_percent;
    Rueck_F2Omega_geoF_Z(CREH_Length_Fmin, &outC->omega_fmin);
    Vor_Gamma_Omega2SW_LKZPc_geoF_Z(gamma, outC->omega_fmin.omega, &outC->at_fmin);
    outC->SW_Fmin = outC->at_fmin.SW_deg;
    outC->LKZ_percent_Fmin = outC->at_fmin.LKZ_percent;
  }
  // These are plain copies and are not sorted: SW_max belongs to Fmax even if the geometry gives
  // the larger angle at Fmin.
  outC->SW_max = outC->SW_Fmax;
  outC->SW_min = outC->SW_Fmin;
}
