// The touchfeed program as a process: command line, start-up gate, log levels, window
// failure, and touches from the test compositor to a route server in this process.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "vemtic_test/foreign_libraries.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"
#include "wayland_test/touch_recorder.h"
#include "wayland_window/touch_route.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::HasSubstr;
using vemtic::test::ReadFile;
using vemtic::test::TestCompositor;
using vemtic::test::TouchEvent;
using vemtic::test::TouchRecorder;
using vemtic::test::WriteFile;

const char* const kConfig = "/etc/korvalde/touch_config.json";
const char* const kFlag = "/tmp/wayland_is_ready";
// A system path like the configured one; its directory does not exist yet.
const char* const kLogFile = "/var/log/touchfeed/touchfeed.log";

// One run of the program in the temporary root, its output in a file.
class Touchfeed {
 public:
  // `uid`: the user id the program runs under (-1: this process's).
  Touchfeed(const vemtic::test::TempRoot& root, std::vector<std::string> args,
            std::vector<std::pair<std::string, std::string>> env = {}, bool unset_xdg = false, int uid = -1)
      : out_(root.path() + "/touchfeed.out"), err_(root.path() + "/touchfeed.err") {
    std::vector<std::string> argv_text = {TOUCHFEED_PROGRAM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // The program loads EGL and its driver.
    const auto foreign = vemtic::test::ForeignLibraryEnvironment();
    env.insert(env.begin(), foreign.begin(), foreign.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("VEMTIC_ROOT", root.path().c_str(), 1);
      for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
      if (unset_xdg) ::unsetenv("XDG_RUNTIME_DIR");
      ::dup2(::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
      std::vector<char*> argv;
      for (auto& a : argv_text) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Touchfeed() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status, or -1 when the program still runs after the time-out.
  int Wait(int timeout_ms) {
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    return -1;
  }
  bool Running() {
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  // Waits until the program has its handler for the signal in place (so that the signal
  // tests the handler, not the default action).
  bool WaitUntilCatching(int sig, int timeout_ms) {
    return TestCompositor::WaitUntil(
        [&] {
          std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
          auto at = status.find("SigCgt:");
          if (at == std::string::npos) return false;
          const uint64_t mask = std::stoull(status.substr(at + 7), nullptr, 16);
          return ((mask >> (sig - 1)) & 1u) != 0;
        },
        timeout_ms);
  }
  // Standard output, then standard error.
  std::string Output() const { return ReadFile(out_) + ReadFile(err_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

std::string Config(const std::string& level, const std::string& logfile, int width, int height, int port) {
  return "{\"Touchfeed\": {\"loglevel\": \"" + level + "\", \"logfile\": \"" + logfile + "\", \"width\": \"" +
         std::to_string(width) + "\", \"height\": \"" + std::to_string(height) + "\", \"grpcPort\": \"" +
         std::to_string(port) + "\"}}";
}

// Whether a child of this process can take another user id (root with CAP_SETUID/CAP_SETGID).
bool CanRunUnderAnotherUser() {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(1000000000) == 0 && ::setuid(1000000000) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits until the program says it runs on the defaults in memory (it then waits for the main
// program's window), stops it with SIGTERM and gives its exit status (-1: it did not get there).
int StopOnceOnTheDefaults(Touchfeed& run) {
  if (!TestCompositor::WaitUntil(
          [&] { return run.Output().find("using the default configuration in memory") != std::string::npos; },
          10000) ||
      !run.WaitUntilCatching(SIGTERM, 10000)) {
    return -1;
  }
  run.Signal(SIGTERM);
  return run.Wait(10000);
}

class TouchfeedProgram : public testing::Test {
 protected:
  void SetUp() override {
    TouchRecorder::Clear();
    logfile_ = root_.path() + kLogFile;
  }
  void WriteConfig(const std::string& level, int port = 1, int width = 300, int height = 200) {
    ASSERT_TRUE(WriteFile(root_.Prepare(kConfig), Config(level, kLogFile, width, height, port)));
  }
  void CreateFlag() { ASSERT_TRUE(WriteFile(root_.Prepare(kFlag), "")); }

  vemtic::test::TempRoot root_;
  std::string logfile_;
};

TEST_F(TouchfeedProgram, VersionPrintsTheAskedValueWithoutTouchingWaylandOrAnyFile) {
  const std::vector<std::pair<std::string, std::string>> no_wayland = {{"WAYLAND_DISPLAY", "/nonexistent/socket"}};
  {
    Touchfeed run(root_, {"-v", "revision"}, no_wayland);
    EXPECT_EQ(run.Wait(10000), 0);
    EXPECT_TRUE(std::regex_match(run.Output(), std::regex("[0-9a-f]{40}\n"))) << run.Output();
  }
  {
    Touchfeed run(root_, {"--version=All"}, no_wayland);
    EXPECT_EQ(run.Wait(10000), 0);
    EXPECT_THAT(run.Output(), testing::StartsWith("Version: 1.000\nRevision: "));
  }
  // Neither the configuration nor the log was made.
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/etc"));
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/var"));
}

// Help ends the program with 0, a rejected command line with 2; both before any file is made.
// The help names the program that runs.
TEST_F(TouchfeedProgram, HelpAndUsageErrorsEndTheProgram) {
  const char* const kDescription =
      "Receives Touch input from a fullscreen wayland surface and sends it through grpc to a local server";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* first_line;
  };
  const Case cases[] = {
      {{"--help"}, 0, kDescription},
      {{"-h"}, 0, kDescription},
      {{"--bogus"}, 2, "touchfeed: Option \u2018bogus\u2019 does not exist"},
      {{"--version"}, 2, "touchfeed: Option \u2018version\u2019 is missing an argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Touchfeed run(root_, c.args);
    EXPECT_EQ(run.Wait(10000), c.status) << run.Output();
    const std::string out = run.Output();
    EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
    // Help on standard output; a usage error, help text included, on standard error only.
    EXPECT_EQ(run.Err().empty(), c.status == 0) << run.Err();
    EXPECT_THAT(out, HasSubstr("Usage:\n  touchfeed [OPTION...]"));
    EXPECT_THAT(out, HasSubstr("-v, --version"));
    EXPECT_THAT(out, HasSubstr("-h, --help"));
    // The help names where its settings file's keys are described; a usage error does not.
    EXPECT_EQ(out.find("touch_config.json, and its keys: docs/settings.md") != std::string::npos, c.status == 0);
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/etc"));
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/var"));
  }
}

// A settings file that cannot be read is said (path and error, on standard error and in the
// log) and left exactly as it is; touchfeed runs on the defaults in memory.
TEST_F(TouchfeedProgram, UnreadableConfigurationIsLeftAsItIs) {
  std::filesystem::create_directories(root_.path() + kConfig);
  Touchfeed run(root_, {});
  EXPECT_EQ(StopOnceOnTheDefaults(run), 0) << run.Output();
  const std::string problem = "cannot read " + root_.path() + kConfig + ": Is a directory";
  EXPECT_THAT(run.Output(), HasSubstr(problem + "\n"));
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() + kConfig));
  EXPECT_FALSE(std::filesystem::exists(root_.path() + kConfig + "_invalid"));
  EXPECT_THAT(ReadFile(root_.path() + "/var/log/touchfeed.log"),
              HasSubstr(problem + "; running on the defaults, the file is left as it is"));
}

// No permission to read the file (another owner): as root every file is readable, so the
// program runs under a user id of its own.
TEST_F(TouchfeedProgram, AFileItMayNotReadIsLeftAsItIs) {
  const bool root = ::geteuid() == 0;
  const std::string config = Config("INFO", kLogFile, 1280, 800, 62300);
  WriteConfig("INFO", 62300, 1280, 800);
  const std::string path = root_.path() + kConfig;
  ASSERT_EQ(::chmod(path.c_str(), root ? 0600 : 0000), 0);
  int uid = -1;
  if (root) {
    if (!CanRunUnderAnotherUser()) {
      GTEST_SKIP() << "machine limit: root here cannot take another user id (no CAP_SETUID)";
    }
    // The way to the file must be open to that user, the file itself not.
    for (std::filesystem::path dir = std::filesystem::path(path).parent_path();
         dir.string().size() >= root_.path().size(); dir = dir.parent_path()) {
      ::chmod(dir.c_str(), 0755);
    }
    uid = static_cast<int>(1000000000 + ::getpid() % 100000000);
  }
  Touchfeed run(root_, {}, {}, false, uid);
  EXPECT_EQ(StopOnceOnTheDefaults(run), 0) << run.Output();
  EXPECT_THAT(run.Output(), HasSubstr("cannot read " + path + ": Permission denied\n"));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadFile(path), config);
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
}

TEST_F(TouchfeedProgram, LowerCaseLevelTurnsLoggingOff) {
  WriteConfig("debug");
  Touchfeed run(root_, {});
  ASSERT_TRUE(run.WaitUntilCatching(SIGINT, 10000));
  std::this_thread::sleep_for(milliseconds(200));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(5000), 0);
  EXPECT_EQ(ReadFile(logfile_), "");
}

TEST_F(TouchfeedProgram, DefaultLogFileLiesUnderTheSystemRoot) {
  // No configuration: the program writes the defaults and logs to their file, in the root.
  Touchfeed run(root_, {});
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM, 10000));
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(5000), 0) << run.Output();
  EXPECT_TRUE(std::filesystem::exists(root_.path() + "/var/log/touchfeed.log")) << run.Output();
}

TEST_F(TouchfeedProgram, WindowThatCannotBeSetUpEndsWithMinusOne) {
  WriteConfig("Error");
  CreateFlag();
  vemtic::test::TempDir runtime;
  Touchfeed run(root_, {}, {{"XDG_RUNTIME_DIR", runtime.path()}, {"WAYLAND_DISPLAY", "no-compositor"}});
  EXPECT_EQ(run.Wait(10000), 255);
  EXPECT_THAT(ReadFile(logfile_), HasSubstr("wl_init failed!"));
}

TEST_F(TouchfeedProgram, MissingRuntimeDirectoryGetsTheDefault) {
  WriteConfig("Info");
  CreateFlag();
  Touchfeed run(root_, {}, {{"WAYLAND_DISPLAY", "no-compositor-here"}}, /*unset_xdg=*/true);
  EXPECT_EQ(run.Wait(10000), 255);
  EXPECT_THAT(ReadFile(logfile_), HasSubstr("Set XDG_RUNTIME_DIR to default (/run/usr/0)!"));

  // Already set (to anything): left alone.
  Touchfeed again(root_, {}, {{"XDG_RUNTIME_DIR", root_.path()}, {"WAYLAND_DISPLAY", "no-compositor-here"}});
  EXPECT_EQ(again.Wait(10000), 255);
  EXPECT_EQ(ReadFile(logfile_).find("Set XDG_RUNTIME_DIR"), ReadFile(logfile_).rfind("Set XDG_RUNTIME_DIR"));
}

TEST_F(TouchfeedProgram, ForwardsTheWindowsTouchesToTheRouteServer) {
  TestCompositor compositor;
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  ASSERT_TRUE(server.Running());
  server.SetCallback(TouchRecorder::Callback);
  WriteConfig("Debug", port, 300, 200);

  Touchfeed run(root_, {}, {{"XDG_RUNTIME_DIR", compositor.runtime_dir()}, {"WAYLAND_DISPLAY", compositor.socket_name()}});
  // No window before the flag.
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(compositor.Clients(), 0);
  CreateFlag();
  ASSERT_TRUE(TestCompositor::WaitUntil(
      [&] { return compositor.TouchDevices() == 1 && compositor.MappedSurfaces() == 1; }, 10000))
      << run.Output();

  // Until the route's connection is up a touch may be dropped: tap until one arrives.
  const auto deadline = steady_clock::now() + milliseconds(10000);
  while (TouchRecorder::Events().empty() && steady_clock::now() < deadline) {
    ASSERT_TRUE(compositor.TouchDown(0, 10.5, 20.0));
    compositor.TouchUp(0);
    TouchRecorder::WaitForCount(1, 200);
  }
  ASSERT_FALSE(TouchRecorder::Events().empty());

  EXPECT_FALSE(compositor.TouchDown(1, 300.5, 10));  // outside the 300 x 200 window
  compositor.TouchMotion(0, 1, 1);  // (lifted: goes nowhere)

  // A touch that misses its 50 ms deadline on a loaded machine is dropped by design: repeat
  // the gesture until one arrives whole.
  const std::vector<TouchEvent> expected = {
      {100, 50, WL_TOUCH_PRESSED, 0}, {130, 70, WL_TOUCH_SLIDE, 0}, {130, 70, WL_TOUCH_RELEASED, 0}};
  std::vector<TouchEvent> got;
  for (int attempt = 0; attempt < 5 && got != expected; ++attempt) {
    TouchRecorder::Clear();
    ASSERT_TRUE(compositor.TouchDown(0, 100, 50));
    compositor.TouchMotion(0, 120.4, 60.6);
    std::this_thread::sleep_for(milliseconds(30));
    compositor.TouchMotion(0, 130, 70);
    std::this_thread::sleep_for(milliseconds(30));
    compositor.TouchUp(0);
    TouchRecorder::WaitForCount(4, 500);
    got = TouchRecorder::Events();
    // The first slide of the process only starts the rate limiter's clock; in a repeated
    // gesture it comes long after the last one sent and goes out too.
    const TouchEvent early{120, 61, WL_TOUCH_SLIDE, 0};
    if (got.size() == 4 && got[1] == early) got.erase(got.begin() + 1);
  }
  EXPECT_EQ(got, expected);

  // SIGTERM ends the event loop, though no event arrives to end the wait for one.
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(10000), 0) << run.Output();
  const std::string log = ReadFile(logfile_);
  EXPECT_THAT(log, HasSubstr("Starting to catch touch events!"));
  EXPECT_THAT(log, HasSubstr("Exit program!"));
  EXPECT_THAT(log, Not(HasSubstr("command=0 success")));  // verbose records stay out at debug level
}

}  // namespace
