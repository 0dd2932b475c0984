// Tilt-lever angle from the measured attachment angle, and the attachment angle from the boom and
// tilt-lever angles: the two four-bars of the telescope's attachment linkage.
#include "geoTele_fourbar.h"

using namespace geo_tele;

void Vor_Alpha2Omega_init_geoTele(outC_Vor_Alpha2Omega_geoTele *outC) {
  outC->out = 0.0f;
  Each<outC_ArcCos_Trigonometrie, ArcCos_init_Trigonometrie>(outC->acos);
  Cos_init_Trigonometrie(&outC->cos);
}

void Vor_Alpha2Omega_reset_geoTele(outC_Vor_Alpha2Omega_geoTele *outC) {
  Each<outC_ArcCos_Trigonometrie, ArcCos_reset_Trigonometrie>(outC->acos);
  Cos_reset_Trigonometrie(&outC->cos);
}

void Vor_Alpha2Omega_geoTele(kcg_real alpha, outC_Vor_Alpha2Omega_geoTele *outC) {
  const Angles a =
      FourBar(alpha, CRWEGeo_K27, CRWEGeo_K26, CRWEGeo_K30, CRWEGeo_K31, CRWEGeo_K28, CRWEGeo_K29, outC);
  // The second angle lies on the other side of the diagonal once α changes sign.
  outC->out = alpha >= 0.0f ? CRWEGeo_K32 + a.a1 - a.a2 : CRWEGeo_K32 + a.a1 + a.a2;
}

void Vor_Gamma_Omega2SW_init_geoTele(outC_Vor_Gamma_Omega2SW_geoTele *outC) { Vor_Alpha2Omega_init_geoTele(outC); }

void Vor_Gamma_Omega2SW_reset_geoTele(outC_Vor_Gamma_Omega2SW_geoTele *outC) { Vor_Alpha2Omega_reset_geoTele(outC); }

void Vor_Gamma_Omega2SW_geoTele(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2SW_geoTele *outC) {
  const Angles a = FourBar(CRWEGeo_K10 - omega, CRWEGeo_K08, CRWEGeo_K09, CRWEGeo_K11, CRWEGeo_K12, CRWEGeo_K13,
                           CRWEGeo_K14, outC);
  outC->out = gamma + CRWEGeo_K15 + a.a1 - a.a2;
}
