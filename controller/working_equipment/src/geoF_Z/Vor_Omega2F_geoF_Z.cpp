// Length F of the bucket linkage from the tilt-lever angle.
#include "geoF_Z_chains.h"

using namespace geo_z;

void Vor_Omega2F_init_geoF_Z(outC_Vor_Omega2F_geoF_Z *outC) {
  outC->F = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
}

void Vor_Omega2F_reset_geoF_Z(outC_Vor_Omega2F_geoF_Z *outC) { Cos_reset_Trigonometrie(&outC->cos); }

void Vor_Omega2F_geoF_Z(kcg_real omega, outC_Vor_Omega2F_geoF_Z *outC) {
  outC->F = Sqrt_Trigonometrie_10(CRWEGeo_K29 - CRWEGeo_K30 * Cos(&outC->cos, CRWEGeo_K28 - omega));
}
