// Tilt-lever angle that gives a wanted bucket angle at a lift-arm angle (bucket-lever chain run
// from the bucket back to the lever).
#include "geoF_Z_chains.h"

using namespace geo_z;

// Walks two diagonals across the linkage. The arm and bucket angles fix d1, d1 and the angle psi
// beside it fix d2, and the angles around d2 lead to ω. The arc functions return principal values,
// so the result belongs to one assembly of the linkage.
void Rueck_Gamma_SW2Omega_init_geoF_Z(outC_Rueck_Gamma_SW2Omega_geoF_Z *outC) {
  outC->omega = 0.0f;
  Each<outC_ArcCos_Trigonometrie, ArcCos_init_Trigonometrie>(outC->acos);
  ArcSin_init_Trigonometrie(&outC->asin);
  Sin_init_Trigonometrie(&outC->sin);
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(outC->cos);
}

void Rueck_Gamma_SW2Omega_reset_geoF_Z(outC_Rueck_Gamma_SW2Omega_geoF_Z *outC) {
  Each<outC_ArcCos_Trigonometrie, ArcCos_reset_Trigonometrie>(outC->acos);
  ArcSin_reset_Trigonometrie(&outC->asin);
  Sin_reset_Trigonometrie(&outC->sin);
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(outC->cos);
}

void Rueck_Gamma_SW2Omega_geoF_Z(kcg_real gamma, kcg_real SW, outC_Rueck_Gamma_SW2Omega_geoF_Z *outC) {
  // Angle of the bucket's side against the arm: zero when SW equals gamma + wHA0, which makes t1 0
  // and psi 90°.
  const kcg_real theta = gamma - SW + CRWEGeo_wHA0;
  const kcg_real d1 = Sqrt_Trigonometrie_10(CRWEGeo_K24 - CRWEGeo_K25 * Cos(&outC->cos[0], theta));
  const kcg_real t1 = ASin(&outC->asin, DivSave_ValidatedFunctions(CRWEGeo_K05 * Sin(&outC->sin, theta), d1));
  const kcg_real psi = 0.5f * kPi - t1;
  const kcg_real d2 = Sqrt_Trigonometrie_10(CRWEGeo_K20 + d1 * d1 - CRWEGeo_K23 * d1 * Cos(&outC->cos[1], psi));
  const kcg_real t2 = ACos(&outC->acos[0], DivSave_ValidatedFunctions(d2 * d2 + d1 * d1 - CRWEGeo_K20, 2.0f * d1 * d2));
  const kcg_real t3 = ACos(&outC->acos[1], DivSave_ValidatedFunctions(
                                               DivSave_ValidatedFunctions(CRWEGeo_K21 + d2 * d2, d2), CRWEGeo_K22));
  // psi and t2 are two corners of one triangle: with 90° and 30° its third corner is 60°, from
  // which t3 comes off.
  outC->omega = CRWEGeo_K19 - t3 - t2 - psi;
}
