/* Kinematics of the Z-bar lift arm (kinematics type 1): the forward transforms from the lift-arm
 * angle and the tilt-lever angle to the cylinder lengths, the bucket angle, the height of the bucket
 * pivot and the length F of the bucket linkage, and the backward transforms from lengths or a
 * wanted bucket angle to the angles. Angles in radians, lengths in the unit of the CRWEGeo_
 * correction values. The records only carry those of the table-based trigonometric operators:
 * the same inputs give the same outputs in every cycle. */
#ifndef CTL_WORKING_EQUIPMENT_GEOF_Z_H
#define CTL_WORKING_EQUIPMENT_GEOF_Z_H

#include "operators/math_functions.h"

CTL_EXTERN_C_BEGIN

/* Correction values the ω adjustment writes: the reference ω at the tilt cylinder's two ends. */
enum { GEO_OMEGA_ADJUST_CELL_1 = 2021, GEO_OMEGA_ADJUST_CELL_2 = 2022 };

typedef struct {
  kcg_real LHZ;
  kcg_real HSDP;
  outC_Cos_Trigonometrie cos[2];
} outC_gamma2LHZ_HSDP_geoF_Z;
void gamma2LHZ_HSDP_init_geoF_Z(outC_gamma2LHZ_HSDP_geoF_Z *outC);
void gamma2LHZ_HSDP_reset_geoF_Z(outC_gamma2LHZ_HSDP_geoF_Z *outC);
void gamma2LHZ_HSDP_geoF_Z(kcg_real gamma, outC_gamma2LHZ_HSDP_geoF_Z *outC);

typedef struct {
  kcg_real F;
  outC_Cos_Trigonometrie cos;
} outC_Vor_Omega2F_geoF_Z;
void Vor_Omega2F_init_geoF_Z(outC_Vor_Omega2F_geoF_Z *outC);
void Vor_Omega2F_reset_geoF_Z(outC_Vor_Omega2F_geoF_Z *outC);
void Vor_Omega2F_geoF_Z(kcg_real omega, outC_Vor_Omega2F_geoF_Z *outC);

/* The tilt-cylinder chain's trigonometric records (3 cosine, 2 sine, 2 arcsine). */
typedef struct {
  outC_Cos_Trigonometrie cos[3];
  outC_Sin_Trigonometrie sin[2];
  outC_ArcSin_Trigonometrie asin[2];
} GeoTiltChain_geoF_Z;

typedef struct {
  kcg_real LKZ;
  GeoTiltChain_geoF_Z chain;
} outC_Vor_Omega_Gama2LKZ_geoF_Z;
void Vor_Omega_Gama2LKZ_init_geoF_Z(outC_Vor_Omega_Gama2LKZ_geoF_Z *outC);
void Vor_Omega_Gama2LKZ_reset_geoF_Z(outC_Vor_Omega_Gama2LKZ_geoF_Z *outC);
void Vor_Omega_Gama2LKZ_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gama2LKZ_geoF_Z *outC);

typedef struct {
  kcg_real LKZ;
  kcg_real a0;
  GeoTiltChain_geoF_Z chain;
  outC_ArcCos_Trigonometrie acos;
} outC_Vor_Omega_Gama2LKZ_a0_geoF_Z;
void Vor_Omega_Gama2LKZ_a0_init_geoF_Z(outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC);
void Vor_Omega_Gama2LKZ_a0_reset_geoF_Z(outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC);
void Vor_Omega_Gama2LKZ_a0_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gama2LKZ_a0_geoF_Z *outC);

/* The bucket-lever chain's records (2 cosine, 3 sine, 3 arcsine, 1 arccosine). */
typedef struct {
  outC_Cos_Trigonometrie cos[2];
  outC_Sin_Trigonometrie sin[3];
  outC_ArcSin_Trigonometrie asin[3];
  outC_ArcCos_Trigonometrie acos;
} GeoBucketChain_geoF_Z;

typedef struct {
  kcg_real SW;
  GeoBucketChain_geoF_Z chain;
} outC_Vor_Omega_Gamma2SW_geoF_Z;
void Vor_Omega_Gamma2SW_init_geoF_Z(outC_Vor_Omega_Gamma2SW_geoF_Z *outC);
void Vor_Omega_Gamma2SW_reset_geoF_Z(outC_Vor_Omega_Gamma2SW_geoF_Z *outC);
void Vor_Omega_Gamma2SW_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gamma2SW_geoF_Z *outC);

typedef struct {
  kcg_real SW;
  kcg_real b0;
  GeoBucketChain_geoF_Z chain;
} outC_Vor_Omega_Gamma2SW_b0_geoF_Z;
void Vor_Omega_Gamma2SW_b0_init_geoF_Z(outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC);
void Vor_Omega_Gamma2SW_b0_reset_geoF_Z(outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC);
void Vor_Omega_Gamma2SW_b0_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Omega_Gamma2SW_b0_geoF_Z *outC);

typedef struct {
  kcg_real SW_deg;
  kcg_real LKZ_percent;
  outC_Vor_Omega_Gama2LKZ_geoF_Z lkz;
  outC_Vor_Omega_Gamma2SW_geoF_Z sw;
} outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z;
void Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC);
void Vor_Gamma_Omega2SW_LKZPc_reset_geoF_Z(outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC);
void Vor_Gamma_Omega2SW_LKZPc_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z *outC);

typedef struct {
  kcg_real LHZ;
  kcg_real LHZ_percent;
  kcg_real SW;
  kcg_real LKZ;
  kcg_real LKZ_percent;
  kcg_real LKZ_percent_copy;
  kcg_real HSDP;
  kcg_real F;
  kcg_real a0;
  kcg_real b0;
  outC_Vor_Omega_Gamma2SW_b0_geoF_Z sw;
  outC_Vor_Omega2F_geoF_Z f;
  outC_gamma2LHZ_HSDP_geoF_Z lhz;
  outC_Vor_Omega_Gama2LKZ_a0_geoF_Z lkz;
} outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z;
void Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC);
void Vor_Gamma_Omega2LHZ_SW_LK_reset_geoF_Z(outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC);
void Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(kcg_real gamma, kcg_real omega, outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *outC);

/* ---- backward transforms ---- */

typedef struct {
  kcg_real gamma;
  outC_ArcCos_Trigonometrie acos;
} outC_Rueck_LHZ2Gamma_geoF_Z;
void Rueck_LHZ2Gamma_init_geoF_Z(outC_Rueck_LHZ2Gamma_geoF_Z *outC);
void Rueck_LHZ2Gamma_reset_geoF_Z(outC_Rueck_LHZ2Gamma_geoF_Z *outC);
void Rueck_LHZ2Gamma_geoF_Z(kcg_real LHZ, outC_Rueck_LHZ2Gamma_geoF_Z *outC);

typedef struct {
  kcg_real omega;
  outC_ArcCos_Trigonometrie acos;
} outC_Rueck_F2Omega_geoF_Z;
void Rueck_F2Omega_init_geoF_Z(outC_Rueck_F2Omega_geoF_Z *outC);
void Rueck_F2Omega_reset_geoF_Z(outC_Rueck_F2Omega_geoF_Z *outC);
void Rueck_F2Omega_geoF_Z(kcg_real F, outC_Rueck_F2Omega_geoF_Z *outC);

/* ω of the tilt-cylinder chain for a lift-arm angle and a tilt-cylinder length. */
typedef struct {
  kcg_real omega;
  outC_Cos_Trigonometrie cos;
  outC_Sin_Trigonometrie sin[2];
  outC_ArcSin_Trigonometrie asin;
  outC_ArcCos_Trigonometrie acos[2];
} outC_Rueck_Gamma_LKZ2Omega_geoF_Z;
void Rueck_Gamma_LKZ2Omega_init_geoF_Z(outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC);
void Rueck_Gamma_LKZ2Omega_reset_geoF_Z(outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC);
void Rueck_Gamma_LKZ2Omega_geoF_Z(kcg_real gamma, kcg_real LKZ, outC_Rueck_Gamma_LKZ2Omega_geoF_Z *outC);

typedef struct {
  kcg_real gamma;
  kcg_real omega;
  outC_Rueck_Gamma_LKZ2Omega_geoF_Z omega_op;
  outC_Rueck_LHZ2Gamma_geoF_Z gamma_op;
} outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z;
void Rueck_LHZ_LKZ2Gamma_Ommega_init_geoF_Z(outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC);
void Rueck_LHZ_LKZ2Gamma_Ommega_reset_geoF_Z(outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC);
void Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(kcg_real LHZ, kcg_real LKZ, outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z *outC);

typedef struct {
  kcg_real omega;
  outC_ArcCos_Trigonometrie acos[2];
  outC_ArcSin_Trigonometrie asin;
  outC_Sin_Trigonometrie sin;
  outC_Cos_Trigonometrie cos[2];
} outC_Rueck_Gamma_SW2Omega_geoF_Z;
void Rueck_Gamma_SW2Omega_init_geoF_Z(outC_Rueck_Gamma_SW2Omega_geoF_Z *outC);
void Rueck_Gamma_SW2Omega_reset_geoF_Z(outC_Rueck_Gamma_SW2Omega_geoF_Z *outC);
void Rueck_Gamma_SW2Omega_geoF_Z(kcg_real gamma, kcg_real SW, outC_Rueck_Gamma_SW2Omega_geoF_Z *outC);

/* Reference ω of the adjustment: at CRWEGeo_ZZMAX for angle 2 into correction value 2021, at
 * CRWEGeo_ZZ0 for angle 1 into 2022, written while enabled. */
typedef struct {
  kcg_real omega_2021;
  kcg_real omega_2022;
  outC_Rueck_Gamma_LKZ2Omega_geoF_Z at_max;
  outC_Rueck_Gamma_LKZ2Omega_geoF_Z at_zero;
} outC_AdjustOmega12_geoF_Z;
void AdjustOmega12_init_geoF_Z(outC_AdjustOmega12_geoF_Z *outC);
void AdjustOmega12_reset_geoF_Z(outC_AdjustOmega12_geoF_Z *outC);
void AdjustOmega12_geoF_Z(kcg_bool write, kcg_real angle_1, kcg_real angle_2, outC_AdjustOmega12_geoF_Z *outC);

CTL_EXTERN_C_END

#endif
