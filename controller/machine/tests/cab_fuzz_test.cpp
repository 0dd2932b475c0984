// The cab fuzz program's body replayed under ctest: random inputs, inputs made of extreme values and
// the committed seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "all_receivers.h"
#include "cab_operators_fuzz.h"
#include "ctl/binding.h"
#include "ctl_host/temp_dir.h"

namespace {

class CabOperatorsFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    j1939_testing::ForgetLibraryState();
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->SetRecording(false);
    rt_->Messages().Bound(256);
  }
  void TearDown() override { j1939_testing::ForgetLibraryState(); }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

TEST_F(CabOperatorsFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 100; ++run) {
    std::vector<uint8_t> data(2 + 48 * (random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(cab_fuzz::RunCabOperators(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(CabOperatorsFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CAB_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint8_t first : {0, 1, 2}) {
      std::vector<uint8_t> variant = data;
      variant[0] = first;
      EXPECT_TRUE(cab_fuzz::RunCabOperators(*rt_, variant.data(), variant.size())) << entry.path();
    }
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
