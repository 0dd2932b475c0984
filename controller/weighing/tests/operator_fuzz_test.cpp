// The weighing operators' fuzz program body replayed under ctest: random inputs, extreme values
// and the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "weighing_operators_fuzz.h"

namespace {

// Drives one entry point, RunWeighingOperators, from three sources: generated inputs, a hand-built
// grid of extreme cycles, and replayed seeds. The grid test passes the fixture's rt_ directly and
// expects a true result for each variant.
class WeighingOperatorsFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(WeighingOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 150, 1, 48, 80}, On(weighing_fuzz::RunWeighingOperators));
}

TEST_F(WeighingOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3.4e38f, 0.0f, 50.0f};
  const int32_t ints[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 99999, 120000, 300};
  for (int variant = 0; variant < 8; ++variant) {
    // The first byte carries the variant; the 64 cycles are appended behind it.
    std::vector<uint8_t> data(1, static_cast<uint8_t>(variant));
    for (int n = 0; n < 64; ++n) {
      machine_fuzz::Cycle c;
      for (int k = 0; k < 4; ++k) c.f[k] = reals[(n + k + variant) % 8];
      // A step of 3 shares no factor with 8, so each slot meets each value within eight cycles.
      for (int k = 0; k < 6; ++k) c.i[k] = ints[(n * 3 + k + variant) % 8];
      // Even cycles set every flag bit, odd ones a pattern that varies with n and variant.
      c.flags = (n % 2 == 0) ? ~0ull : (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n + variant));
      machine_fuzz::AppendCycle(data, c);
    }
    EXPECT_TRUE(weighing_fuzz::RunWeighingOperators(*rt_, data.data(), data.size())) << variant;
  }
}

TEST_F(WeighingOperatorsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(WEIGHING_OPERATOR_SEEDS, On(weighing_fuzz::RunWeighingOperators)), 2);
}

}  // namespace
