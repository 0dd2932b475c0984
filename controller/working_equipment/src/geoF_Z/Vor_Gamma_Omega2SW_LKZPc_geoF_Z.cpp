// Bucket angle in degrees and the tilt cylinder's stroke in percent.
#include "geoF_Z_chains.h"
#include "operators/sensor_checks.h"

// Evaluates the tilt and bucket chains for one pair of angles and converts the results for
// display-style units, degrees and percent.
void Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC) {
  outC->SW_deg = 0.0f;
  outC->LKZ_percent = 0.0f;
  Vor_Omega_Gama2LKZ_init_geoF_Z(&outC->lkz);
  Vor_Omega_Gamma2SW_init_geoF_Z(&outC->sw);
}

void Vor_Gamma_Omega2SW_LKZPc_reset_geoF_Z(outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC) {
  Vor_Omega_Gama2LKZ_reset_geoF_Z(&outC->lkz);
  Vor_Omega_Gamma2SW_reset_geoF_Z(&outC->sw);
}

void Vor_Gamma_Omega2SW_LKZPc_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC) {
  Vor_Omega_Gama2LKZ_geoF_Z(gamma, omega, &outC->lkz);
  Vor_Omega_Gamma2SW_geoF_Z(gamma, omega, &outC->sw);
  // The chain works in radians, and outC->sw.SW stays in radians; the conversion applies to this
  // copy.
  outC->SW_deg = RadToGrad_Trigonometrie(outC->sw.SW);
  outC->LKZ_percent = ScaleAI_ValidatedFunctions(outC->lkz.LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
}
