/* Kinematics of the telescopic boom: boom angle γ, measured attachment angle α and extension L to
 * the lift, tilt and compensation cylinder lengths, the tilt-lever angle ω, the attachment angle SW
 * and the height of the attachment pivot, and the backward transforms to ω. Angles in radians. */
#ifndef CTL_WORKING_EQUIPMENT_GEOTELE_H
#define CTL_WORKING_EQUIPMENT_GEOTELE_H

#include "operators/math_functions.h"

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

CTL_EXTERN_C_END

#endif
