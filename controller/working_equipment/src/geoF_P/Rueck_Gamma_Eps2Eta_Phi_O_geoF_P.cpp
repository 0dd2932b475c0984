// Backward chain of the P-kinematics for a given auxiliary angle ε: the module's own four-bar (see
// geoF_P.h), smooth in ε so that the Newton iteration can follow it.
#include "../geo_trig.h"
#include "working_equipment/geoF_P.h"

using namespace geo;

void Rueck_Gamma_Eps2Eta_Phi_O_init_geoF_P(outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC) {
  outC->eta = outC->phi = outC->omega = outC->LKZ = outC->SW = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
  ArcCos_init_Trigonometrie(&outC->acos);
}

void Rueck_Gamma_Eps2Eta_Phi_O_reset_geoF_P(outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC) {
  Cos_reset_Trigonometrie(&outC->cos);
  ArcCos_reset_Trigonometrie(&outC->acos);
}

void Rueck_Gamma_Eps2Eta_Phi_O_geoF_P(kcg_real eps, kcg_real gamma, outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC) {
  const kcg_real arm = gamma + CRWEGeo_wHA0;
  outC->SW = arm + CRWEGeo_K07 - eps;
  outC->eta = eps - arm;
  outC->phi = outC->eta + CRWEGeo_K35;
  const kcg_real a = CRWEGeo_K33, b = CRWEGeo_K34;
  outC->LKZ = Sqrt_Trigonometrie_5(a * a + b * b - 2.0f * a * b * Cos(&outC->cos, outC->phi));
  outC->omega = outC->eta + ACos(&outC->acos, DivSave_ValidatedFunctions(outC->LKZ * outC->LKZ + b * b - a * a,
                                                                         2.0f * b * outC->LKZ));
}
