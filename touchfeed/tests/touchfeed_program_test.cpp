// The touchfeed program as a process: command line, start-up gate, log levels, window
// failure, and touches from the test compositor to a route server in this process.
#include <fcntl.h>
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

#include "test_compositor.h"
#include "touch_recorder.h"
#include "vemtic_test/foreign_libraries.h"
#include "vemtic_test/temp_root.h"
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
  Touchfeed(const vemtic::test::TempRoot& root, std::vector<std::string> args,
            std::vector<std::pair<std::string, std::string>> env = {}, bool unset_xdg = false)
      : out_(root.path() + "/touchfeed.out") {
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
      int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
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
  std::string Output() const { return ReadFile(out_); }

 private:
  std::string out_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

std::string Config(const std::string& level, const std::string& logfile, int width, int height, int port) {
  return "{\"Touchfeed\": {\"loglevel\": \"" + level + "\", \"logfile\": \"" + logfile + "\", \"width\": \"" +
         std::to_string(width) + "\", \"height\": \"" + std::to_string(height) + "\", \"grpcPort\": \"" +
         std::to_string(port) + "\"}}";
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

TEST_F(TouchfeedProgram, VersionPrintsTheAskedValueWithoutTouchingWayland) {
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
  // The first start wrote the default configuration.
  EXPECT_THAT(ReadFile(root_.path() + kConfig), HasSubstr("\"grpcPort\": \"62200\""));
}

TEST_F(TouchfeedProgram, UndefinedOptionPrintsHelpAndTheProgramRunsOnUntilSigterm) {
  WriteConfig("INFO");
  Touchfeed run(root_, {"--bogus"});
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM, 10000));
  // It waits for the main program's window, polling every 100 ms.
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(run.Running()) << run.Output();
  const auto stop = steady_clock::now();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(15000), 0);
  // One poll period (100 ms) and the exit; the bound tells that from a program that waits on
  // something, however loaded the machine.
  EXPECT_LT(steady_clock::now() - stop, milliseconds(10000));
  const std::string out = run.Output();
  EXPECT_THAT(out, HasSubstr("bogus"));
  EXPECT_THAT(out, HasSubstr("Receives Touch input from a fullscreen wayland surface"));
  EXPECT_THAT(out, HasSubstr("-v, --version"));
  EXPECT_THAT(ReadFile(logfile_), HasSubstr("Wait for the legacy_vemtic_app!"));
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
