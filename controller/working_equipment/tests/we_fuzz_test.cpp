// The working-equipment fuzz program's body replayed under ctest: random inputs, extreme values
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
#include "ctl/task_frame.h"
#include "ctl_host/temp_dir.h"
#include "we_operators_fuzz.h"

namespace {

class WorkingEquipmentFuzz : public ::testing::Test {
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

TEST_F(WorkingEquipmentFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 60; ++run) {
    std::vector<uint8_t> data(1 + 64 * (random() % 80));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(we_fuzz::RunWorkingEquipmentInputs(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(WorkingEquipmentFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 12000.0f, 860.0f};
  const int32_t ints[] = {0, 0x90, 0x0F, -1, INT32_MAX, INT32_MIN, 7000};
  std::vector<uint8_t> data = {1};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        float f[12];
        for (int n = 0; n < 12; ++n) f[n] = (n + repeat) % 3 == 0 ? a : 12000.0f;
        const int32_t i[2] = {k, ~k};
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        uint8_t chunk[64];
        std::memcpy(chunk, f, 48);
        std::memcpy(chunk + 48, i, 8);
        std::memcpy(chunk + 56, &bits, 8);
        data.insert(data.end(), chunk, chunk + 64);
      }
    }
  }
  for (uint8_t first : {0, 1}) {
    data[0] = first;
    EXPECT_TRUE(we_fuzz::RunWorkingEquipmentInputs(*rt_, data.data(), data.size()));
  }
}

TEST_F(WorkingEquipmentFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WE_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(we_fuzz::RunWorkingEquipmentInputs(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
