// The safety fuzz program's body replayed under ctest: random sequences, extreme values and the
// seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "safety_fuzz.h"

namespace {

// Feeds safety_fuzz::RunSafetyInputs with byte strings made of one options byte followed by
// 32-byte records, each holding four floats, two ints and a 64-bit flag word. The tests differ in
// where the bytes come from: random data, chosen extremes or stored seeds.
class SafetyFuzz : public ctl_host::ParameterFuzzTest<> {};

TEST_F(SafetyFuzz, RandomSequences) {
  // Mostly sane reals, so that the operators get far into their state machines.
  const auto sane_reals = [](std::vector<uint8_t>& data, std::mt19937& random) {
    for (size_t at = 1; at + 32 <= data.size(); at += 32) {
      for (int n = 0; n < 4; ++n) {
        // One float in eight on average keeps its random bytes, so NaN and huge values still turn
        // up among the whole numbers from -200 to 599.
        if (random() % 8 == 0) continue;
        const float v = static_cast<float>(static_cast<int>(random() % 800) - 200);
        // Records start at odd offsets, so the float is copied in, not written through a pointer.
        std::memcpy(&data[at + 4 * n], &v, 4);
      }
    }
  };
  ctl_host::RunRandomInputs({20261217, 80, 1, 32, 400}, safety_fuzz::RunSafetyInputs, sane_reals);
}

TEST_F(SafetyFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 250.0f, -0.8f};
  const int32_t ints[] = {0, -1, INT32_MAX, INT32_MIN, 0x1C, 0x700};
  for (uint8_t options : {0, 7}) {
    std::vector<uint8_t> data = {options};
    for (float a : reals) {
      for (int32_t k : ints) {
        for (int repeat = 0; repeat < 4; ++repeat) {
          float f[4];
          // Even repeats give a, 250, a, 250 and odd ones 250, a, 250, a, so each value reaches
          // all four slots.
          for (int n = 0; n < 4; ++n) f[n] = (n + repeat) % 2 == 0 ? a : 250.0f;
          const int32_t i[2] = {k, ~k};
          const uint64_t flags = repeat % 2 ? ~0ull : 0x5A5A5A5A5A5A5A5Aull;
          ctl_host::AppendRecord(data, f, i, flags);
        }
      }
    }
    EXPECT_TRUE(safety_fuzz::RunSafetyInputs(data.data(), data.size())) << static_cast<int>(options);
  }
}

TEST_F(SafetyFuzz, Seeds) { EXPECT_GE(ctl_host::ReplaySeeds(SAFETY_FUZZ_SEEDS, safety_fuzz::RunSafetyInputs), 2); }

}  // namespace
