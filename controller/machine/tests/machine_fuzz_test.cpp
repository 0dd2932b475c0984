// The fuzz program's body replayed under ctest: random inputs and inputs made of extreme values.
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
#include "machine_operators_fuzz.h"

namespace {

class MachineOperatorsFuzz : public ::testing::Test {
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

TEST_F(MachineOperatorsFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 100; ++run) {
    std::vector<uint8_t> data(2 + 48 * (random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(machine_fuzz::RunMachineOperators(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(MachineOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 24.0f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 2147483640, 1000};
  std::vector<uint8_t> data = {1, 3};
  uint64_t bits = 0x123456789ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      for (int32_t m : ints) {
        const float f[4] = {a, -a, a, a};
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
    for (uint8_t scripts : {0, 3, 7}) {
      data[0] = first;
      data[1] = scripts;
      EXPECT_TRUE(machine_fuzz::RunMachineOperators(*rt_, data.data(), data.size()));
    }
  }
}

TEST_F(MachineOperatorsFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MACHINE_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(machine_fuzz::RunMachineOperators(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
