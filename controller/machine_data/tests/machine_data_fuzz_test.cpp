// The fuzz program's body replayed under ctest: random inputs, inputs made of extreme values and
// the committed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "machine_data_fuzz.h"

namespace {

// The fuzz program's own run-time: recording off, a bounded message list.
ctl_host::HostRuntime& Runtime() { return machine_fuzz::FuzzRuntime(); }

bool RunBody(const uint8_t* data, size_t size) {
  return machine_data_fuzz::RunMachineDataOperators(Runtime(), data, size);
}

TEST(MachineDataFuzz, RandomInputs) { ctl_host::RunRandomInputs({20261218, 100, 2, 48, 60}, RunBody); }

TEST(MachineDataFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 1000.0f, 98.4f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 2147483640, 3300, 21};
  std::vector<uint8_t> data = {1, 5};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int32_t m : ints) {
        machine_fuzz::AppendCycle(data, {{a, -a, a * 0.5f, a}, {k, m, k, m, k ^ m, m}, ctl_host::NextBits(bits)});
      }
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    for (uint8_t answers : {0, 1, 8, 13}) {
      data[0] = first;
      data[1] = answers;
      EXPECT_TRUE(RunBody(data.data(), data.size()));
    }
  }
}

TEST(MachineDataFuzz, Seeds) { EXPECT_GE(ctl_host::ReplaySeeds(MACHINE_DATA_FUZZ_SEEDS, RunBody), 2); }

}  // namespace
