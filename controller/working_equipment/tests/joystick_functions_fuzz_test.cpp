// The joystick functions' fuzz program's body replayed under ctest: random inputs and the seeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_host/temp_dir.h"
#include "joystick_functions_fuzz.h"

namespace {

class JoystickFunctionsFuzz : public ::testing::Test {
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

TEST_F(JoystickFunctionsFuzz, RandomInputs) {
  std::mt19937 random(65);
  for (int run = 0; run < 80; ++run) {
    std::vector<uint8_t> data(9 + 32 * (random() % 400));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    ASSERT_TRUE(we_fuzz::RunJoystickFunctionsInputs(*rt_, data.data(), data.size())) << run;
  }
}

TEST_F(JoystickFunctionsFuzz, Seeds) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(JOYSTICK_FUZZ_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(we_fuzz::RunJoystickFunctionsInputs(*rt_, data.data(), data.size())) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 2);
}

}  // namespace
