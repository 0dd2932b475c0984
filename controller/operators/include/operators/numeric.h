/* Integer and conversion arithmetic as the controller's processor performs it:
 * integer sums wrap around instead of overflowing, and a real converted to an
 * int is truncated toward zero and saturates at the int range (NaN gives the
 * most negative int). Operators use these wherever a sum or conversion can
 * leave the int range, so that a long uptime or an extreme input never
 * produces undefined behaviour. */
#ifndef CTL_OPERATORS_NUMERIC_H
#define CTL_OPERATORS_NUMERIC_H

#include "operators/kcg_types.h"

static inline kcg_int ctl_wrap_add(kcg_int a, kcg_int b) {
  return (kcg_int)((uint32_t)a + (uint32_t)b);
}

static inline kcg_int ctl_wrap_sub(kcg_int a, kcg_int b) {
  return (kcg_int)((uint32_t)a - (uint32_t)b);
}

static inline kcg_int ctl_wrap_mul(kcg_int a, kcg_int b) {
  return (kcg_int)((uint32_t)a * (uint32_t)b);
}

/* Truncation toward zero of a double to int, saturating; NaN -> INT32_MIN. */
static inline kcg_int ctl_trunc_to_int(double x) {
  if (!(x == x)) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return (kcg_int)x;
}

static inline kcg_real ctl_abs_real(kcg_real x) {
  return x < 0.0f ? -x : x;
}

#endif
