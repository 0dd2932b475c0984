// Tilt-lever angle from the lift-arm angle and the tilt-cylinder length: the lever's angle between
// its two fixed sides is split by the diagonal to the cylinder's base into the two triangle angles.
#include "geoF_Z_chains.h"

using namespace geo_z;

void Rueck_Gamma_LKZ2Omega_init_geoF_Z(outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC) {
  outC->omega = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
  Each<outC_Sin_Trigonometrie, Sin_init_Trigonometrie>(outC->sin);
  ArcSin_init_Trigonometrie(&outC->asin);
  Each<outC_ArcCos_Trigonometrie, ArcCos_init_Trigonometrie>(outC->acos);
}

void Rueck_Gamma_LKZ2Omega_reset_geoF_Z(outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC) {
  Cos_reset_Trigonometrie(&outC->cos);
  Each<outC_Sin_Trigonometrie, Sin_reset_Trigonometrie>(outC->sin);
  ArcSin_reset_Trigonometrie(&outC->asin);
  Each<outC_ArcCos_Trigonometrie, ArcCos_reset_Trigonometrie>(outC->acos);
}

void Rueck_Gamma_LKZ2Omega_geoF_Z(kcg_real gamma, kcg_real LKZ, outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC) {
  const kcg_real phi = CRWEGeo_K13 - (gamma + CRWEGeo_wHA0);
  const kcg_real d2 = Sqrt_Trigonometrie_3(CRWEGeo_K17 - CRWEGeo_K18 * Cos(&outC->cos, phi));
  const kcg_real t2 = ASin(&outC->asin, DivSave_ValidatedFunctions(CRWEGeo_K12, d2) * Sin(&outC->sin[0], phi));
  const kcg_real d1 = Sqrt_Trigonometrie_10(d2 * d2 + CRWEGeo_K20 - CRWEGeo_K23 * d2 * Sin(&outC->sin[1], t2));
  const kcg_real c1 =
      ACos(&outC->acos[0], DivSave_ValidatedFunctions(CRWEGeo_K20 - d2 * d2 + d1 * d1, CRWEGeo_K23 * d1));
  const kcg_real c2 =
      ACos(&outC->acos[1], DivSave_ValidatedFunctions(d1 * d1 + CRWEGeo_K26 - LKZ * LKZ, CRWEGeo_K27 * d1));
  outC->omega = 1.5f * kPi - c1 - c2;
}
