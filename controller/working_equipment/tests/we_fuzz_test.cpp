// The working-equipment fuzz program's body replayed under ctest: random inputs, extreme values
// and the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "we_operators_fuzz.h"

namespace {

class WorkingEquipmentFuzz : public ctl_host::ParameterFuzzTest<> {};

TEST_F(WorkingEquipmentFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 60, 1, 64, 80}, On(we_fuzz::RunWorkingEquipmentInputs));
}

TEST_F(WorkingEquipmentFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 12000.0f, 860.0f};
  const int32_t ints[] = {0, 0x90, 0x0F, -1, INT32_MAX, INT32_MIN, 7000};
  std::vector<uint8_t> data = {1};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  // Eight reals, seven integers and three repeats append 168 records behind the one leading byte.
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        float f[12];
        // The repeat shifts which four of the twelve fields take the extreme: 0, 3, 6, 9 first,
        // then 2, 5, 8, 11, then 1, 4, 7, 10. So each field meets each value once, beside ordinary
        // 12000 neighbours.
        for (int n = 0; n < 12; ++n) f[n] = (n + repeat) % 3 == 0 ? a : 12000.0f;
        // The complement pairs opposite extremes: INT32_MAX comes with INT32_MIN, 0 with -1.
        const int32_t i[2] = {k, ~k};
        ctl_host::AppendRecord(data, f, i, ctl_host::NextBits(bits));
      }
    }
  }
  // Only the leading byte changes, so both its values run over identical records.
  for (uint8_t first : {0, 1}) {
    data[0] = first;
    EXPECT_TRUE(we_fuzz::RunWorkingEquipmentInputs(*rt_, data.data(), data.size()));
  }
}

TEST_F(WorkingEquipmentFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(WE_FUZZ_SEEDS, On(we_fuzz::RunWorkingEquipmentInputs)), 2);
}

}  // namespace
