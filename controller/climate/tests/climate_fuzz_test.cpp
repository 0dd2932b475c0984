// The fuzz program's body replayed under ctest: random inputs, inputs made of extreme values
// (every real class and int boundary through both operators) and the committed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "climate_operators_fuzz.h"
#include "ctl_host/fuzz_test.h"

namespace {

// Drives one body, RunClimateOperators, from three sources. RandomInputs and ReplaySeeds get it
// through On, while ExtremeValues calls it directly with the fixture's runtime and a buffer it
// builds itself, and expects true each time.
class ClimateOperatorsFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(ClimateOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 100, 1, 48, 80}, On(climate_fuzz::RunClimateOperators));
}

TEST_F(ClimateOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, -128.0f, 0.0f, 128.0f, 85.0f};
  const int32_t ints[] = {0, 1, -1, 9, 126, INT32_MAX, INT32_MIN, 3000, 3001};
  // Byte 0 is the variant, rewritten before each run below; the 9 x 9 x 9 = 729 records after it
  // are built once and shared.
  std::vector<uint8_t> data = {0};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (float b : reals) {
      for (int32_t k : ints) {
        const float f[6] = {a, b, a, b, a, b};
        // Negated as unsigned because -INT32_MIN overflows a signed int; here INT32_MIN gives
        // INT32_MIN again.
        const int32_t i[4] = {k, static_cast<int32_t>(0u - static_cast<uint32_t>(k)), k, k ^ 2};
        ctl_host::AppendRecord(data, f, i, ctl_host::NextBits(bits));
      }
    }
  }
  for (uint8_t variant : {0x00, 0x41, 0xFF, 0x7E}) {
    data[0] = variant;
    EXPECT_TRUE(climate_fuzz::RunClimateOperators(*rt_, data.data(), data.size())) << int(variant);
  }
}

TEST_F(ClimateOperatorsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(CLIMATE_FUZZ_SEEDS, On(climate_fuzz::RunClimateOperators)), 2);
}

}  // namespace
