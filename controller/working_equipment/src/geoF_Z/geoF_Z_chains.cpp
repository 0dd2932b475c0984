// The tilt-cylinder and bucket-lever chains of the Z-bar: triangle solutions over the geometry
// correction values, each trigonometric call on a record of its own.
#include "geoF_Z_chains.h"

namespace geo_z {

// Solves both chains by the same pattern: two sides and the angle between them give a diagonal,
// and the law of sines gives the angle beside it. A later triangle then builds on that diagonal
// and angle, so the steps cannot be reordered. Intermediate values that other transforms need
// leave in the result structs.
void InitTilt(GeoTiltChain_geoF_Z *c) {
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(c->cos);
  Each<outC_Sin_Trigonometrie, Sin_init_Trigonometrie>(c->sin);
  Each<outC_ArcSin_Trigonometrie, ArcSin_init_Trigonometrie>(c->asin);
}

void ResetTilt(GeoTiltChain_geoF_Z *c) {
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(c->cos);
  Each<outC_Sin_Trigonometrie, Sin_reset_Trigonometrie>(c->sin);
  Each<outC_ArcSin_Trigonometrie, ArcSin_reset_Trigonometrie>(c->asin);
}

void InitBucket(GeoBucketChain_geoF_Z *c) {
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(c->cos);
  Each<outC_Sin_Trigonometrie, Sin_init_Trigonometrie>(c->sin);
  Each<outC_ArcSin_Trigonometrie, ArcSin_init_Trigonometrie>(c->asin);
  ArcCos_init_Trigonometrie(&c->acos);
}

void ResetBucket(GeoBucketChain_geoF_Z *c) {
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(c->cos);
  Each<outC_Sin_Trigonometrie, Sin_reset_Trigonometrie>(c->sin);
  Each<outC_ArcSin_Trigonometrie, ArcSin_reset_Trigonometrie>(c->asin);
  ArcCos_reset_Trigonometrie(&c->acos);
}

// The tilt cylinder spans the lever triangle (lever side, ω) and the arm triangle (arm side, γ).
TiltResult Tilt(kcg_real gamma, kcg_real omega, GeoTiltChain_geoF_Z *c) {
  TiltResult r{};
  const kcg_real phi1 = 1.5f * kPi - omega;
  r.d1 = Sqrt_Trigonometrie_10(CRWEGeo_K15 - CRWEGeo_K16 * Cos(&c->cos[0], phi1));
  // The arcsine yields at most 90°, so t1 is right only while the corner opposite K14 is not
  // obtuse.
  r.t1 = ASin(&c->asin[0], DivSave_ValidatedFunctions(CRWEGeo_K14, r.d1) * Sin(&c->sin[0], phi1));
  const kcg_real phi2 = CRWEGeo_K13 - (gamma + CRWEGeo_wHA0);
  r.d2 = Sqrt_Trigonometrie_10(CRWEGeo_K17 - CRWEGeo_K18 * Cos(&c->cos[1], phi2));
  const kcg_real t2 = ASin(&c->asin[1], DivSave_ValidatedFunctions(CRWEGeo_K12, r.d2) * Sin(&c->sin[1], phi2));
  // Both diagonals meet in a corner of 90° from which t1 and t2 are cut off: with 20° and 10°, 60°
  // remain between them.
  r.lkz = Sqrt_Trigonometrie_10(r.d1 * r.d1 + r.d2 * r.d2 -
                                2.0f * r.d1 * r.d2 * Cos(&c->cos[2], 0.5f * kPi - r.t1 - t2));
  return r;
}

BucketResult Bucket(kcg_real gamma, kcg_real omega, GeoBucketChain_geoF_Z *c) {
  BucketResult r{};
  const kcg_real phi = omega + CRWEGeo_K09;
  const kcg_real d1 = Sqrt_Trigonometrie_10(CRWEGeo_K07 - CRWEGeo_K08 * Cos(&c->cos[0], phi));
  const kcg_real t1 = ASin(&c->asin[0], DivSave_ValidatedFunctions(CRWEGeo_K11, d1) * Sin(&c->sin[0], phi));
  const kcg_real psi = (CRWEGeo_K10 - omega) - t1;
  // Offsets of d1's far end, across and along the K06 side. With d1 = 5, sin psi = 0.6, cos psi =
  // 0.8 and K06 = 8, x is 3, y is 4 and d2 is 5.
  const kcg_real x = d1 * Sin(&c->sin[1], psi);
  const kcg_real y = CRWEGeo_K06 - d1 * Cos(&c->cos[1], psi);
  const kcg_real d2 = Sqrt_Trigonometrie_10(x * x + y * y);
  const kcg_real t3 = ACos(&c->acos, DivSave_ValidatedFunctions(CRWEGeo_K03 - d2 * d2, CRWEGeo_K04));
  r.t4 = ASin(&c->asin[1], DivSave_ValidatedFunctions(CRWEGeo_K05, d2) * Sin(&c->sin[2], t3));
  // Uses x alone, so it presumes that y is not negative.
  r.t2 = ASin(&c->asin[2], DivSave_ValidatedFunctions(x, d2));
  // 180° - t3 - t4 is the last corner of the triangle on d2; t2 comes off it to give the bucket's
  // angle against the arm.
  r.sw = (gamma + CRWEGeo_wHA0) - (kPi - t3 - r.t4 - r.t2);
  return r;
}

}  // namespace geo_z
