// Bucket angle and the angle b0 of the bucket lever.
#include "geoF_Z_chains.h"

using namespace geo_z;

// Runs the shared bucket chain and derives b0 from its partial angles.
void Vor_Omega_Gamma2SW_b0_init_geoF_Z(outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC) {
  outC->SW = 0.0f;
  outC->b0 = 0.0f;
  InitBucket(&outC->chain);
}

void Vor_Omega_Gamma2SW_b0_reset_geoF_Z(outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC) { ResetBucket(&outC->chain); }

void Vor_Omega_Gamma2SW_b0_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC) {
  const BucketResult r = Bucket(gamma, omega, &outC->chain);
  outC->SW = r.sw;
  // What the lever's angle and t2 + t4 leave of 180°: with 60° and 50°, b0 is 70°.
  outC->b0 = kPi - (CRWEGeo_K10 - omega) - r.t2 - r.t4;
}
