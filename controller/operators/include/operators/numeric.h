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

/* Limits x to [lo, hi]. The lower bound is tested first: with lo > hi, x below lo gives lo. A real
 * that is not a number passes through unchanged. */
static inline kcg_real ctl_clamp_real(kcg_real x, kcg_real lo, kcg_real hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}

static inline kcg_int ctl_clamp_int(kcg_int x, kcg_int lo, kcg_int hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}

/* As ctl_clamp_real, but a real that is not a number takes the lower bound. */
static inline kcg_real ctl_clamp_real_or_lo(kcg_real x, kcg_real lo, kcg_real hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

/* Limits x to [lo, hi] with the upper bound tested first: at or above hi gives hi, else at or
 * below lo gives lo (with crossed bounds, hi wins where both apply). A real that is not a number
 * passes through unchanged. */
static inline kcg_real ctl_clamp_real_hi_first(kcg_real x, kcg_real lo, kcg_real hi) {
  if (x >= hi) return hi;
  return x <= lo ? lo : x;
}

/* The larger of a and b; b when they compare unordered (a NaN). */
static inline kcg_real ctl_max_real(kcg_real a, kcg_real b) {
  return a > b ? a : b;
}

#ifdef __cplusplus
#include <limits>

/* A wide integer (a sum or product formed wide so that it cannot overflow) narrowed to R,
 * saturating at R's range. */
template <typename R, typename W>
inline R ctl_saturate(W v) {
  if (v < static_cast<W>(std::numeric_limits<R>::min())) return std::numeric_limits<R>::min();
  if (v > static_cast<W>(std::numeric_limits<R>::max())) return std::numeric_limits<R>::max();
  return static_cast<R>(v);
}
#endif

#endif
