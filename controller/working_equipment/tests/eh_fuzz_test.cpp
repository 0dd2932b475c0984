// The electro-hydraulic operator's fuzz program body replayed under ctest: random inputs, extreme
// values and the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "eh_fuzz.h"

namespace {

class EhFuzz : public ctl_host::ParameterFuzzTest<> {};

TEST_F(EhFuzz, RandomInputs) { ctl_host::RunRandomInputs({63, 80, 64, 64, 60}, eh_fuzz::RunOpEHInputs); }

// Plausible and extreme reals alike under every combination of a few options.
TEST_F(EhFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 50.0f, -100.0f, 1500.0f};
  std::vector<uint8_t> data;
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (int repeat = 0; repeat < 12; ++repeat) {
      float f[14];
      for (int n = 0; n < 14; ++n) f[n] = (n + repeat) % 3 == 0 ? a : 40.0f + static_cast<float>(n);
      ctl_host::AppendRecord(data, f, ctl_host::NextBits(bits));
    }
  }
  EXPECT_TRUE(eh_fuzz::RunOpEHInputs(data.data(), data.size()));
}

TEST_F(EhFuzz, Seeds) { EXPECT_GE(ctl_host::ReplaySeeds(EH_FUZZ_SEEDS, eh_fuzz::RunOpEHInputs), 2); }

}  // namespace
