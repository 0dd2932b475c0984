// Square root, angle conversions and the table-based trigonometric operators.
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/signal_shaping.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// Seeds of the square root: X[k] = 10^(k - 9) and a rough root of each.
constexpr int kSeedCount = 19;
constexpr kcg_real kSeedX[kSeedCount] = {1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1.0f,
                                         1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f};
constexpr kcg_real kSeedY[kSeedCount] = {3.2e-5f,  1e-4f,     3.16e-4f, 1e-3f,    3.162e-3f, 0.01f,    0.031623f,
                                         0.1f,     0.316228f, 1.0f,     3.162278f, 10.0f,    31.62278f, 100.0f,
                                         316.2278f, 1000.0f,  3162.278f, 10000.0f, 31622.78f};

// One Newton step toward the root of x from y: (x / y + y) / 2. Halving a float is exact in double
// and rounds once either way, so the product in float is the same number without two conversions
// on the step's dependency chain.
inline kcg_real SqrtStep(kcg_real y, kcg_real x) { return (x / y + y) * 0.5f; }

kcg_real SqrtNewton(kcg_real x, int steps) {
  const kcg_real a = ctl_abs_real(x);
  const kcg_real xc = Limiter2_lut(a, 1e-9f, 1e9f);
  int i = 0;
  for (int k = 0; k < kSeedCount - 1; ++k) {
    if (kSeedX[k] <= xc) i = k;
  }
  const kcg_real dx = kSeedX[i + 1] - kSeedX[i];
  const kcg_real t = dx == 0.0f ? 0.0f : (xc - kSeedX[i]) / dx;
  kcg_real y = t * (kSeedY[i + 1] - kSeedY[i]) + kSeedY[i];
  // The iterations use the unclamped magnitude, so values above 1e9 still
  // converge from the last seed.
  for (int n = 0; n < steps; ++n) y = SqrtStep(y, a);
  return y;
}

kcg_real DegreesOrRadians(kcg_real degrees, kcg_bool to_radians) {
  return to_radians ? static_cast<kcg_real>(static_cast<double>(degrees) / kRadToDeg) : degrees;
}

// The angle in degrees brought into -180 .. 180.
kcg_real HalfTurn(kcg_real degrees) {
  // Within a half turn nothing below changes the angle (no whole turn to take off, no fold).
  if (degrees >= -180.0f && degrees <= 180.0f) return degrees;
  const kcg_real q = static_cast<kcg_real>(static_cast<double>(degrees) / 360.0);
  // The whole turns: rounded down for q >= 0 and up below, both toward zero (NaN: the int minimum).
  const kcg_int n = ctl_trunc_to_int(q);
  // n x 360 in double: a saturated n must not overflow an int product.
  kcg_real r = static_cast<kcg_real>(static_cast<double>(degrees) - static_cast<double>(n) * 360.0);
  if (r > 180.0f) {
    r = r - 360.0f;
  } else if (r < -180.0f) {
    r = r + 360.0f;
  }
  return r;
}

// The sine's operator, also the cosine's; the helpers of this file are called directly, not through
// the exported operators, so that they can be inlined.
void Sine(kcg_real x, kcg_bool in_radians, outC_Sin_Trigonometrie *outC) {
  const kcg_real degrees = in_radians ? static_cast<kcg_real>(static_cast<double>(x) * kRadToDeg) : x;
  const kcg_real a = HalfTurn(degrees);
  kcg_real b = ctl_abs_real(a);
  if (b > 90.0f) b = 90.0f - (b - 90.0f);  // the table covers one quadrant
  LUT_2D_QTX_Lib(CTL_LUT_SINE_DEG, b, &outC->lut);
  outC->out = a < 0.0f ? -outC->lut.y : outC->lut.y;
}

}  // namespace

extern "C" {

kcg_real SqrtIteration_ValidatedFunctionsPriv(kcg_real y, kcg_real x) { return SqrtStep(y, x); }

kcg_real Sqrt_Trigonometrie_3(kcg_real x) { return SqrtNewton(x, 3); }
kcg_real Sqrt_Trigonometrie_4(kcg_real x) { return SqrtNewton(x, 4); }
kcg_real Sqrt_Trigonometrie_5(kcg_real x) { return SqrtNewton(x, 5); }
kcg_real Sqrt_Trigonometrie_10(kcg_real x) { return SqrtNewton(x, 10); }

kcg_real GradToRad_Trigonometrie(kcg_real degrees) {
  return static_cast<kcg_real>(static_cast<double>(degrees) * kDegToRad);
}

kcg_real RadToGrad_Trigonometrie(kcg_real radians) {
  return static_cast<kcg_real>(static_cast<double>(radians) * kRadToDeg);
}

kcg_real PreSinGrad_ValidatedFunctionsPriv(kcg_real degrees) { return HalfTurn(degrees); }

void Sin_init_Trigonometrie(outC_Sin_Trigonometrie *outC) {
  outC->out = 0.0f;
  LUT_2D_init_QTX_Lib(&outC->lut);
}
void Sin_reset_Trigonometrie(outC_Sin_Trigonometrie *outC) { LUT_2D_reset_QTX_Lib(&outC->lut); }

void Sin_Trigonometrie(kcg_real x, kcg_bool in_radians, outC_Sin_Trigonometrie *outC) { Sine(x, in_radians, outC); }

void Cos_init_Trigonometrie(outC_Cos_Trigonometrie *outC) {
  outC->out = 0.0f;
  Sin_init_Trigonometrie(&outC->sine);
}
void Cos_reset_Trigonometrie(outC_Cos_Trigonometrie *outC) { Sin_reset_Trigonometrie(&outC->sine); }

void Cos_Trigonometrie(kcg_real x, kcg_bool in_radians, outC_Cos_Trigonometrie *outC) {
  const kcg_real offset = in_radians ? 1.57079637f : 90.0f;
  Sine(x + offset, in_radians, &outC->sine);
  outC->out = outC->sine.out;
}

void ArcTan_init_Trigonometrie(outC_ArcTan_Trigonometrie *outC) { Sin_init_Trigonometrie(outC); }
void ArcTan_reset_Trigonometrie(outC_ArcTan_Trigonometrie *outC) { LUT_2D_reset_QTX_Lib(&outC->lut); }

void ArcTan_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcTan_Trigonometrie *outC) {
  LUT_2D_QTX_Lib(CTL_LUT_ARCTAN_DEG, ctl_abs_real(x), &outC->lut);
  const kcg_real a = x < 0.0f ? -outC->lut.y : outC->lut.y;
  outC->out = DegreesOrRadians(a, to_radians);
}

void ArcSin_init_Trigonometrie(outC_ArcSin_Trigonometrie *outC) {
  outC->out = 0.0f;
  outC->lookup_flag = kcg_false;
  LUT_2D_init_QTX_Lib(&outC->lut);
}
void ArcSin_reset_Trigonometrie(outC_ArcSin_Trigonometrie *outC) { LUT_2D_reset_QTX_Lib(&outC->lut); }

void ArcSin_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcSin_Trigonometrie *outC) {
  LUT_2D_QTX_Lib(CTL_LUT_ARCSINE_DEG, ctl_abs_real(x), &outC->lut);
  outC->lookup_flag = qtx_lut_flag(&outC->lut);
  const kcg_real a = x < 0.0f ? -outC->lut.y : outC->lut.y;
  outC->out = DegreesOrRadians(a, to_radians);
}

void ArcCos_init_Trigonometrie(outC_ArcCos_Trigonometrie *outC) { ArcSin_init_Trigonometrie(outC); }
void ArcCos_reset_Trigonometrie(outC_ArcCos_Trigonometrie *outC) { LUT_2D_reset_QTX_Lib(&outC->lut); }

void ArcCos_Trigonometrie(kcg_real x, kcg_bool to_radians, outC_ArcCos_Trigonometrie *outC) {
  // The arcsine table serves: acos(x) = 90 - asin(x) for x >= 0, 90 + asin(|x|) below.
  LUT_2D_QTX_Lib(CTL_LUT_ARCSINE_DEG, ctl_abs_real(x), &outC->lut);
  outC->lookup_flag = qtx_lut_flag(&outC->lut);
  const double y = static_cast<double>(outC->lut.y);
  const kcg_real a = static_cast<kcg_real>(x >= 0.0f ? 90.0 - y : 90.0 + y);
  outC->out = DegreesOrRadians(a, to_radians);
}

}  // extern "C"
