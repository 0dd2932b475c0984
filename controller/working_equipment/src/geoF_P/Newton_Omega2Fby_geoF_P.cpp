// One damped Newton step of the P-kinematics on a difference quotient over 10° of ε, and the
// two-step iterations that carry the estimate from cycle to cycle.
#include <cmath>

#include "ctl/parameters.h"
#include "working_equipment/geoF_P.h"

// Finds the linkage angle eps at which the model's omega or LKZ meets a target. Each step
// evaluates the model at eps and a fixed distance further on, and the difference gives the slope
// for a Newton correction held within the permitted range. The iteration chains two such steps per
// call and keeps eps for the next, so accuracy builds up over cycles while the inputs change
// slowly. The same state and code serve both kinds of target, selected by a flag.
kcg_real we_p_newton_eps(kcg_real eps, kcg_real g, kcg_real g_h, kcg_real h, kcg_real eps_min, kcg_real eps_max) {
  const kcg_real slope = (g_h - g) / h;
  // With eps = 40, g = 6, g_h = -4 and h = 10 the slope is -1 and the next estimate is 46. A slope
  // of 0 gives an infinity or NaN here, which the checks below replace.
  kcg_real next = eps - g / slope;
  // A flat model (or a broken parameter set) gives no direction: stay where we are.
  if (slope == 0.0f || !std::isfinite(next)) next = eps;
  // Reached when eps itself was not finite. A NaN would slip through both range comparisons and
  // stay in the carried estimate, so it is replaced by the upper bound.
  if (!std::isfinite(next)) next = eps_max;
  if (next > eps_max) return eps_max;
  if (next < eps_min) return eps_min;
  return next;
}

namespace {

// The published angles and lengths come from the model at the incoming eps, not at eps_new; they
// lag the new estimate by one step.
void Step(kcg_real eps, kcg_real gamma, kcg_real target, bool by_length, outC_Newton_Omega2Fby_geoF_P *outC) {
  Rueck_Gamma_Eps2Eta_Phi_O_geoF_P(eps, gamma, &outC->at);
  outC->LKZ = outC->at.LKZ;
  outC->omega = outC->at.omega;
  outC->eta = outC->at.eta;
  outC->phi = outC->at.phi;
  outC->SW = outC->at.SW;
  const kcg_real g = (by_length ? outC->at.LKZ : outC->at.omega) - target;
  // The second evaluation has its own instance, so the results already copied from the first
  // remain those of eps itself.
  Rueck_Gamma_Eps2Eta_Phi_O_geoF_P(eps + GEO_P_NEWTON_STEP, gamma, &outC->at_step);
  const kcg_real g_h = (by_length ? outC->at_step.LKZ : outC->at_step.omega) - target;
  outC->eps_new = we_p_newton_eps(eps, g, g_h, GEO_P_NEWTON_STEP, CRWEGeo_EpsMin, CRWEGeo_EpsMax);
}

// Runs both steps from the stored estimate and publishes the values of the second.
void Iterate(kcg_real gamma, kcg_real target, bool by_length, outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC) {
  if (outC->init) {
    outC->init = kcg_false;
    // The first guess moves one to one with gamma: at gammaMax it is EpsMax, and 10 below gammaMax
    // it is 10 below EpsMax.
    outC->eps = CRWEGeo_EpsMax - CRWEGeo_gammaMax + gamma;
  }
  for (auto &step : outC->steps) {
    Step(outC->eps, gamma, target, by_length, &step);
    // Stored inside the loop, so the second step starts from the first one's result and the next
    // call from the second's.
    outC->eps = step.eps_new;
  }
  // These values belong to the estimate after the first step, while outC->eps is already one
  // correction further.
  const outC_Newton_Omega2Fby_geoF_P &last = outC->steps[1];
  outC->LKZ = last.LKZ;
  outC->eta = last.eta;
  outC->phi = last.phi;
  outC->omega = last.omega;
  outC->SW = last.SW;
}

}  // namespace

void Newton_Omega2Fby_init_geoF_P(outC_Newton_Omega2Fby_geoF_P *outC) {
  outC->eps_new = outC->LKZ = outC->omega = outC->eta = outC->phi = outC->SW = 0.0f;
  Rueck_Gamma_Eps2Eta_Phi_O_init_geoF_P(&outC->at);
  Rueck_Gamma_Eps2Eta_Phi_O_init_geoF_P(&outC->at_step);
}

void Newton_Omega2Fby_reset_geoF_P(outC_Newton_Omega2Fby_geoF_P *outC) {
  Rueck_Gamma_Eps2Eta_Phi_O_reset_geoF_P(&outC->at);
  Rueck_Gamma_Eps2Eta_Phi_O_reset_geoF_P(&outC->at_step);
}

// Solves for omega; eps is supplied by the caller and the improved value is left in eps_new.
void Newton_Omega2Fby_geoF_P(kcg_real eps, kcg_real gamma, kcg_real omega_target, outC_Newton_Omega2Fby_geoF_P *outC) {
  Step(eps, gamma, omega_target, false, outC);
}

// Same step with the residual taken on the cylinder length LKZ instead of omega.
void Newton_LKZ2Fby_geoF_P(kcg_real eps, kcg_real gamma, kcg_real lkz_target, outC_Newton_Omega2Fby_geoF_P *outC) {
  Step(eps, gamma, lkz_target, true, outC);
}

void CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC) {
  outC->LKZ = outC->eta = outC->phi = outC->omega = outC->SW = 0.0f;
  outC->init = kcg_true;
  outC->eps = 0.0f;
  for (auto &step : outC->steps) Newton_Omega2Fby_init_geoF_P(&step);
}

// The old eps stays in place but is not used again, because the flag makes the next call compute a
// fresh first guess from gamma.
void CalcPKin_Omega_Iteration2Fby_reset_geoF_P_2(outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC) {
  outC->init = kcg_true;
  for (auto &step : outC->steps) Newton_Omega2Fby_reset_geoF_P(&step);
}

void CalcPKin_Omega_Iteration2Fby_geoF_P_2(kcg_real gamma, kcg_real omega_target,
                                           outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC) {
  Iterate(gamma, omega_target, false, outC);
}

// The LKZ iteration works on the same state layout as the omega one, so a change to that init
// applies to both.
void CalcPKin_LKZ_Iteration2Fby_init_geoF_P_2(outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC) {
  CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(outC);
}

void CalcPKin_LKZ_Iteration2Fby_reset_geoF_P_2(outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC) {
  CalcPKin_Omega_Iteration2Fby_reset_geoF_P_2(outC);
}

// Only the target differs from the omega iteration; first guess, range and the two steps per call
// are the same.
void CalcPKin_LKZ_Iteration2Fby_geoF_P_2(kcg_real gamma, kcg_real lkz_target,
                                         outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC) {
  Iterate(gamma, lkz_target, true, outC);
}
