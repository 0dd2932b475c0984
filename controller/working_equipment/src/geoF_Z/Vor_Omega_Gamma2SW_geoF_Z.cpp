// Bucket angle from the lift-arm and tilt-lever angles.
#include "geoF_Z_chains.h"

using namespace geo_z;

// Runs the shared bucket chain and keeps the bucket angle in radians; the partial angles t2 and t4
// are not needed here.
void Vor_Omega_Gamma2SW_init_geoF_Z(outC_Vor_Omega_Gamma2SW_geoF_Z *outC) {
  outC->SW = 0.0f;
  InitBucket(&outC->chain);
}

void Vor_Omega_Gamma2SW_reset_geoF_Z(outC_Vor_Omega_Gamma2SW_geoF_Z *outC) { ResetBucket(&outC->chain); }

void Vor_Omega_Gamma2SW_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gamma2SW_geoF_Z *outC) {
  outC->SW = Bucket(gamma, omega, &outC->chain).sw;
}
