// The telescopic boom's fuzz program body replayed under ctest: random inputs, extreme values and
// the seeds.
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
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "tele_fuzz.h"

namespace {

class TeleFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->SetRecording(false);
    rt_->Messages().Bound(256);
    ctl_host::MachineData tables;
    tables.ParseFile(WE_TABLES "/tele.txt");
    tables.Install(*rt_);
  }
  void TearDown() override {
    // The fuzz body sets parameter globals directly; the next test starts from the image again.
    ctl::CopyParameterImage();
  }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

TEST_F(TeleFuzz, RandomInputs) {
  std::mt19937 random(64);
  for (int run = 0; run < 60; ++run) {
    std::vector<uint8_t> data(32 * (random() % 400));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(tele_fuzz::RunTeleInputs(data.data(), data.size())) << run;
  }
}

TEST_F(TeleFuzz, ExtremeLoadMomentsAndCounters) {
  const float moments[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 95.0f, 105.0f};
  const int32_t ints[] = {0, 10, -1, INT32_MAX, INT32_MIN};
  std::vector<uint8_t> data;
  uint32_t bits = 0x9E3779B9u;
  for (float lm : moments) {
    for (int32_t k : ints) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        bits = bits * 1664525u + 1013904223u;
        uint8_t chunk[32];
        std::memcpy(chunk, &lm, 4);
        const int32_t values[3] = {k, repeat % 2 ? k : 10 - repeat % 11, ~k};
        std::memcpy(chunk + 4, values, 12);
        for (int n = 16; n < 32; n += 4) std::memcpy(chunk + n, &bits, 4);
        // The load-moment system (re)appears at the start of each block, so that it is the source
        // while the load moment is extreme.
        const uint16_t flags = static_cast<uint16_t>((bits & 0xFFF8u) | (repeat == 0 ? 0u : 2u));
        std::memcpy(chunk + 28, &flags, 2);
        data.insert(data.end(), chunk, chunk + 32);
      }
    }
  }
  EXPECT_TRUE(tele_fuzz::RunTeleInputs(data.data(), data.size()));
}

TEST_F(TeleFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TELE_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(tele_fuzz::RunTeleInputs(data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
