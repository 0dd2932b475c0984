#pragma once
// Numeric helpers shared by the engine and the drawing back-ends: tolerant float and double
// comparison, integer square root and rounding to an integer.
#include <cstdint>

// True when a and b have the same sign and lie at most max_ulps representable floats apart.
bool float_almost_equal_ulps(int32_t max_ulps, float a, float b);
bool float_is_zero(float x);
bool float_equal(float a, float b);
bool double_is_zero(double x);
bool double_equal(double a, double b);
// Integer square root of |v| (|INT32_MIN| included).
int32_t int_sqrt(int32_t v);
// Rounds half away from zero with a small bias: x + 0.501 (x > 0) or x - 0.501, truncated;
// beyond the 32-bit integers the nearest end, NaN 0. The sum is taken in float, as the system
// parameters have always been rounded.
int32_t round_to_int(float x);
// The engine's rounding of a number: v + 0.501 (v > 0) or v - 0.501, truncated toward zero, in
// double (0.499 gives 1, -0.6 gives -1, 2.498 gives 2).
double round_biased(double v);
// The same as a 32-bit integer: beyond the range the nearest end, NaN 0.
int32_t round_biased_int(double v);
