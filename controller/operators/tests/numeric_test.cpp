// The numeric helpers every package limits and narrows with: which bound wins when the bounds
// cross, what a value that is not a number gives, and saturation at the narrow type's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "operators/numeric.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Expected results, NaN for "passes the NaN through".
struct ClampCase {
  float x, lo, hi;
  float lower_first, or_lo, hi_first;
};

TEST(NumericClamp, BoundsNotANumberAndCrossedBounds) {
  const ClampCase cases[] = {
      {5, 0, 10, 5, 5, 5},
      {-1, 0, 10, 0, 0, 0},
      {11, 0, 10, 10, 10, 10},
      {0, 0, 10, 0, 0, 0},
      {10, 0, 10, 10, 10, 10},
      {kInf, 0, 10, 10, 10, 10},
      {-kInf, 0, 10, 0, 0, 0},
      {kNaN, 0, 10, kNaN, 0, kNaN},
      // Crossed bounds: where both apply, the lower bound wins unless the upper one is tested first.
      {5, 10, 0, 10, 10, 0},
      {-5, 10, 0, 10, 10, 10},
      {15, 10, 0, 0, 0, 0},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " in [" << c.lo << ", " << c.hi << "]");
    const float got[] = {ctl_clamp_real(c.x, c.lo, c.hi), ctl_clamp_real_or_lo(c.x, c.lo, c.hi),
                         ctl_clamp_real_hi_first(c.x, c.lo, c.hi)};
    const float want[] = {c.lower_first, c.or_lo, c.hi_first};
    for (int i = 0; i < 3; ++i) {
      if (std::isnan(want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << "variant " << i;
      } else {
        EXPECT_EQ(got[i], want[i]) << "variant " << i;
      }
    }
  }
}

TEST(NumericClamp, IntegersAndTheLargerReal) {
  EXPECT_EQ(ctl_clamp_int(INT32_MIN, -1, 7), -1);
  EXPECT_EQ(ctl_clamp_int(INT32_MAX, -1, 7), 7);
  EXPECT_EQ(ctl_clamp_int(3, -1, 7), 3);
  EXPECT_EQ(ctl_clamp_int(3, 5, 1), 5);  // crossed: the lower bound wins
  EXPECT_EQ(ctl_max_real(1, 2), 2);
  EXPECT_EQ(ctl_max_real(2, 1), 2);
  EXPECT_EQ(ctl_max_real(kNaN, 1), 1);  // unordered: the second one
  EXPECT_TRUE(std::isnan(ctl_max_real(1, kNaN)));
}

TEST(NumericSaturate, WideSumsAndProductsStopAtTheNarrowTypesEnds) {
  EXPECT_EQ(ctl_saturate<int32_t>(int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(ctl_saturate<int32_t>(int64_t{INT32_MIN} - 1), INT32_MIN);
  EXPECT_EQ(ctl_saturate<int32_t>(int64_t{-42}), -42);
  EXPECT_EQ(ctl_saturate<int32_t>(static_cast<__int128>(INT64_MAX) * 4), INT32_MAX);
  EXPECT_EQ(ctl_saturate<int32_t>(static_cast<__int128>(INT64_MIN) * 4), INT32_MIN);
  EXPECT_EQ(ctl_saturate<uint8_t>(int64_t{-1}), 0);
  EXPECT_EQ(ctl_saturate<uint8_t>(int64_t{256}), 255);
  EXPECT_EQ(ctl_saturate<int8_t>(int64_t{-129}), -128);
  EXPECT_EQ(ctl_saturate<uint16_t>(int64_t{65535}), 65535);
  EXPECT_EQ(ctl_saturate<int16_t>(int64_t{40000}), 32767);
}

}  // namespace
