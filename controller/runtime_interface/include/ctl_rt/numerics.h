// Numerics as the controller computes them: 32-bit floats (the build forbids fast-math and
// contraction), float-to-integer conversions that saturate instead of being undefined, and
// integer arithmetic that wraps around in unsigned types.
#pragma once

#include <cmath>
#include <cstdint>

namespace ctl_rt {

// Truncates toward zero; NaN gives 0, values beyond the range give its nearest end.
inline int32_t SaturateToInt32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline uint32_t SaturateToUint32(float v) {
  if (std::isnan(v) || v <= 0.0f) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Signed division that never traps: a zero divisor gives 0, INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t SafeDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapNeg(a);
  return a / b;
}

}  // namespace ctl_rt
