// The greasing fuzz program's body replayed under ctest: random inputs, a hand-made run of
// extreme tact counters, key codes and stored counters, and the committed seeds.
#include <gtest/gtest.h>

#include <vector>

#include "ctl_host/fuzz_test.h"
#include "greasing_operators_fuzz.h"

namespace {

class GreasingOperatorsFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(GreasingOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({60, 150, 2, 48, 60}, On(machine_fuzz::RunGreasingOperators));
}

TEST_F(GreasingOperatorsFuzz, ExtremeCountersAndKeys) {
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, 5900, 5903};
  std::vector<uint8_t> data = {1, 0};
  uint64_t bits = 0x60ull;
  for (int32_t k : ints) {
    for (int32_t m : ints) {
      // Fitted, running, level OK, the tact from the ints, stored counters replaced every cycle.
      const uint64_t flags =
          (ctl_host::NextBits(bits) & ~1ull) | (3ull << 16) | (1ull << 21) | (1ull << 30) | (1ull << 31);
      machine_fuzz::AppendCycle(data, {{0, 0, 0, 0}, {k, m, k, m, k ^ m, m}, flags});
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    data[0] = first;
    EXPECT_TRUE(machine_fuzz::RunGreasingOperators(*rt_, data.data(), data.size())) << int{first};
  }
}

TEST_F(GreasingOperatorsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(GREASING_FUZZ_SEEDS, On(machine_fuzz::RunGreasingOperators), {0, 1, 2}), 2);
}

}  // namespace
