// The drive fuzz programs' bodies replayed under ctest: random inputs, extreme values and the seeds
// of each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "drive_operators_fuzz.h"
#include "hydro_operators_fuzz.h"

namespace {

// One fuzz body under test: the name becomes the test's suffix, and run returns false when an
// input fails its checks.
struct FuzzBody {
  const char* name;
  bool (*run)(ctl_host::HostRuntime&, const uint8_t*, size_t);
  const char* seeds;
};

class DriveOperatorsFuzz : public ctl_host::ParameterFuzzTest<::testing::TestWithParam<FuzzBody>> {};

TEST_P(DriveOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 100, 1, 48, 60}, On(GetParam().run));
}

TEST_P(DriveOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 50.0f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 100000};
  // The first byte stands ahead of the records and is replaced for each run below, so the same 42
  // records go through the body three times.
  std::vector<uint8_t> data = {1};
  // A fixed start value keeps the bits of the records the same in each test run.
  uint64_t bits = 0x123456789ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      const float f[6] = {a, -a, a, a, a, a};
      // The complement is defined for INT32_MIN too, where a negation would overflow; it turns
      // INT32_MAX into INT32_MIN.
      const int32_t i[4] = {k, ~k, k, k ^ 7};
      ctl_host::AppendRecord(data, f, i, ctl_host::NextBits(bits));
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    data[0] = first;
    EXPECT_TRUE(GetParam().run(*rt_, data.data(), data.size()));
  }
}

// Asking for at least two replayed seeds makes the test fail when the seeds are not found, instead
// of passing without input.
TEST_P(DriveOperatorsFuzz, Seeds) { EXPECT_GE(ctl_host::ReplaySeeds(GetParam().seeds, On(GetParam().run)), 2); }

INSTANTIATE_TEST_SUITE_P(Bodies, DriveOperatorsFuzz,
                         ::testing::Values(FuzzBody{"clutch_and_gear", drive_fuzz::RunDriveOperators, DRIVE_FUZZ_SEEDS},
                                           FuzzBody{"hydro", drive_fuzz::RunHydroOperators, HYDRO_FUZZ_SEEDS}),
                         [](const ::testing::TestParamInfo<FuzzBody>& info) { return std::string(info.param.name); });

}  // namespace
