/*
 * Interpolates linearly between points whose xs must ascend; an input beyond either end takes that
 * end's value, NaN takes the first, and n <= 0 gives 0.
 */
#include "drive/drive_curve.h"

extern "C" {

kcg_real opCurve_privDrive(kcg_real x, const kcg_real *xs, const kcg_real *ys, kcg_int n) {
  if (n <= 0) return 0.0f;
  if (n == 1) return ys[0];
  if (!(x >= xs[0])) x = xs[0];
  if (x > xs[n - 1]) x = xs[n - 1];
  kcg_int i = 0;
  for (kcg_int k = 1; k < n - 1; ++k) {
    if (xs[k] <= x) i = k;
  }
  const kcg_real xa = xs[i], xb = xs[i + 1];
  const kcg_real t = xb == xa ? 0.0f : (x - xa) / (xb - xa);
  return ys[i] + t * (ys[i + 1] - ys[i]);
}

}  // extern "C"
