// touch_config.json: defaults for a missing file, unreadable files moved aside, values read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "display_std_lib/settings.h"
#include "touchfeed_configuration.h"
#include "vemtic_test/temp_root.h"

namespace {

using testing::HasSubstr;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

const char* const kConfig = "/etc/korvalde/touch_config.json";

void ExpectDefaults(const TouchfeedConfiguration& c) {
  EXPECT_EQ(c.loglevel, "ERROR");
  EXPECT_EQ(c.logfile, "/var/log/touchfeed.log");
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.grpcPort, 62200);
}

TEST(TouchfeedConfiguration, MissingFileIsWrittenWithTheDefaultsAsStrings) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  TouchfeedConfiguration config;
  EXPECT_EQ(config.path, path);
  ExpectDefaults(config);
  EXPECT_FALSE(config.defaults_in_memory);
  const std::string text = ReadFile(path);
  EXPECT_THAT(text, HasSubstr("\"Touchfeed\": {"));
  EXPECT_THAT(text, HasSubstr("\"loglevel\": \"ERROR\""));
  EXPECT_THAT(text, HasSubstr("\"logfile\": \"\\/var\\/log\\/touchfeed.log\""));
  EXPECT_THAT(text, HasSubstr("\"width\": \"800\""));
  EXPECT_THAT(text, HasSubstr("\"height\": \"480\""));
  EXPECT_THAT(text, HasSubstr("\"grpcPort\": \"62200\""));
  // In the order of the defaults.
  EXPECT_LT(text.find("loglevel"), text.find("logfile"));
  EXPECT_LT(text.find("logfile"), text.find("width"));
  EXPECT_LT(text.find("height"), text.find("grpcPort"));
}

TEST(TouchfeedConfiguration, ValuesAreReadFromStringsAndNumbers) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  ASSERT_TRUE(WriteFile(path,
                        R"({"Touchfeed": {"loglevel": "Debug", "logfile": "/tmp/t.log", "width": 1024,)"
                        R"( "height": "600", "grpcPort": "62300"}})"));
  TouchfeedConfiguration config;
  EXPECT_EQ(config.loglevel, "Debug");
  EXPECT_EQ(config.logfile, "/tmp/t.log");
  EXPECT_EQ(config.width, 1024);
  EXPECT_EQ(config.height, 600);
  EXPECT_EQ(config.grpcPort, 62300);
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
}

// The touches follow the main program's TouchService when a port setting moves 62200; a port
// that no setting names, and a value that is no port, stand as the file gives them.
TEST(TouchfeedConfiguration, RoutePortFollowsThePortSetting) {
  vemtic::test::TempRoot root;
  TouchfeedConfiguration config;
  ASSERT_EQ(config.grpcPort, 62200);
  EXPECT_EQ(config.routePort(), 62200);
  vemtic::settings::SetPort(62200, 41234);
  EXPECT_EQ(config.routePort(), 41234);
  for (int port : {62300, 0, -1, 70000}) {
    config.grpcPort = port;
    EXPECT_EQ(config.routePort(), port);
  }
}

struct InvalidCase {
  const char* name;
  const char* content;
  const char* message;
};

class InvalidConfiguration : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidConfiguration, IsMovedAsideAndEveryMemberTakesTheDefault) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  ASSERT_TRUE(WriteFile(path, GetParam().content));
  ASSERT_TRUE(WriteFile(path + "_invalid", "an older invalid file"));
  testing::internal::CaptureStdout();
  TouchfeedConfiguration config;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr(GetParam().message));
  ExpectDefaults(config);
  EXPECT_EQ(ReadFile(path + "_invalid"), GetParam().content);
  EXPECT_THAT(ReadFile(path), HasSubstr("\"grpcPort\": \"62200\""));
}

INSTANTIATE_TEST_SUITE_P(
    Files, InvalidConfiguration,
    testing::Values(
        InvalidCase{"NotJson", "Touchfeed = 1", "expected value"},
        InvalidCase{"Empty", "", "expected value"},
        InvalidCase{"NoGrpcPort",
                    R"({"Touchfeed": {"loglevel": "INFO", "logfile": "/x.log", "width": "1024", "height": "600"}})",
                    "No such node (Touchfeed.grpcPort)"},
        InvalidCase{"WidthNotANumber",
                    R"({"Touchfeed": {"loglevel": "INFO", "logfile": "/x.log", "width": "wide", "height": "600",)"
                    R"( "grpcPort": "1"}})",
                    "conversion of data to type"},
        InvalidCase{"NoTouchfeedObject", R"({"Other": {}})", "No such node (Touchfeed.loglevel)"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(TouchfeedConfiguration, UnusableLocationRunsOnDefaultsInMemory) {
  vemtic::test::TempRoot root;
  // The configuration directory is a plain file: nothing can be read or written there.
  const std::string dir = root.Prepare("/etc/korvalde/x");
  std::filesystem::remove(dir);
  std::filesystem::remove(std::filesystem::path(dir).parent_path());
  ASSERT_TRUE(WriteFile(std::filesystem::path(dir).parent_path().string(), "not a directory"));
  testing::internal::CaptureStdout();
  TouchfeedConfiguration config;
  testing::internal::GetCapturedStdout();
  ExpectDefaults(config);
  EXPECT_TRUE(config.defaults_in_memory);
}

}  // namespace
