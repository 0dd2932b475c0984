// The electro-hydraulic operator's fuzz program body replayed under ctest: random inputs, extreme
// values and the seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "eh_fuzz.h"

namespace {

class EhFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->SetRecording(false);
    rt_->Messages().Bound(256);
  }
  void TearDown() override { ctl::CopyParameterImage(); }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

TEST_F(EhFuzz, RandomInputs) {
  std::mt19937 random(63);
  for (int run = 0; run < 80; ++run) {
    std::vector<uint8_t> data(64 * (1 + random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(eh_fuzz::RunOpEHInputs(data.data(), data.size())) << run;
  }
}

// Plausible and extreme reals alike under every combination of a few options.
TEST_F(EhFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 50.0f, -100.0f, 1500.0f};
  std::vector<uint8_t> data;
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (int repeat = 0; repeat < 12; ++repeat) {
      float f[14];
      for (int n = 0; n < 14; ++n) f[n] = (n + repeat) % 3 == 0 ? a : 40.0f + static_cast<float>(n);
      bits = bits * 6364136223846793005ull + 1442695040888963407ull;
      uint8_t chunk[64];
      std::memcpy(chunk, f, 56);
      std::memcpy(chunk + 56, &bits, 8);
      data.insert(data.end(), chunk, chunk + 64);
    }
  }
  EXPECT_TRUE(eh_fuzz::RunOpEHInputs(data.data(), data.size()));
}

TEST_F(EhFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EH_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(eh_fuzz::RunOpEHInputs(data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
