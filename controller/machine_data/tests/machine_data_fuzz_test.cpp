// The fuzz program's body replayed under ctest: random inputs, inputs made of extreme values and
// the committed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "machine_data_fuzz.h"

namespace {

// The fuzz program's own run-time: recording off, a bounded message list.
ctl_host::HostRuntime& Runtime() { return machine_fuzz::FuzzRuntime(); }

TEST(MachineDataFuzz, RandomInputs) {
  std::mt19937 random(20261218);
  for (int run = 0; run < 100; ++run) {
    std::vector<uint8_t> data(2 + 48 * (random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(machine_data_fuzz::RunMachineDataOperators(Runtime(), data.data(), data.size())) << run;
  }
}

TEST(MachineDataFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 1000.0f, 98.4f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 2147483640, 3300, 21};
  std::vector<uint8_t> data = {1, 5};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int32_t m : ints) {
        const float f[4] = {a, -a, a * 0.5f, a};
        const int32_t i[6] = {k, m, k, m, k ^ m, m};
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        uint8_t chunk[48];
        std::memcpy(chunk, f, 16);
        std::memcpy(chunk + 16, i, 24);
        std::memcpy(chunk + 40, &bits, 8);
        data.insert(data.end(), chunk, chunk + 48);
      }
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    for (uint8_t answers : {0, 1, 8, 13}) {
      data[0] = first;
      data[1] = answers;
      EXPECT_TRUE(machine_data_fuzz::RunMachineDataOperators(Runtime(), data.data(), data.size()));
    }
  }
}

TEST(MachineDataFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MACHINE_DATA_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(machine_data_fuzz::RunMachineDataOperators(Runtime(), data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
