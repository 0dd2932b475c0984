// The drive fuzz programs' bodies replayed under ctest: random inputs, extreme values and the seeds
// of each.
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
#include "drive_operators_fuzz.h"
#include "hydro_operators_fuzz.h"

namespace {

struct FuzzBody {
  const char* name;
  bool (*run)(ctl_host::HostRuntime&, const uint8_t*, size_t);
  const char* seeds;
};

class DriveOperatorsFuzz : public ::testing::TestWithParam<FuzzBody> {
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

TEST_P(DriveOperatorsFuzz, RandomInputs) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 100; ++run) {
    std::vector<uint8_t> data(1 + 48 * (random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(GetParam().run(*rt_, data.data(), data.size())) << run;
  }
}

TEST_P(DriveOperatorsFuzz, ExtremeValues) {
  const float reals[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 50.0f};
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 100000};
  std::vector<uint8_t> data = {1};
  uint64_t bits = 0x123456789ull;
  for (float a : reals) {
    for (int32_t k : ints) {
      const float f[6] = {a, -a, a, a, a, a};
      const int32_t i[4] = {k, ~k, k, k ^ 7};
      bits = bits * 6364136223846793005ull + 1442695040888963407ull;
      uint8_t chunk[48];
      std::memcpy(chunk, f, 24);
      std::memcpy(chunk + 24, i, 16);
      std::memcpy(chunk + 40, &bits, 8);
      data.insert(data.end(), chunk, chunk + 48);
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    data[0] = first;
    EXPECT_TRUE(GetParam().run(*rt_, data.data(), data.size()));
  }
}

TEST_P(DriveOperatorsFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GetParam().seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(GetParam().run(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DriveOperatorsFuzz,
                         ::testing::Values(FuzzBody{"clutch_and_gear", drive_fuzz::RunDriveOperators, DRIVE_FUZZ_SEEDS},
                                           FuzzBody{"hydro", drive_fuzz::RunHydroOperators, HYDRO_FUZZ_SEEDS}),
                         [](const ::testing::TestParamInfo<FuzzBody>& info) { return std::string(info.param.name); });

}  // namespace
