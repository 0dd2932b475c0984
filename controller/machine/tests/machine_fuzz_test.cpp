// The fuzz program's body replayed under ctest: random inputs and inputs made of extreme values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "machine_operators_fuzz.h"

namespace {

// Drives RunMachineOperators, the one body behind all three tests, with generated bytes, with a
// hand-built input and with replayed seeds. The hand-built input is one byte vector, two leading
// bytes followed by appended cycles, and only the leading bytes change between its runs.
class MachineOperatorsFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(MachineOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 100, 2, 48, 60}, On(machine_fuzz::RunMachineOperators));
}

TEST_F(MachineOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 24.0f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 2147483640, 1000};
  std::vector<uint8_t> data = {1, 3};
  uint64_t bits = 0x123456789ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int32_t m : ints) {
        machine_fuzz::AppendCycle(data, {{a, -a, a, a}, {k, m, k, m, k ^ m, m}, ctl_host::NextBits(bits)});
      }
    }
  }
  // The same 343 cycles (7 x 7 x 7) run nine times. The two leading bytes are overwritten in
  // place, so the cycles have to start at index 2.
  for (uint8_t first : {0, 1, 2}) {
    for (uint8_t scripts : {0, 3, 7}) {
      data[0] = first;
      data[1] = scripts;
      EXPECT_TRUE(machine_fuzz::RunMachineOperators(*rt_, data.data(), data.size()));
    }
  }
}

TEST_F(MachineOperatorsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(MACHINE_FUZZ_SEEDS, On(machine_fuzz::RunMachineOperators)), 2);
}

}  // namespace
