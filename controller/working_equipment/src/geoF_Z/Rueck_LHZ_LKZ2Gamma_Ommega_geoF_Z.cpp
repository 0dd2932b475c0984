// Both angles from the two cylinder lengths.
#include "geoF_Z_chains.h"

// Chains two inverse operators, the lift triangle and then the tilt triangles, and copies their
// angles out in radians.
void Rueck_LHZ_LKZ2Gamma_Ommega_init_geoF_Z(outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC) {
  outC->gamma = 0.0f;
  outC->omega = 0.0f;
  Rueck_Gamma_LKZ2Omega_init_geoF_Z(&outC->omega_op);
  Rueck_LHZ2Gamma_init_geoF_Z(&outC->gamma_op);
}

void Rueck_LHZ_LKZ2Gamma_Ommega_reset_geoF_Z(outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC) {
  Rueck_Gamma_LKZ2Omega_reset_geoF_Z(&outC->omega_op);
  Rueck_LHZ2Gamma_reset_geoF_Z(&outC->gamma_op);
}

void Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(kcg_real LHZ, kcg_real LKZ, outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC) {
  // γ has to be known first: the diagonal to the tilt cylinder's base changes with it, so one LKZ
  // gives different ω at different γ.
  Rueck_LHZ2Gamma_geoF_Z(LHZ, &outC->gamma_op);
  outC->gamma = outC->gamma_op.gamma;
  Rueck_Gamma_LKZ2Omega_geoF_Z(outC->gamma, LKZ, &outC->omega_op);
  outC->omega = outC->omega_op.omega;
}
