// touch_config.json: defaults for a missing file, invalid ones moved aside, unreadable ones left
// alone, values read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "display_std_lib/settings.h"
#include "touchfeed/touchfeed_configuration.h"
#include "vemtic_test/temp_root.h"

namespace {

using testing::HasSubstr;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

// The path as the program sees it. Each test's TempRoot places it below a temporary folder:
// Prepare(kConfig) gives the real path, which equals root.path() + kConfig.
const char* const kConfig = "/etc/korvalde/touch_config.json";

// Checks the five settings only. defaults_in_memory and problem are left to the callers, because
// they differ: a rewritten file leaves the flag false, an unreadable one sets it.
void ExpectDefaults(const TouchfeedConfiguration& c) {
  EXPECT_EQ(c.loglevel, "ERROR");
  EXPECT_EQ(c.logfile, "/var/log/touchfeed.log");
  EXPECT_EQ(c.width, 800);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.grpcPort, 62200);
}

TEST(TouchfeedConfiguration, MissingFileIsWrittenWithTheDefaultsAsStrings) {
  // The root has to exist before the configuration is built, since the default constructor looks
  // up its path below it.
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  TouchfeedConfiguration config;
  EXPECT_EQ(config.path, path);
  ExpectDefaults(config);
  EXPECT_FALSE(config.defaults_in_memory);
  const std::string text = ReadFile(path);
  EXPECT_THAT(text, HasSubstr("\"Touchfeed\": {"));
  EXPECT_THAT(text, HasSubstr("\"loglevel\": \"ERROR\""));
  // The JSON writer escapes each slash as \/, and the C++ literal doubles that backslash.
  EXPECT_THAT(text, HasSubstr("\"logfile\": \"\\/var\\/log\\/touchfeed.log\""));
  EXPECT_THAT(text, HasSubstr("\"width\": \"800\""));
  EXPECT_THAT(text, HasSubstr("\"height\": \"480\""));
  EXPECT_THAT(text, HasSubstr("\"grpcPort\": \"62200\""));
  // In the order of the defaults.
  EXPECT_LT(text.find("loglevel"), text.find("logfile"));
  EXPECT_LT(text.find("logfile"), text.find("width"));
  // find gives npos, the largest value, for a missing key, so a missing later key would pass these
  // comparisons; the substring checks above rule that out.
  EXPECT_LT(text.find("height"), text.find("grpcPort"));
}

TEST(TouchfeedConfiguration, ValuesAreReadFromStringsAndNumbers) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  // Width is a JSON number here, height and grpcPort are strings; both forms must end up as int.
  // All five keys are present because a missing one makes the file invalid.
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
  // The configuration was built before SetPort, so the new port shows that routePort looks the
  // setting up at the call and not at construction.
  EXPECT_EQ(config.routePort(), 41234);
  // 62300 is a usable port that no setting moves; 0, -1 and 70000 lie outside 1 to 65535. All come
  // back unchanged.
  for (int port : {62300, 0, -1, 70000}) {
    config.grpcPort = port;
    EXPECT_EQ(config.routePort(), port);
  }
}

// One file content that can be read but not used. The name becomes the suffix of the test name, so
// it must be unique and made of letters, digits or underscores; message is a part of the expected
// error output.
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
  // With an older file already under the _invalid name, the check below also proves that the move
  // replaces it.
  ASSERT_TRUE(WriteFile(path + "_invalid", "an older invalid file"));
  testing::internal::CaptureStderr();
  TouchfeedConfiguration config;
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr(GetParam().message));
  // The file could be read, only its content was unusable, so problem stays empty.
  EXPECT_EQ(config.problem, "");
  // No value from the file may survive: NoGrpcPort holds INFO and 1024, yet ERROR and 800 are
  // expected.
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
  // Opening a path below a plain file fails with "Not a directory" rather than "No such file", so
  // this counts as unreadable, not as missing.
  ASSERT_TRUE(WriteFile(std::filesystem::path(dir).parent_path().string(), "not a directory"));
  testing::internal::CaptureStderr();
  TouchfeedConfiguration config;
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("cannot read " + root.path() + kConfig + ": Not a directory"));
  ExpectDefaults(config);
  EXPECT_TRUE(config.defaults_in_memory);
}

// A file that cannot be read may hold what a technician set: it is never moved aside or
// replaced. The path and the error are said, and the defaults serve in memory only.
struct UnreadableCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* error;
};

class UnreadableConfiguration : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableConfiguration, IsLeftAsItIsAndTheDefaultsServeInMemory) {
  vemtic::test::TempRoot root;
  const std::string path = root.Prepare(kConfig);
  GetParam().make(path);
  // symlink_status does not follow links. In the ReadError case it reports the link itself, so
  // replacing the link with a regular file would show up in the comparison below.
  const auto kind = std::filesystem::symlink_status(path).type();
  testing::internal::CaptureStderr();
  // In the Fifo case nobody writes to the pipe, so a plain blocking open for reading would hang
  // here.
  TouchfeedConfiguration config;
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string problem = "cannot read " + path + ": " + GetParam().error;
  EXPECT_EQ(config.problem, problem);
  EXPECT_THAT(err, HasSubstr(problem + "\n"));
  EXPECT_THAT(err, HasSubstr("using the default configuration in memory; the file is left as it is"));
  ExpectDefaults(config);
  EXPECT_TRUE(config.defaults_in_memory);
  EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + "_invalid")));
}

// Two of the errors are the system's texts; "no regular file" is touchfeed's own. A refused
// permission is tested in touchfeed_program_test.cpp, as it needs a process that is not root.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableConfiguration,
    testing::Values(
        UnreadableCase{"FolderInItsPlace",
                       [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
        UnreadableCase{"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                       "no regular file"},
        // A regular file whose read fails with EIO: the process's own memory at address 0.
        UnreadableCase{"ReadError",
                       [](const std::string& path) { std::filesystem::create_symlink("/proc/self/mem", path); },
                       "Input/output error"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

}  // namespace
