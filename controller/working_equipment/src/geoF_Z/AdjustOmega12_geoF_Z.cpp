// Reference ω of the Z-bar adjustment at the tilt cylinder's two ends, written to the correction
// values while the adjustment enables it.
#include "geoF_Z_chains.h"
#include "platform/qtx_values.h"

void AdjustOmega12_init_geoF_Z(outC_AdjustOmega12_geoF_Z *outC) {
  outC->omega_2021 = 0.0f;
  outC->omega_2022 = 0.0f;
  Rueck_Gamma_LKZ2Omega_init_geoF_Z(&outC->at_max);
  Rueck_Gamma_LKZ2Omega_init_geoF_Z(&outC->at_zero);
}

void AdjustOmega12_reset_geoF_Z(outC_AdjustOmega12_geoF_Z *outC) {
  Rueck_Gamma_LKZ2Omega_reset_geoF_Z(&outC->at_max);
  Rueck_Gamma_LKZ2Omega_reset_geoF_Z(&outC->at_zero);
}

void AdjustOmega12_geoF_Z(kcg_bool write, kcg_real angle_1, kcg_real angle_2, outC_AdjustOmega12_geoF_Z *outC) {
  Rueck_Gamma_LKZ2Omega_geoF_Z(angle_2, CRWEGeo_ZZMAX, &outC->at_max);
  outC->omega_2021 = outC->at_max.omega;
  CorrWrite_Real_QTX_Lib(GEO_OMEGA_ADJUST_CELL_1, outC->omega_2021, write);
  Rueck_Gamma_LKZ2Omega_geoF_Z(angle_1, CRWEGeo_ZZ0, &outC->at_zero);
  outC->omega_2022 = outC->at_zero.omega;
  CorrWrite_Real_QTX_Lib(GEO_OMEGA_ADJUST_CELL_2, outC->omega_2022, write);
}
