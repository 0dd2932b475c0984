/* Numeric functions of the operator library: safe division, three-way minimum
 * and maximum, relative equality, rounding, a table-seeded Newton square root,
 * angle conversions, sine, cosine and their inverses through the run-time's
 * look-up tables (5000 sine, 5001 arcsine, 5002 arctangent, all in degrees),
 * and 2x2 vector and matrix products. All reals are single precision. */
#ifndef CTL_OPERATORS_MATH_FUNCTIONS_H
#define CTL_OPERATORS_MATH_FUNCTIONS_H

#include "operators/kcg_types.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

enum {
  CTL_LUT_SINE_DEG = 5000,
  CTL_LUT_ARCSINE_DEG = 5001,
  CTL_LUT_ARCTAN_DEG = 5002
};

kcg_real DivSave_ValidatedFunctions(kcg_real n, kcg_real d);
kcg_real DivSave_mathFunction(kcg_real n, kcg_real d);
kcg_real DivSave2_mathFunction(kcg_real n, kcg_real d, kcg_real alternative);

kcg_real Min3_math_real(kcg_real a, kcg_real b, kcg_real c);
kcg_int Min3_math_int(kcg_int a, kcg_int b, kcg_int c);
kcg_real Max3_math_real(kcg_real a, kcg_real b, kcg_real c);
kcg_int Max3_math_int(kcg_int a, kcg_int b, kcg_int c);

/* a equals b within 1e-6 relative to b (absolute 1e-6 when b is 0). */
kcg_bool EqualReal_ValidatedFunctions(kcg_real a, kcg_real b);

/* Conversions saturate at the int range; NaN gives the most negative int. */
kcg_int Round_math(kcg_real x);      /* half away from zero */
kcg_int RoundFloor_math(kcg_real x); /* toward minus infinity */
kcg_int RoundCeil_math(kcg_real x);  /* toward plus infinity */

kcg_real SqrtIteration_ValidatedFunctionsPriv(kcg_real y, kcg_real x);
/* Square root of |x| after 3, 4, 5 or 10 Newton steps from a table seed. */
kcg_real Sqrt_Trigonometrie_3(kcg_real x);
kcg_real Sqrt_Trigonometrie_4(kcg_real x);
kcg_real Sqrt_Trigonometrie_5(kcg_real x);
kcg_real Sqrt_Trigonometrie_10(kcg_real x);

kcg_real GradToRad_Trigonometrie(kcg_real degrees);
kcg_real RadToGrad_Trigonometrie(kcg_real radians);
/* Angle folded into [-180, 180]. */
kcg_real PreSinGrad_ValidatedFunctionsPriv(kcg_real degrees);

typedef struct {
  kcg_real out;
  outC_LUT_2D_QTX_Lib lut;
} outC_Sin_Trigonometrie;
void Sin_init_Trigonometrie(outC_Sin_Trigonometrie *outC);
void Sin_reset_Trigonometrie(outC_Sin_Trigonometrie *outC);
void Sin_Trigonometrie(kcg_real x, kcg_bool in_radians, outC_Sin_Trigonometrie *outC);

typedef struct {
  kcg_real out;
  outC_Sin_Trigonometrie sine;
} outC_Cos_Trigonometrie;
void Cos_init_Trigonometrie(outC_Cos_Trigonometrie *outC);
void Cos_reset_Trigonometrie(outC_Cos_Trigonometrie *outC);
void Cos_Trigonometrie(kcg_real x, kcg_bool in_radians, outC_Cos_Trigonometrie *outC);

typedef outC_Sin_Trigonometrie outC_ArcTan_Trigonometrie;
void ArcTan_init_Trigonometrie(outC_ArcTan_Trigonometrie *outC);
void ArcTan_reset_Trigonometrie(outC_ArcTan_Trigonometrie *outC);
void ArcTan_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcTan_Trigonometrie *outC);

typedef struct {
  kcg_real out;
  kcg_bool lookup_flag;
  outC_LUT_2D_QTX_Lib lut;
} outC_ArcSin_Trigonometrie;
typedef outC_ArcSin_Trigonometrie outC_ArcCos_Trigonometrie;
void ArcSin_init_Trigonometrie(outC_ArcSin_Trigonometrie *outC);
void ArcSin_reset_Trigonometrie(outC_ArcSin_Trigonometrie *outC);
void ArcSin_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcSin_Trigonometrie *outC);
void ArcCos_init_Trigonometrie(outC_ArcCos_Trigonometrie *outC);
void ArcCos_reset_Trigonometrie(outC_ArcCos_Trigonometrie *outC);
void ArcCos_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcCos_Trigonometrie *outC);

void VectMatProd_vect_real_2_2(const kcg_real v[2], const kcg_real m[2][2], kcg_real out[2]);
void MatVectProd_vect_real_2_2(const kcg_real m[2][2], const kcg_real v[2], kcg_real out[2]);
void MatProd_vect_real_2_2_2(const kcg_real a[2][2], const kcg_real b[2][2], kcg_real c[2][2]);

CTL_EXTERN_C_END

#endif
