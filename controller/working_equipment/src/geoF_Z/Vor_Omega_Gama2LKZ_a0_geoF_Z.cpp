// Tilt-cylinder length and the cylinder's angle a0 at the tilt lever.
#include "geoF_Z_chains.h"

using namespace geo_z;

// Takes the cylinder length from the shared tilt chain and solves that chain's last triangle once
// more for a0.
void Vor_Omega_Gama2LKZ_a0_init_geoF_Z(outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC) {
  outC->LKZ = 0.0f;
  outC->a0 = 0.0f;
  InitTilt(&outC->chain);
  ArcCos_init_Trigonometrie(&outC->acos);
}

void Vor_Omega_Gama2LKZ_a0_reset_geoF_Z(outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC) {
  ResetTilt(&outC->chain);
  ArcCos_reset_Trigonometrie(&outC->acos);
}

void Vor_Omega_Gama2LKZ_a0_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC) {
  const TiltResult r = Tilt(gamma, omega, &outC->chain);
  outC->LKZ = r.lkz;
  // Law of cosines for the corner between d1 and the cylinder, opposite d2.
  const kcg_real c = ACos(&outC->acos, DivSave_ValidatedFunctions(r.d1 * r.d1 + r.lkz * r.lkz - r.d2 * r.d2,
                                                                  2.0f * r.d1 * r.lkz));
  // ω - 90° - t1 is the lever triangle's corner at the same point, so both corners add up.
  outC->a0 = c - 0.5f * kPi - r.t1 + omega;
}
