// The weighing module's fuzz program body replayed under ctest: random inputs, extreme values and
// the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "weighing_module_fuzz.h"

namespace {

// Drives the weighing module's fuzz body with generated byte buffers and stored seeds, expecting
// every run to return true. A buffer is a 26-byte header followed by a number of cycle records.
// The generators use fixed seeds, so a failing run can be repeated.
class WeighingModuleFuzz : public ctl_host::FuzzRuntimeTest<> {};

TEST_F(WeighingModuleFuzz, RandomInputsThroughBothBranches) {
  std::mt19937 random(20261218);
  for (int run = 0; run < 40; ++run) {
    // Between 1 and 12 cycle records follow the header.
    std::vector<uint8_t> data(26 + weighing_fuzz::kModuleCycleBytes * (1 + random() % 12));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    data[1] = static_cast<uint8_t>(run);  // every branch and parameter choice in turn
    ASSERT_TRUE(weighing_fuzz::RunWeighingModule(*rt_, data.data(), data.size())) << run;
  }
}

// Plausible inputs (keys of the module, small ints, ordinary reals) reach deeper than raw bytes.
TEST_F(WeighingModuleFuzz, KeysAndExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -1e30f, 0.0f, 50.0f, 10.5f, 85.0f};
  const int32_t ints[] = {INT32_MIN, INT32_MAX, 0, 1, 5, 255, 99999, 100000000, 0x190C, 0x190D, 0x190E, 0x672B,
                          0x6730, 0x1933, 0x1937, 0x1932, 0x1909, 0x193C, 3005, -5};
  std::mt19937 random(7);
  for (int variant = 0; variant < 16; ++variant) {
    std::vector<uint8_t> data(26, 0);
    data[0] = 1;
    data[1] = static_cast<uint8_t>(variant);
    for (int n = 0; n < 24; ++n) {
      wght_module_in_t in{};
      uint8_t* raw = reinterpret_cast<uint8_t*>(&in);
      // Fields are overwritten in 4-byte steps from equipment_external on, with a real or an int
      // regardless of the field's own type. Copying bytes keeps the NaN pattern intact.
      for (size_t b = offsetof(wght_module_in_t, equipment_external); b + 4 <= sizeof in; b += 4) {
        const bool real = random() % 2 == 0;
        if (real) {
          std::memcpy(raw + b, &reals[random() % 7], 4);
        } else {
          std::memcpy(raw + b, &ints[random() % 20], 4);
        }
      }
      data.insert(data.end(), raw + offsetof(wght_module_in_t, equipment_external), raw + sizeof in);
      // A record ends with 8 more bytes: a number from 0 to 63 and one of the listed ints.
      const int32_t corruption[2] = {static_cast<int32_t>(random() % 64), ints[random() % 20]};
      const uint8_t* c = reinterpret_cast<const uint8_t*>(corruption);
      data.insert(data.end(), c, c + 8);
    }
    EXPECT_TRUE(weighing_fuzz::RunWeighingModule(*rt_, data.data(), data.size())) << variant;
  }
}

TEST_F(WeighingModuleFuzz, Seeds) {
  // At least two seeds must be replayed, so an empty or misplaced seed folder fails the test.
  EXPECT_GE(ctl_host::ReplaySeeds(WEIGHING_MODULE_SEEDS, On(weighing_fuzz::RunWeighingModule)), 2);
}

}  // namespace
