/* P-kinematics (kinematics type 2): the bucket linkage is described by an auxiliary angle ε; the
 * forward transforms search the ε whose model matches the measured lever angle ω or tilt-cylinder
 * length with two damped Newton steps per cycle, warm-started from the previous cycle.
 *
 * The backward chain ε → (η, φ, ω, LKZ, SW) is this module's own four-bar on correction values the
 * P-kinematics leaves otherwise unused:
 *   η   = ε − (γ + CRWEGeo_wHA0)                    link angle against the arm
 *   φ   = η + CRWEGeo_K35                           lever angle at the tilt-cylinder triangle
 *   LKZ = √(K33² + K34² − 2 · K33 · K34 · cos φ)     tilt cylinder between the lever eye and its base
 *   ω   = η + arccos((LKZ² + K34² − K33²) / (2 · K34 · LKZ))   cylinder angle at its base
 *   SW  = γ + CRWEGeo_wHA0 + CRWEGeo_K07 − ε
 * (K33 lever length, K34 distance of the cylinder base from the lever pivot, K35 angle offset;
 * with K33 < K34, ω and LKZ rise steadily with ε while φ stays within 0 … π). */
#ifndef CTL_WORKING_EQUIPMENT_GEOF_P_H
#define CTL_WORKING_EQUIPMENT_GEOF_P_H

#include "operators/math_functions.h"
#include "operators/timers.h"
#include "working_equipment/geoF_Z.h"

CTL_EXTERN_C_BEGIN

/* Newton step size in radians (10°). */
#define GEO_P_NEWTON_STEP 0.17453292f

typedef struct {
  kcg_real eta;
  kcg_real phi;
  kcg_real omega;
  kcg_real LKZ;
  kcg_real SW;
  outC_Cos_Trigonometrie cos;
  outC_ArcCos_Trigonometrie acos;
} outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P;
void Rueck_Gamma_Eps2Eta_Phi_O_init_geoF_P(outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC);
void Rueck_Gamma_Eps2Eta_Phi_O_reset_geoF_P(outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC);
void Rueck_Gamma_Eps2Eta_Phi_O_geoF_P(kcg_real eps, kcg_real gamma, outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P *outC);

/* ε − g / slope with slope = (g_h − g) / h, limited to the ε range; a zero or non-finite quotient
 * (a flat model over the step) keeps ε, so the estimate stays finite and in range. */
kcg_real we_p_newton_eps(kcg_real eps, kcg_real g, kcg_real g_h, kcg_real h, kcg_real eps_min, kcg_real eps_max);

typedef struct {
  kcg_real eps_new;
  kcg_real LKZ;
  kcg_real omega;
  kcg_real eta;
  kcg_real phi;
  kcg_real SW;
  outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P at;
  outC_Rueck_Gamma_Eps2Eta_Phi_O_geoF_P at_step;
} outC_Newton_Omega2Fby_geoF_P;
void Newton_Omega2Fby_init_geoF_P(outC_Newton_Omega2Fby_geoF_P *outC);
void Newton_Omega2Fby_reset_geoF_P(outC_Newton_Omega2Fby_geoF_P *outC);
void Newton_Omega2Fby_geoF_P(kcg_real eps, kcg_real gamma, kcg_real omega_target, outC_Newton_Omega2Fby_geoF_P *outC);
/* The same step with the model's LKZ as the residual. */
void Newton_LKZ2Fby_geoF_P(kcg_real eps, kcg_real gamma, kcg_real lkz_target, outC_Newton_Omega2Fby_geoF_P *outC);

typedef struct {
  kcg_real LKZ;
  kcg_real eta;
  kcg_real phi;
  kcg_real omega;
  kcg_real SW;
  kcg_bool init;
  kcg_real eps;
  outC_Newton_Omega2Fby_geoF_P steps[2];
} outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2;
typedef outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2;
void CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC);
void CalcPKin_Omega_Iteration2Fby_reset_geoF_P_2(outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC);
void CalcPKin_Omega_Iteration2Fby_geoF_P_2(kcg_real gamma, kcg_real omega_target,
                                           outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 *outC);
void CalcPKin_LKZ_Iteration2Fby_init_geoF_P_2(outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC);
void CalcPKin_LKZ_Iteration2Fby_reset_geoF_P_2(outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC);
void CalcPKin_LKZ_Iteration2Fby_geoF_P_2(kcg_real gamma, kcg_real lkz_target,
                                         outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 *outC);

typedef struct {
  kcg_real F;
  outC_Cos_Trigonometrie cos;
} outC_CalcPKin_Phi2F_geoF_P;
void CalcPKin_Phi2F_init_geoF_P(outC_CalcPKin_Phi2F_geoF_P *outC);
void CalcPKin_Phi2F_reset_geoF_P(outC_CalcPKin_Phi2F_geoF_P *outC);
void CalcPKin_Phi2F_geoF_P(kcg_real phi, outC_CalcPKin_Phi2F_geoF_P *outC);

typedef struct {
  kcg_real LHZ;
  kcg_real LHZ_percent;
  kcg_real SW;
  kcg_real LKZ;
  kcg_real LKZ_percent;
  kcg_real LKZ_percent_reversed;
  kcg_real HSDP;
  kcg_real F;
  kcg_real eta;
  kcg_real phi;
  kcg_real omega;
  outC_CalcPKin_Phi2F_geoF_P f;
  outC_gamma2LHZ_HSDP_geoF_Z lhz;
  outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 iteration;
} outC_CalcPKin2Fby_geoF_P;
typedef outC_CalcPKin2Fby_geoF_P outC_CalcPKin2Fby_LKZ_geoF_P;
void CalcPKin2Fby_init_geoF_P(outC_CalcPKin2Fby_geoF_P *outC);
void CalcPKin2Fby_reset_geoF_P(outC_CalcPKin2Fby_geoF_P *outC);
void CalcPKin2Fby_geoF_P(kcg_real gamma, kcg_real omega, outC_CalcPKin2Fby_geoF_P *outC);
void CalcPKin2Fby_LKZ_init_geoF_P(outC_CalcPKin2Fby_LKZ_geoF_P *outC);
void CalcPKin2Fby_LKZ_reset_geoF_P(outC_CalcPKin2Fby_LKZ_geoF_P *outC);
void CalcPKin2Fby_LKZ_geoF_P(kcg_real gamma, kcg_real LKZ, outC_CalcPKin2Fby_LKZ_geoF_P *outC);

/* Reference ω of the P-kinematics adjustment: the angles captured on the edge (and in the first
 * call), written to correction values 2021 (angle 2 at CRWEGeo_ZZ0) and 2022 (angle 1 at
 * CRWEGeo_ZZMAX) once hold has lasted 970 ms. */
#define GEO_P_ADJUST_DELAY_MS 970
typedef struct {
  kcg_real omega_2021;
  kcg_real omega_2022;
  kcg_bool init;
  kcg_real angle_1;
  kcg_real angle_2;
  outC_OnDelay hold_delay;
  outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 at_zero;
  outC_CalcPKin_LKZ_Iteration2Fby_geoF_P_2 at_max;
} outC_CalcPKin_AdjustOmega12_geoF_P;
void CalcPKin_AdjustOmega12_init_geoF_P(outC_CalcPKin_AdjustOmega12_geoF_P *outC);
void CalcPKin_AdjustOmega12_reset_geoF_P(outC_CalcPKin_AdjustOmega12_geoF_P *outC);
void CalcPKin_AdjustOmega12_geoF_P(kcg_bool hold, kcg_bool edge, kcg_real angle_1, kcg_real angle_2,
                                   outC_CalcPKin_AdjustOmega12_geoF_P *outC);

CTL_EXTERN_C_END

#endif
