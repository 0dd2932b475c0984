/*
 * Compares floating-point numbers with a tolerance, takes integer square roots from a table and
 * rounds to integers that stop at the ends of their range. The double comparisons narrow to float
 * first, so they are no finer than the float ones.
 */
#include "vemtic_engine/ps_numeric.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;

// T[i] = floor(sqrt(256 * i)).
const std::array<uint32_t, 256>& root_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      // The floating-point root may land beside the true floor; the two loops below move it there.
      uint32_t r = static_cast<uint32_t>(std::sqrt(256.0 * i));
      while (r * r > 256 * i) --r;
      while ((r + 1) * (r + 1) <= 256 * i) ++r;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

int32_t bits_of(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

bool float_almost_equal_ulps(int32_t max_ulps, float a, float b) {
  const int32_t ia = bits_of(a);
  const int32_t ib = bits_of(b);
  // Patterns of opposite sign are not comparable by distance, so +0 and -0 differ here; the
  // callers test the absolute distance first.
  if ((ia < 0) != (ib < 0)) return false;
  // Same sign: the difference of two patterns of one sign never overflows.
  return std::llabs(static_cast<int64_t>(ia) - ib) <= max_ulps;
}

bool float_is_zero(float x) {
  if (std::fabs(x) <= kFloatEpsilon) return true;
  return float_almost_equal_ulps(16, x, 0.0f);
}

bool float_equal(float a, float b) {
  if (std::fabs(a - b) <= kFloatEpsilon) return true;
  // Covers large numbers, whose neighbours lie further apart than the epsilon, and equal
  // infinities, whose difference is NaN.
  return float_almost_equal_ulps(16, a, b);
}

bool double_is_zero(double x) { return float_is_zero(static_cast<float>(x)); }
bool double_equal(double a, double b) { return float_equal(static_cast<float>(a), static_cast<float>(b)); }

int32_t int_sqrt(int32_t v) {
  const auto& T = root_table();
  // |INT32_MIN| does not fit an int32: work unsigned.
  const uint32_t x = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  if (x == 0) return 0;
  uint32_t r;
  if (x < 256) return static_cast<int32_t>(T[x] >> 4);
  if (x < 65536) {
    // Each range shifts x into the table's upper part. For x = 1000, T[250] = 252 gives 1 + 31 =
    // 32, and the last step lowers it to 31, as 32 * 32 exceeds 1000.
    if (x < 1024) r = 1 + (T[x >> 2] >> 3);
    else if (x < 4096) r = 1 + (T[x >> 4] >> 2);
    else if (x < 16384) r = 1 + (T[x >> 6] >> 1);
    else r = 1 + T[x >> 8];
  } else if (x < (1u << 24)) {
    if (x < (1u << 18)) r = T[x >> 10] << 1;
    else if (x < (1u << 20)) r = T[x >> 12] << 2;
    else if (x < (1u << 22)) r = T[x >> 14] << 3;
    else r = T[x >> 16] << 4;
    // One Newton step refines the estimate: x = 100000 starts at 314 and gives (314 + 1 + 318) / 2
    // = 316.
    r = (r + 1 + x / r) >> 1;
  } else {
    if (x < (1u << 26)) r = T[x >> 18] << 5;
    else if (x < (1u << 28)) r = T[x >> 20] << 6;
    else if (x < (1u << 30)) r = T[x >> 22] << 7;
    else r = T[x >> 24] << 8;
    // The table gives about eight bits, too few for roots this long, hence two steps.
    r = (r + 1 + x / r) >> 1;
    r = (r + 1 + x / r) >> 1;
  }
  if (static_cast<uint64_t>(r) * r > x) --r;
  return static_cast<int32_t>(r);
}

// The bias lies just above a half, so 2.4995 already rounds to 3 and -2.4995 to -3.
double round_biased(double v) { return std::trunc(v > 0.0 ? v + 0.501 : v - 0.501); }

int32_t round_biased_int(double v) {
  if (std::isnan(v)) return 0;
  const double r = round_biased(v);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int32_t round_to_int(float x) {
  const float bias = 0.501f;
  const float r = x > 0.0f ? x + bias : x - bias;
  // Values from byte-code may lie outside the integers: they stop at the nearest end, NaN at 0.
  if (std::isnan(r)) return 0;
  // As a float this limit is 2147483648, so whatever passes both tests fits the cast.
  if (r >= 2147483647.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}
