// The safety fuzz program's body replayed under ctest: random sequences, extreme values and the
// seeds.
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
#include "ctl/task_frame.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "safety_fuzz.h"

namespace {

class SafetyFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->SetRecording(false);
    rt_->Messages().Bound(256);
  }
  void TearDown() override {
    // The fuzz body sets parameter globals directly; the next test starts from the image again.
    ctl::CopyParameterImage();
  }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

TEST_F(SafetyFuzz, RandomSequences) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 80; ++run) {
    std::vector<uint8_t> data(1 + 32 * (random() % 400));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    // Mostly sane reals, so that the operators get far into their state machines.
    for (size_t at = 1; at + 32 <= data.size(); at += 32) {
      for (int n = 0; n < 4; ++n) {
        if (random() % 8 == 0) continue;
        const float v = static_cast<float>(static_cast<int>(random() % 800) - 200);
        std::memcpy(&data[at + 4 * n], &v, 4);
      }
    }
    ASSERT_TRUE(safety_fuzz::RunSafetyInputs(data.data(), data.size())) << run;
  }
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
          uint8_t chunk[32];
          float f[4];
          for (int n = 0; n < 4; ++n) f[n] = (n + repeat) % 2 == 0 ? a : 250.0f;
          const int32_t i[2] = {k, ~k};
          std::memcpy(chunk, f, 16);
          std::memcpy(chunk + 16, i, 8);
          std::memset(chunk + 24, repeat % 2 ? 0xFF : 0x5A, 8);
          data.insert(data.end(), chunk, chunk + 32);
        }
      }
    }
    EXPECT_TRUE(safety_fuzz::RunSafetyInputs(data.data(), data.size())) << static_cast<int>(options);
  }
}

TEST_F(SafetyFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SAFETY_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(safety_fuzz::RunSafetyInputs(data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
