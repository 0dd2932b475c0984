// The fuzz program's body replayed under ctest: its seeds, random streams and random frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "ctl/binding.h"
#include "ctl_host/temp_dir.h"
#include "immo_fuzz.h"

namespace {

class ImmoFuzz : public ::testing::Test {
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

TEST_F(ImmoFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(IMMO_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(immo_fuzz::Run(*rt_, data.data(), data.size())) << entry.path();
    // The operator key's frames reach the states: the display gets its admission.
    if (entry.path().filename() == "operator_key") EXPECT_EQ(rt_->Operators().granted.count(7), 1u);
    ++seeds;
  }
  EXPECT_GE(seeds, 4);
}

TEST_F(ImmoFuzz, RandomRecordsAndFrames) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 150; ++run) {
    std::vector<uint8_t> data(6 + 4 * (random() % 400));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    // Bias towards frames that report a key with replies.
    for (size_t at = 6; at + 28 <= data.size(); at += 28) {
      if (random() % 2 == 0) {
        data[at] = 1;
        data[at + 4 + 4] = static_cast<uint8_t>(0x01 | (random() % 2 ? 0x20 : 0) | (random() % 4 == 0 ? 0x04 : 0));
        data[at + 4 + 17] = static_cast<uint8_t>(random() % 12);
      }
    }
    ASSERT_TRUE(immo_fuzz::Run(*rt_, data.data(), data.size())) << run;
  }
}

}  // namespace
