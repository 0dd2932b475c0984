// The Z-bar branch of the geometry operator: every regulated quantity from the two angles.
#include "geoF_Z_chains.h"
#include "operators/sensor_checks.h"

// Runs four forward operators on the same pair of angles and copies their results into one flat
// record. None of them takes another's result, but each copy must follow its own call, or it would
// hand out the previous cycle's value. Lengths are also scaled to stroke percent.
void Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC) {
  outC->LHZ = outC->LHZ_percent = outC->SW = outC->LKZ = outC->LKZ_percent = outC->LKZ_percent_copy = 0.0f;
  outC->HSDP = outC->F = outC->a0 = outC->b0 = 0.0f;
  Vor_Omega_Gamma2SW_b0_init_geoF_Z(&outC->sw);
  Vor_Omega2F_init_geoF_Z(&outC->f);
  gamma2LHZ_HSDP_init_geoF_Z(&outC->lhz);
  Vor_Omega_Gama2LKZ_a0_init_geoF_Z(&outC->lkz);
}

// Resets the nested operators; the flat outputs keep their last values until the next call.
void Vor_Gamma_Omega2LHZ_SW_LK_reset_geoF_Z(outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC) {
  Vor_Omega_Gamma2SW_b0_reset_geoF_Z(&outC->sw);
  Vor_Omega2F_reset_geoF_Z(&outC->f);
  gamma2LHZ_HSDP_reset_geoF_Z(&outC->lhz);
  Vor_Omega_Gama2LKZ_a0_reset_geoF_Z(&outC->lkz);
}

void Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC) {
  Vor_Omega_Gama2LKZ_a0_geoF_Z(gamma, omega, &outC->lkz);
  outC->LKZ = outC->lkz.LKZ;
  outC->a0 = outC->lkz.a0;
  // ZZ0 maps to 0 and ZZMAX to 100, so both limits must describe the same cylinder as LKZ.
  outC->LKZ_percent = ScaleAI_ValidatedFunctions(outC->LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
  outC->LKZ_percent_copy = outC->LKZ_percent;
  gamma2LHZ_HSDP_geoF_Z(gamma, &outC->lhz);
  outC->LHZ = outC->lhz.LHZ;
  outC->HSDP = outC->lhz.HSDP;
  outC->LHZ_percent = ScaleAI_ValidatedFunctions(outC->LHZ, CRWEGeo_Z0, CRWEGeo_ZMAX, 0.0f, 100.0f);
  Vor_Omega2F_geoF_Z(omega, &outC->f);
  outC->F = outC->f.F;
  Vor_Omega_Gamma2SW_b0_geoF_Z(gamma, omega, &outC->sw);
  outC->SW = outC->sw.SW;
  outC->b0 = outC->sw.b0;
}
