// Lift-cylinder length and height of the bucket pivot from the lift-arm angle.
#include "geoF_Z_chains.h"

using namespace geo_z;

// Solves two independent relations in the lift-arm angle, one for height and one for cylinder
// length.
void gamma2LHZ_HSDP_init_geoF_Z(outC_gamma2LHZ_HSDP_geoF_Z *outC) {
  outC->LHZ = 0.0f;
  outC->HSDP = 0.0f;
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(outC->cos);
}

void gamma2LHZ_HSDP_reset_geoF_Z(outC_gamma2LHZ_HSDP_geoF_Z *outC) {
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(outC->cos);
}

void gamma2LHZ_HSDP_geoF_Z(kcg_real gamma, outC_gamma2LHZ_HSDP_geoF_Z *outC) {
  // The angle counts from straight down: at 90° the arm is level and HSDP equals HADP, beyond that
  // it is higher.
  outC->HSDP = CRWEGeo_HADP - CRWEGeo_L3 * Cos(&outC->cos[0], gamma + CRWEGeo_wHA0);
  outC->LHZ = Sqrt_Trigonometrie_3(CRWEGeo_K02 - CRWEGeo_K01 * Cos(&outC->cos[1], gamma + CRWEGeo_gamma0));
}
