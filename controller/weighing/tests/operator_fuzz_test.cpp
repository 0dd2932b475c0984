// The weighing operators' fuzz program body replayed under ctest: random inputs, extreme values
// and the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "ctl/binding.h"
#include "ctl_host/temp_dir.h"
#include "weighing_operators_fuzz.h"

namespace {

class WeighingOperatorsFuzz : public ::testing::Test {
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

TEST_F(WeighingOperatorsFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 150; ++run) {
    std::vector<uint8_t> data(1 + 48 * (random() % 80));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(weighing_fuzz::RunWeighingOperators(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(WeighingOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3.4e38f, 0.0f, 50.0f};
  const int32_t ints[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 99999, 120000, 300};
  for (int variant = 0; variant < 8; ++variant) {
    std::vector<uint8_t> data(1, static_cast<uint8_t>(variant));
    for (int n = 0; n < 64; ++n) {
      machine_fuzz::Cycle c;
      for (int k = 0; k < 4; ++k) c.f[k] = reals[(n + k + variant) % 8];
      for (int k = 0; k < 6; ++k) c.i[k] = ints[(n * 3 + k + variant) % 8];
      c.flags = (n % 2 == 0) ? ~0ull : (0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n + variant));
      uint8_t bytes[machine_fuzz::kCycleBytes];
      std::memcpy(bytes, c.f, sizeof c.f);
      std::memcpy(bytes + 16, c.i, sizeof c.i);
      std::memcpy(bytes + 40, &c.flags, sizeof c.flags);
      data.insert(data.end(), bytes, bytes + sizeof bytes);
    }
    EXPECT_TRUE(weighing_fuzz::RunWeighingOperators(*rt_, data.data(), data.size())) << variant;
  }
}

TEST_F(WeighingOperatorsFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WEIGHING_OPERATOR_SEEDS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(weighing_fuzz::RunWeighingOperators(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
