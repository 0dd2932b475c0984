// Tilt-cylinder length from the lift-arm and tilt-lever angles.
#include "geoF_Z_chains.h"

using namespace geo_z;

// Runs the shared tilt chain and keeps the length alone; the diagonals and t1 are dropped, as no
// angle at the lever is derived here.
void Vor_Omega_Gama2LKZ_init_geoF_Z(outC_Vor_Omega_Gama2LKZ_geoF_Z *outC) {
  outC->LKZ = 0.0f;
  InitTilt(&outC->chain);
}

void Vor_Omega_Gama2LKZ_reset_geoF_Z(outC_Vor_Omega_Gama2LKZ_geoF_Z *outC) { ResetTilt(&outC->chain); }

void Vor_Omega_Gama2LKZ_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gama2LKZ_geoF_Z *outC) {
  outC->LKZ = Tilt(gamma, omega, &outC->chain).lkz;
}
