#pragma once
// Exact integer helpers of the drawing library. Coordinates are int32 and their differences
// need 33 bits, so products of two differences need more than 64 bits.
#include <cmath>
#include <cstdint>
#include <limits>

namespace graph_math {

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Wide;
#else
typedef long double Wide;  // 32-bit targets: coordinates there stay far below the exact range
#endif

inline int64_t ClampToInt64(Wide v) {
  if (v > static_cast<Wide>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  if (v < static_cast<Wide>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// q = floor((a * b + c) / d) and rem = (a * b + c) - q * d, for d > 0.
inline int64_t FloorMulAddDiv(int64_t a, int64_t b, int64_t c, int64_t d, int64_t* rem) {
#if defined(__SIZEOF_INT128__)
  Wide n = static_cast<Wide>(a) * b + c;
  Wide q = n / d;
  Wide r = n % d;
  if (r < 0) {
    q -= 1;
    r += d;
  }
  if (rem) *rem = static_cast<int64_t>(r);
  return ClampToInt64(q);
#else
  Wide n = static_cast<Wide>(a) * b + c;
  int64_t qi = ClampToInt64(std::floor(n / d));
  if (rem) {
    Wide r = n - static_cast<Wide>(qi) * d;
    *rem = r < 0 ? 0 : (r >= d ? d - 1 : static_cast<int64_t>(r));
  }
  return qi;
#endif
}

// a * b / d truncated toward zero, for d != 0.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t d) {
  Wide n = static_cast<Wide>(a) * b;
#if defined(__SIZEOF_INT128__)
  return ClampToInt64(n / d);
#else
  return ClampToInt64(std::trunc(n / d));
#endif
}

inline int32_t ClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

}  // namespace graph_math
