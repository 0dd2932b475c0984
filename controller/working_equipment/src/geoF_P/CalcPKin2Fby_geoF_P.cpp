// Forward transform of the P-kinematics: the iterated linkage plus the lift cylinder, the strokes
// and the length F.
#include "../geo_trig.h"
#include "operators/sensor_checks.h"
#include "working_equipment/geoF_P.h"

using namespace geo;

// Solves the linkage for a lift-arm angle and a second known quantity, then fills in everything
// that depends on the solution. The two public calls differ only in whether omega or LKZ is the
// target of the iteration; both then share one completion step. The iteration has to run first,
// since the completion only reads its results, and it carries its estimate over from one call to
// the next.
void CalcPKin_Phi2F_init_geoF_P(outC_CalcPKin_Phi2F_geoF_P *outC) {
  outC->F = 0.0f;
  Cos_init_Trigonometrie(&outC->cos);
}

void CalcPKin_Phi2F_reset_geoF_P(outC_CalcPKin_Phi2F_geoF_P *outC) { Cos_reset_Trigonometrie(&outC->cos); }

void CalcPKin_Phi2F_geoF_P(kcg_real phi, outC_CalcPKin_Phi2F_geoF_P *outC) {
  // This has the form of the law of cosines: the side opposite an angle, made of phi plus a fixed
  // offset, with the squared and doubled side products folded into constants.
  outC->F = Sqrt_Trigonometrie_5(CRWEGeo_K30 - CRWEGeo_K31 * Cos(&outC->cos, phi + CRWEGeo_K32));
}

void CalcPKin2Fby_init_geoF_P(outC_CalcPKin2Fby_geoF_P *outC) {
  outC->LHZ = outC->LHZ_percent = outC->SW = outC->LKZ = outC->LKZ_percent = outC->LKZ_percent_reversed = 0.0f;
  outC->HSDP = outC->F = outC->eta = outC->phi = outC->omega = 0.0f;
  CalcPKin_Phi2F_init_geoF_P(&outC->f);
  gamma2LHZ_HSDP_init_geoF_Z(&outC->lhz);
  CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(&outC->iteration);
}

// Resets the nested blocks only; the result fields hold their last values until the next call.
void CalcPKin2Fby_reset_geoF_P(outC_CalcPKin2Fby_geoF_P *outC) {
  CalcPKin_Phi2F_reset_geoF_P(&outC->f);
  gamma2LHZ_HSDP_reset_geoF_Z(&outC->lhz);
  CalcPKin_Omega_Iteration2Fby_reset_geoF_P_2(&outC->iteration);
}

namespace {

// Expects outC->iteration to have been advanced for the same gamma in this cycle, otherwise the
// cylinder values and the linkage values belong to different positions.
void Complete(kcg_real gamma, outC_CalcPKin2Fby_geoF_P *outC) {
  const outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 &it = outC->iteration;
  outC->LKZ = it.LKZ;
  outC->eta = it.eta;
  outC->phi = it.phi;
  outC->omega = it.omega;
  outC->SW = it.SW;
  // Mirror image of LKZ_percent: a quarter of the way from ZZ0 to ZZMAX reads 75 here and 25
  // there.
  outC->LKZ_percent_reversed = ScaleAI_ValidatedFunctions(outC->LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 100.0f, 0.0f);
  gamma2LHZ_HSDP_geoF_Z(gamma, &outC->lhz);
  outC->LHZ = outC->lhz.LHZ;
  outC->HSDP = outC->lhz.HSDP;
  outC->LHZ_percent = ScaleAI_ValidatedFunctions(outC->LHZ, CRWEGeo_Z0, CRWEGeo_ZMAX, 0.0f, 100.0f);
  outC->LKZ_percent = ScaleAI_ValidatedFunctions(outC->LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
  // Uses the phi copied above, so it must come after that assignment.
  CalcPKin_Phi2F_geoF_P(outC->phi, &outC->f);
  outC->F = outC->f.F;
}

}  // namespace

void CalcPKin2Fby_geoF_P(kcg_real gamma, kcg_real omega, outC_CalcPKin2Fby_geoF_P *outC) {
  CalcPKin_Omega_Iteration2Fby_geoF_P_2(gamma, omega, &outC->iteration);
  Complete(gamma, outC);
}

void CalcPKin2Fby_LKZ_init_geoF_P(outC_CalcPKin2Fby_LKZ_geoF_P *outC) { CalcPKin2Fby_init_geoF_P(outC); }

void CalcPKin2Fby_LKZ_reset_geoF_P(outC_CalcPKin2Fby_LKZ_geoF_P *outC) { CalcPKin2Fby_reset_geoF_P(outC); }

void CalcPKin2Fby_LKZ_geoF_P(kcg_real gamma, kcg_real LKZ, outC_CalcPKin2Fby_LKZ_geoF_P *outC) {
  // LKZ is the target here, while outC->LKZ receives the model's own value, which can differ from
  // it until the iteration has converged.
  CalcPKin_LKZ_Iteration2Fby_geoF_P_2(gamma, LKZ, &outC->iteration);
  Complete(gamma, outC);
}
