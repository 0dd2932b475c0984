// Safe division, three-way minimum and maximum, relative equality, rounding
// and 2x2 products. Steps that the controller computes in double precision are
// written out as such: the rounded single result can differ.
#include "operators/math_functions.h"
#include "operators/numeric.h"

extern "C" {

kcg_real DivSave_ValidatedFunctions(kcg_real n, kcg_real d) { return n / (d == 0.0f ? 1e-10f : d); }

kcg_real DivSave_mathFunction(kcg_real n, kcg_real d) { return n / (d == 0.0f ? 1e-30f : d); }

kcg_real DivSave2_mathFunction(kcg_real n, kcg_real d, kcg_real alternative) {
  if (d != 0.0f) return n / d;
  if (alternative != 0.0f) return n / alternative;
  return n / 1e-30f;
}

// Ties go to the earlier argument.
kcg_real Min3_math_real(kcg_real a, kcg_real b, kcg_real c) {
  if (a <= b && a <= c) return a;
  return b <= c ? b : c;
}
kcg_int Min3_math_int(kcg_int a, kcg_int b, kcg_int c) {
  if (a <= b && a <= c) return a;
  return b <= c ? b : c;
}
kcg_real Max3_math_real(kcg_real a, kcg_real b, kcg_real c) {
  if (a >= b && a >= c) return a;
  return b >= c ? b : c;
}
kcg_int Max3_math_int(kcg_int a, kcg_int b, kcg_int c) {
  if (a >= b && a >= c) return a;
  return b >= c ? b : c;
}

kcg_bool EqualReal_ValidatedFunctions(kcg_real a, kcg_real b) {
  const kcg_real tolerance =
      b == 0.0f ? 1e-6f : ctl_abs_real(static_cast<kcg_real>(static_cast<double>(b) * 1e-6));
  return ctl_abs_real(a - b) < tolerance;
}

kcg_int RoundCeil_math(kcg_real x) {
  const kcg_int t = ctl_trunc_to_int(x);
  if (!(x > 0.0f)) return t;  // also NaN
  if (static_cast<kcg_real>(t) == x) return t;
  return ctl_trunc_to_int(static_cast<double>(x) + 1.0);
}

kcg_int RoundFloor_math(kcg_real x) {
  const kcg_int t = ctl_trunc_to_int(x);
  if (x >= 0.0f) return t;
  if (static_cast<kcg_real>(t) == x) return t;
  return ctl_trunc_to_int(static_cast<double>(x) - 1.0);
}

kcg_int Round_math(kcg_real x) {
  const kcg_int t = ctl_trunc_to_int(x);
  const kcg_real ft = static_cast<kcg_real>(t);
  const kcg_real d = x - ft;
  if (d >= 0.0f) return d >= 0.5f ? ctl_trunc_to_int(ft + 1.0f) : t;
  return d <= -0.5f ? ctl_trunc_to_int(ft - 1.0f) : t;
}

void VectMatProd_vect_real_2_2(const kcg_real v[2], const kcg_real m[2][2], kcg_real out[2]) {
  for (int j = 0; j < 2; ++j) {
    kcg_real acc = 0.0f;
    for (int i = 0; i < 2; ++i) acc = acc + v[i] * m[i][j];
    out[j] = acc;
  }
}

void MatVectProd_vect_real_2_2(const kcg_real m[2][2], const kcg_real v[2], kcg_real out[2]) {
  for (int i = 0; i < 2; ++i) {
    kcg_real acc = 0.0f;
    for (int j = 0; j < 2; ++j) acc = acc + m[i][j] * v[j];
    out[i] = acc;
  }
}

void MatProd_vect_real_2_2_2(const kcg_real a[2][2], const kcg_real b[2][2], kcg_real c[2][2]) {
  // Rows are computed into a temporary so that c may alias a or b.
  kcg_real rows[2][2];
  VectMatProd_vect_real_2_2(a[0], b, rows[0]);
  VectMatProd_vect_real_2_2(a[1], b, rows[1]);
  for (int r = 0; r < 2; ++r) {
    c[r][0] = rows[r][0];
    c[r][1] = rows[r][1];
  }
}

}  // extern "C"
