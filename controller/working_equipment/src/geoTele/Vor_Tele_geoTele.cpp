// Cylinder lengths, height of the attachment pivot and the telescope's backward transforms.
#include "geoTele_fourbar.h"
#include "operators/sensor_checks.h"

using namespace geo_tele;

// Solves the telescope's triangles in both directions. Vor_Tele_geoTele is the forward path: it
// turns the attachment angle into ω, then derives the tilt cylinder and the bucket angle from that
// ω, while the lift and compensation cylinders follow from the boom angle. The two Rueck operators
// run the other way, from a cylinder length or a wanted angle back to ω, and are not part of that
// path. Angles are in radians throughout.
void Vor_Gamma2LAGZ_init_geoTele(outC_Vor_Gamma2LAGZ_geoTele *outC) {
  outC->LAGZ = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
}
void Vor_Gamma2LAGZ_reset_geoTele(outC_Vor_Gamma2LAGZ_geoTele *outC) { Cos_reset_Trigonometrie(&outC->cos); }
void Vor_Gamma2LAGZ_geoTele(kcg_real gamma, outC_Vor_Gamma2LAGZ_geoTele *outC) {
  outC->LAGZ = Sqrt_Trigonometrie_5(CRWEGeo_K23 - CRWEGeo_K24 * Cos(&outC->cos, gamma + CRWEGeo_K25));
}

void Vor_Omega2LKZ_init_geoTele(outC_Vor_Omega2LKZ_geoTele *outC) {
  outC->LKZ = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
}
void Vor_Omega2LKZ_reset_geoTele(outC_Vor_Omega2LKZ_geoTele *outC) { Cos_reset_Trigonometrie(&outC->cos); }
void Vor_Omega2LKZ_geoTele(kcg_real omega, outC_Vor_Omega2LKZ_geoTele *outC) {
  outC->LKZ = Sqrt_Trigonometrie_5(CRWEGeo_K05 - CRWEGeo_K06 * Cos(&outC->cos, CRWEGeo_K07 - omega));
}

void Vor_Gamma2LHZ_HSDP_init_geoTele(outC_Vor_Gamma2LHZ_HSDP_geoTele *outC) {
  outC->LHZ = 0.0f;
  outC->HSDP = 0.0f;
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(outC->cos);
}
void Vor_Gamma2LHZ_HSDP_reset_geoTele(outC_Vor_Gamma2LHZ_HSDP_geoTele *outC) {
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(outC->cos);
}
void Vor_Gamma2LHZ_HSDP_geoTele(kcg_real gamma, kcg_real L, outC_Vor_Gamma2LHZ_HSDP_geoTele *outC) {
  // Both parts hang from the pivot at angles counted from straight down, so a level part adds no
  // height. With L = 4000 and 120° the cosine is -0.5, and the telescope raises the point by 2000.
  outC->HSDP = CRWEGeo_HADP - CRWEGeo_K03 * Cos(&outC->cos[0], gamma + CRWEGeo_K04) -
               L * Cos(&outC->cos[1], gamma + CRWEGeo_wHA0);
  // The boom's lift-cylinder triangle is stored with the opposite signs of the Z-bar's.
  outC->LHZ = Sqrt_Trigonometrie_5(CRWEGeo_K01 * Cos(&outC->cos[2], gamma + CRWEGeo_gamma0) - CRWEGeo_K02);
}

void Rueck_LKZ2Omega_init_geoTele(outC_Rueck_LKZ2Omega_geoTele *outC) {
  outC->omega = 0.0f;
  ArcCos_init_Trigonometrie(&outC->acos);
}
void Rueck_LKZ2Omega_reset_geoTele(outC_Rueck_LKZ2Omega_geoTele *outC) { ArcCos_reset_Trigonometrie(&outC->acos); }
void Rueck_LKZ2Omega_geoTele(kcg_real LKZ, outC_Rueck_LKZ2Omega_geoTele *outC) {
  // Inverts Vor_Omega2LKZ. With K05 = 25 and K06 = 24, a 90° corner gives LKZ = 5, and here (25 -
  // 25) / 24 = 0 leads back to 90°. The arccosine covers 0 to 180°, so K07 - ω must lie in that
  // range.
  outC->omega = CRWEGeo_K07 - ACos(&outC->acos, Div(CRWEGeo_K05 - LKZ * LKZ, CRWEGeo_K06));
}

void Rueck_Gamma_SW2Omega_init_geoTele(outC_Rueck_Gamma_SW2Omega_geoTele *outC) {
  outC->omega = 0.0f;
  Each<outC_ArcCos_Trigonometrie, ArcCos_init_Trigonometrie>(outC->acos);
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(outC->cos);
}
void Rueck_Gamma_SW2Omega_reset_geoTele(outC_Rueck_Gamma_SW2Omega_geoTele *outC) {
  Each<outC_ArcCos_Trigonometrie, ArcCos_reset_Trigonometrie>(outC->acos);
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(outC->cos);
}
void Rueck_Gamma_SW2Omega_geoTele(kcg_real gamma, kcg_real SW, outC_Rueck_Gamma_SW2Omega_geoTele *outC) {
  // The forward formula solved for the part that the four-bar contributes.
  const kcg_real theta = gamma + CRWEGeo_K15 - SW;
  // Squared diagonal, kept beside its root because both are needed below. It is the same for theta
  // and -theta, so the sign has to be handled separately.
  const kcg_real q = CRWEGeo_K16 - CRWEGeo_K17 * Cos(&outC->cos[0], theta);
  const kcg_real d = Sqrt_Trigonometrie_5(q);
  const kcg_real b1 = ACos(&outC->acos[0], Div(Div(CRWEGeo_K20 + q, d), CRWEGeo_K14));
  const kcg_real b2 = ACos(&outC->acos[1], Div(Div(q + CRWEGeo_K21, d), CRWEGeo_K22));
  // For negative theta the second angle lies on the other side of the diagonal and adds instead of
  // subtracting. With b1 = 100° and b2 = 30°, psi is 70° or 230°; the cosine of 230° equals that
  // of 130°, the sum.
  const kcg_real psi = theta >= 0.0f ? b1 - b2 : 2.0f * kPi - b1 - b2;
  // K18 - K19 · cos(psi) is the square of the other diagonal, from which the lever's corner K10 -
  // ω follows.
  outC->omega = CRWEGeo_K10 - ACos(&outC->acos[2], Div(CRWEGeo_K08 - (CRWEGeo_K18 - CRWEGeo_K19 * Cos(&outC->cos[1], psi)),
                                                       CRWEGeo_K09));
}

void Vor_Tele_init_geoTele(outC_Vor_Tele_geoTele *outC) {
  outC->LHZ = outC->LHZ_percent = outC->LKZ = outC->LKZ_percent = 0.0f;
  outC->LAGZ = outC->LAGZ_percent = outC->SW = outC->HSDP = 0.0f;
  Vor_Gamma_Omega2SW_init_geoTele(&outC->sw);
  Vor_Gamma2LHZ_HSDP_init_geoTele(&outC->lhz);
  Vor_Omega2LKZ_init_geoTele(&outC->lkz);
  Vor_Alpha2Omega_init_geoTele(&outC->omega);
  Vor_Gamma2LAGZ_init_geoTele(&outC->lagz);
}

// Clears the nested operators' state; the outputs above them keep their last values.
void Vor_Tele_reset_geoTele(outC_Vor_Tele_geoTele *outC) {
  Vor_Gamma_Omega2SW_reset_geoTele(&outC->sw);
  Vor_Gamma2LHZ_HSDP_reset_geoTele(&outC->lhz);
  Vor_Omega2LKZ_reset_geoTele(&outC->lkz);
  Vor_Alpha2Omega_reset_geoTele(&outC->omega);
  Vor_Gamma2LAGZ_reset_geoTele(&outC->lagz);
}

void Vor_Tele_geoTele(kcg_real gamma, kcg_real alpha, kcg_real L, outC_Vor_Tele_geoTele *outC) {
  Vor_Gamma2LAGZ_geoTele(gamma, &outC->lagz);
  outC->LAGZ = outC->lagz.LAGZ;
  outC->LAGZ_percent = ScaleAI_ValidatedFunctions(outC->LAGZ, CRWEGeo_Z4_0, CRWEGeo_Z4_MAX, 0.0f, 100.0f);
  // Has to precede the tilt-cylinder and bucket-angle calls, which both take this cycle's ω.
  Vor_Alpha2Omega_geoTele(alpha, &outC->omega);
  const kcg_real omega = outC->omega.out;
  Vor_Omega2LKZ_geoTele(omega, &outC->lkz);
  outC->LKZ = outC->lkz.LKZ;
  outC->LKZ_percent = ScaleAI_ValidatedFunctions(outC->LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
  Vor_Gamma2LHZ_HSDP_geoTele(gamma, L, &outC->lhz);
  outC->LHZ = outC->lhz.LHZ;
  outC->HSDP = outC->lhz.HSDP;
  outC->LHZ_percent = ScaleAI_ValidatedFunctions(outC->LHZ, CRWEGeo_Z0, CRWEGeo_ZMAX, 0.0f, 100.0f);
  // The bucket angle comes from the linkage through ω and not directly from alpha, so it agrees
  // with the LKZ reported beside it.
  Vor_Gamma_Omega2SW_geoTele(gamma, omega, &outC->sw);
  outC->SW = outC->sw.out;
}
