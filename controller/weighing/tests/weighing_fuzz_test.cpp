// The weighing fuzz program's body replayed under ctest: random inputs, extreme values and the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "weighing_fuzz.h"

namespace {

TEST(WeighingFuzz, RandomInputs) {
  // The fixed seed gives the same inputs on each execution, so the run number printed on failure
  // identifies the input.
  std::mt19937 random(20261217);
  for (int run = 0; run < 200; ++run) {
    // A byte and 160 more come before 0 to 399 chunks of 16 bytes, so sizes run from 161 to 6545.
    std::vector<uint8_t> data(1 + 160 + 16 * (random() % 400));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(weighing_fuzz::RunWeighing(data.data(), data.size())) << run;
  }
  pGlobWghtCalc = nullptr;
}

TEST(WeighingFuzz, ExtremeValuesAroundAFittingLift) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f, 3.4e38f};
  const int32_t modes[] = {0, 10, 11, 17, 18, 200, 201, 202, 300, 400, INT32_MIN, INT32_MAX};
  for (float bad : reals) {
    std::vector<uint8_t> data(1 + 160, 0);
    data[0] = 1;
    for (int i = 0; i < 300; ++i) {
      const float x = 20.0f + 0.15f * static_cast<float>(i);
      // Within 300 samples the load and position never go bad together: the load does at 5, 42,
      // 79, the position at 7, 60, 113.
      const float load = i % 37 == 5 ? bad : 100.0f + 2.0f * x;
      const float position = i % 53 == 7 ? bad : x;
      const int32_t mode = modes[i % 12];
      // Bit 1 is set at samples 24, 49, up to 299. As 25 leaves remainder 1 modulo 12, these
      // twelve samples meet each entry of modes once; changing either length breaks that.
      const uint32_t flags = (i % 70 == 0 ? 1u : 0u) | (i % 25 == 24 ? 2u : 0u) | 4u | (3u << 4) | (2u << 8);
      uint8_t chunk[16];
      std::memcpy(chunk, &load, 4);
      std::memcpy(chunk + 4, &position, 4);
      std::memcpy(chunk + 8, &mode, 4);
      std::memcpy(chunk + 12, &flags, 4);
      data.insert(data.end(), chunk, chunk + 16);
    }
    EXPECT_TRUE(weighing_fuzz::RunWeighing(data.data(), data.size())) << bad;
  }
  pGlobWghtCalc = nullptr;
}

TEST(WeighingFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WEIGHING_FUZZ_SEEDS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(weighing_fuzz::RunWeighing(data.data(), data.size())) << entry.path();
    ++seeds;
  }
  // Without this count an empty seed directory would pass, since the loop would check nothing.
  EXPECT_GE(seeds, 2);
  pGlobWghtCalc = nullptr;
}

}  // namespace
