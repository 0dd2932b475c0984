// Tilt-lever angle from the length F (inverse of the F triangle).
#include "geoF_Z_chains.h"

using namespace geo_z;

void Rueck_F2Omega_init_geoF_Z(outC_Rueck_F2Omega_geoF_Z *outC) {
  outC->omega = 0.0f;
  ArcCos_init_Trigonometrie(&outC->acos);
}

void Rueck_F2Omega_reset_geoF_Z(outC_Rueck_F2Omega_geoF_Z *outC) { ArcCos_reset_Trigonometrie(&outC->acos); }

void Rueck_F2Omega_geoF_Z(kcg_real F, outC_Rueck_F2Omega_geoF_Z *outC) {
  outC->omega = CRWEGeo_K28 - ACos(&outC->acos, DivSave_ValidatedFunctions(CRWEGeo_K29 - F * F, CRWEGeo_K30));
}
