/* Kinematics of the telescopic boom: boom angle γ, measured attachment angle α and extension L to
 * the lift, tilt and compensation cylinder lengths, the tilt-lever angle ω, the attachment angle SW
 * and the height of the attachment pivot, and the backward transforms to ω. Angles in radians. */
#ifndef CTL_WORKING_EQUIPMENT_GEOTELE_H
#define CTL_WORKING_EQUIPMENT_GEOTELE_H

#include "operators/math_functions.h"
#include "operators/sensor_checks.h"
#include "operators/signal_shaping.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real LAGZ;
  outC_Cos_Trigonometrie cos;
} outC_Vor_Gamma2LAGZ_geoTele;
void Vor_Gamma2LAGZ_init_geoTele(outC_Vor_Gamma2LAGZ_geoTele *outC);
void Vor_Gamma2LAGZ_reset_geoTele(outC_Vor_Gamma2LAGZ_geoTele *outC);
void Vor_Gamma2LAGZ_geoTele(kcg_real gamma, outC_Vor_Gamma2LAGZ_geoTele *outC);

/* The four-bar chains of α → ω and ω → SW (2 arccosine, 1 cosine). */
typedef struct {
  kcg_real out;
  outC_ArcCos_Trigonometrie acos[2];
  outC_Cos_Trigonometrie cos;
} outC_Vor_Alpha2Omega_geoTele;
typedef outC_Vor_Alpha2Omega_geoTele outC_Vor_Gamma_Omega2SW_geoTele;
void Vor_Alpha2Omega_init_geoTele(outC_Vor_Alpha2Omega_geoTele *outC);
void Vor_Alpha2Omega_reset_geoTele(outC_Vor_Alpha2Omega_geoTele *outC);
void Vor_Alpha2Omega_geoTele(kcg_real alpha, outC_Vor_Alpha2Omega_geoTele *outC);
void Vor_Gamma_Omega2SW_init_geoTele(outC_Vor_Gamma_Omega2SW_geoTele *outC);
void Vor_Gamma_Omega2SW_reset_geoTele(outC_Vor_Gamma_Omega2SW_geoTele *outC);
void Vor_Gamma_Omega2SW_geoTele(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2SW_geoTele *outC);

typedef struct {
  kcg_real LKZ;
  outC_Cos_Trigonometrie cos;
} outC_Vor_Omega2LKZ_geoTele;
void Vor_Omega2LKZ_init_geoTele(outC_Vor_Omega2LKZ_geoTele *outC);
void Vor_Omega2LKZ_reset_geoTele(outC_Vor_Omega2LKZ_geoTele *outC);
void Vor_Omega2LKZ_geoTele(kcg_real omega, outC_Vor_Omega2LKZ_geoTele *outC);

typedef struct {
  kcg_real LHZ;
  kcg_real HSDP;
  outC_Cos_Trigonometrie cos[3];
} outC_Vor_Gamma2LHZ_HSDP_geoTele;
void Vor_Gamma2LHZ_HSDP_init_geoTele(outC_Vor_Gamma2LHZ_HSDP_geoTele *outC);
void Vor_Gamma2LHZ_HSDP_reset_geoTele(outC_Vor_Gamma2LHZ_HSDP_geoTele *outC);
void Vor_Gamma2LHZ_HSDP_geoTele(kcg_real gamma, kcg_real L, outC_Vor_Gamma2LHZ_HSDP_geoTele *outC);

typedef struct {
  kcg_real omega;
  outC_ArcCos_Trigonometrie acos;
} outC_Rueck_LKZ2Omega_geoTele;
void Rueck_LKZ2Omega_init_geoTele(outC_Rueck_LKZ2Omega_geoTele *outC);
void Rueck_LKZ2Omega_reset_geoTele(outC_Rueck_LKZ2Omega_geoTele *outC);
void Rueck_LKZ2Omega_geoTele(kcg_real LKZ, outC_Rueck_LKZ2Omega_geoTele *outC);

typedef struct {
  kcg_real omega;
  outC_ArcCos_Trigonometrie acos[3];
  outC_Cos_Trigonometrie cos[2];
} outC_Rueck_Gamma_SW2Omega_geoTele;
void Rueck_Gamma_SW2Omega_init_geoTele(outC_Rueck_Gamma_SW2Omega_geoTele *outC);
void Rueck_Gamma_SW2Omega_reset_geoTele(outC_Rueck_Gamma_SW2Omega_geoTele *outC);
void Rueck_Gamma_SW2Omega_geoTele(kcg_real gamma, kcg_real SW, outC_Rueck_Gamma_SW2Omega_geoTele *outC);

typedef struct {
  kcg_real LHZ;
  kcg_real LHZ_percent;
  kcg_real LKZ;
  kcg_real LKZ_percent;
  kcg_real LAGZ;
  kcg_real LAGZ_percent;
  kcg_real SW;
  kcg_real HSDP;
  outC_Vor_Gamma_Omega2SW_geoTele sw;
  outC_Vor_Gamma2LHZ_HSDP_geoTele lhz;
  outC_Vor_Omega2LKZ_geoTele lkz;
  outC_Vor_Alpha2Omega_geoTele omega;
  outC_Vor_Gamma2LAGZ_geoTele lagz;
} outC_Vor_Tele_geoTele;
void Vor_Tele_init_geoTele(outC_Vor_Tele_geoTele *outC);
void Vor_Tele_reset_geoTele(outC_Vor_Tele_geoTele *outC);
void Vor_Tele_geoTele(kcg_real gamma, kcg_real alpha, kcg_real L, outC_Vor_Tele_geoTele *outC);

/* ---- load torque about the boom pivot (load-moment limitation) ---- */

/* Utilisation reported when the allowed torque is not positive or the quotient not a number: an
 * overload, so that the load-moment limit stays in force. */
#define LOAD_TORQUE_OVERLOAD_PERCENT 1000.0f

typedef struct {
  kcg_real allowed_torque;
  kcg_real allowed_load;
  kcg_real allowed_load_safety; /* allowed load over the safety factor */
  kcg_real load;
  outC_Cos_Trigonometrie cos[2];
  outC_Sin_Trigonometrie sin_1;
  outC_ArcTan_Trigonometrie atan_2;
  outC_Sin_Trigonometrie sin_2;
  outC_ArcTan_Trigonometrie atan_3;
  outC_Sin_Trigonometrie sin_3;
} outC_LoadTorqueAllowed_geoTele;
void LoadTorqueAllowed_init_geoTele(outC_LoadTorqueAllowed_geoTele *outC);
void LoadTorqueAllowed_reset_geoTele(outC_LoadTorqueAllowed_geoTele *outC);
/* Boom angle and fork angle in radians, telescope length, load torque in kNm. */
void LoadTorqueAllowed_geoTele(kcg_real beta, kcg_real L, kcg_real phi, kcg_real torque,
                               outC_LoadTorqueAllowed_geoTele *outC);

typedef struct {
  kcg_real torque;
  kcg_real allowed_torque;
  kcg_real utilisation;
  kcg_real factor; /* observable 84; load 85, allowed load with safety factor 86, allowed load 87 */
  kcg_bool init;
  kcg_real peak;
  outC_LoadTorqueAllowed_geoTele allowed;
  outC_Sin_Trigonometrie sin_comp;
  outC_ArcCos_Trigonometrie acos_comp;
  outC_Sin_Trigonometrie sin_lift;
  outC_ArcCos_Trigonometrie acos_lift;
  outC_RampSimple_ValidatedFunctions ramp;
  outC_ScaleDIThresh_ValidatedFunctions restart;
} outC_LoadTorque_geoTele;
void LoadTorque_init_geoTele(outC_LoadTorque_geoTele *outC);
void LoadTorque_reset_geoTele(outC_LoadTorque_geoTele *outC);
void LoadTorque_geoTele(kcg_real LHZ, kcg_real LAGZ, kcg_real L, kcg_real lift_piston, kcg_real lift_rod,
                        kcg_real comp_piston, kcg_real comp_rod, kcg_real boom_deg, kcg_real fork_deg,
                        kcg_int angle_status, kcg_real lift_stroke, kcg_real lift_movement,
                        outC_LoadTorque_geoTele *outC);

CTL_EXTERN_C_END

#endif
