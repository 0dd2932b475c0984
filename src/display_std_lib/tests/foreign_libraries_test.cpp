// The leak check of programs that tests start: memory that a library closed before exit
// keeps from its one-time initialisation is not reported, memory our own code loses is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "vemtic_test/foreign_libraries.h"

namespace {

using testing::HasSubstr;
using testing::Not;

vemtic::CommandResult RunProbe(bool foreign_environment, bool own_leak) {
  std::vector<std::string> argv = {"/usr/bin/env"};
  if (foreign_environment) {
    for (const auto& [key, value] : vemtic::test::ForeignLibraryEnvironment()) argv.push_back(key + "=" + value);
  }
  argv.insert(argv.end(), {LEAK_PROBE, LEAKY_PLUGIN});
  if (own_leak) argv.push_back("own-leak");
  return vemtic::ProcessCommandRunner().Run(argv, std::chrono::milliseconds(60000));
}

class ForeignLibraries : public testing::Test {
 protected:
  void SetUp() override {
    if (vemtic::test::ForeignLibraryEnvironment().empty()) GTEST_SKIP() << "no leak check in this build";
  }
};

TEST_F(ForeignLibraries, ClosedLibraryLeaksWithoutTheEnvironment) {
  // What a started program reports when its graphics driver is unloaded before exit.
  const auto result = RunProbe(false, false);
  ASSERT_TRUE(result.started);
  EXPECT_NE(result.exit_code, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("128 byte(s)"));
}

TEST_F(ForeignLibraries, ClosedLibraryStaysLoadedAndIsNotReported) {
  const auto result = RunProbe(true, false);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_THAT(result.output, Not(HasSubstr("LeakSanitizer")));
}

TEST_F(ForeignLibraries, OwnLeakIsStillReported) {
  const auto result = RunProbe(true, true);
  ASSERT_TRUE(result.started);
  EXPECT_NE(result.exit_code, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("LeakSanitizer"));
  EXPECT_THAT(result.output, HasSubstr("512 byte(s) in 8 object(s)"));
  EXPECT_THAT(result.output, Not(HasSubstr("128 byte(s)")));
}

}  // namespace
