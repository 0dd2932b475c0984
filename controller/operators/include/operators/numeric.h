/* Integer and conversion arithmetic as the controller's processor performs it:
 * integer sums wrap around instead of overflowing, and a real converted to an
 * int is truncated toward zero and saturates at the int range (NaN gives the
 * most negative int). Operators use these wherever a sum or conversion can
 * leave the int range, so that a long uptime or an extreme input never
 * produces undefined behaviour. */
#ifndef CTL_OPERATORS_NUMERIC_H
#define CTL_OPERATORS_NUMERIC_H

#include <math.h>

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

/* The one rule for a measured reading that is not a number (NaN or infinite, as a broken wire, a
 * dead sensor or a garbled value gives it): a reading that is a number is passed on and kept in
 * *last; one that is not gives the kept one instead, and the call reports true so that the caller
 * can flag its sensor. */
static inline kcg_bool ctl_guard_reading(kcg_real *value, kcg_real *last) {
  if (isfinite(*value)) {
    *last = *value;
    return 0;
  }
  *value = *last;
  return 1;
}

#endif
