// The fuzz program's body replayed under ctest: random inputs, inputs made of extreme values
// (every real class and int boundary through both operators) and the committed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "climate_operators_fuzz.h"
#include "ctl/binding.h"
#include "ctl_host/temp_dir.h"

namespace {

class ClimateOperatorsFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->SetRecording(false);
    rt_->Messages().Bound(256);
  }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

TEST_F(ClimateOperatorsFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 100; ++run) {
    std::vector<uint8_t> data(1 + 48 * (random() % 80));
    for (uint8_t &byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(climate_fuzz::RunClimateOperators(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(ClimateOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, -128.0f, 0.0f, 128.0f, 85.0f};
  const int32_t ints[] = {0, 1, -1, 9, 126, INT32_MAX, INT32_MIN, 3000, 3001};
  std::vector<uint8_t> data = {0};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (float b : reals) {
      for (int32_t k : ints) {
        const float f[6] = {a, b, a, b, a, b};
        const int32_t i[4] = {k, static_cast<int32_t>(0u - static_cast<uint32_t>(k)), k, k ^ 2};
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        uint8_t chunk[48];
        std::memcpy(chunk, f, 24);
        std::memcpy(chunk + 24, i, 16);
        std::memcpy(chunk + 40, &bits, 8);
        data.insert(data.end(), chunk, chunk + 48);
      }
    }
  }
  for (uint8_t variant : {0x00, 0x41, 0xFF, 0x7E}) {
    data[0] = variant;
    EXPECT_TRUE(climate_fuzz::RunClimateOperators(*rt_, data.data(), data.size())) << int(variant);
  }
}

TEST_F(ClimateOperatorsFuzz, Seeds) {
  int seeds = 0;
  for (const auto &entry : std::filesystem::directory_iterator(CLIMATE_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(climate_fuzz::RunClimateOperators(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
