// Lift-arm angle from the lift-cylinder length (inverse of the lift-cylinder triangle).
#include "geoF_Z_chains.h"

using namespace geo_z;

void Rueck_LHZ2Gamma_init_geoF_Z(outC_Rueck_LHZ2Gamma_geoF_Z *outC) {
  outC->gamma = 0.0f;
  ArcCos_init_Trigonometrie(&outC->acos);
}

void Rueck_LHZ2Gamma_reset_geoF_Z(outC_Rueck_LHZ2Gamma_geoF_Z *outC) { ArcCos_reset_Trigonometrie(&outC->acos); }

void Rueck_LHZ2Gamma_geoF_Z(kcg_real LHZ, outC_Rueck_LHZ2Gamma_geoF_Z *outC) {
  outC->gamma = ACos(&outC->acos, DivSave_ValidatedFunctions(CRWEGeo_K02 - LHZ * LHZ, CRWEGeo_K01)) - CRWEGeo_gamma0;
}
