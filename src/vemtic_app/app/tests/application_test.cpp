// The application object in the test process on the test compositor, standalone with the
// example project: the command keys from another thread, a restart from IDLE and the stop.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/settings.h"
#include "vemtic_app/application.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"

namespace {

namespace fs = std::filesystem;
using VemticApp::ApplicationState;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

// The threads of this process that may run on fewer CPUs than the process was given, apart
// from the one named.
std::vector<std::string> NarrowedThreads(const cpu_set_t& process, pid_t except) {
  std::vector<std::string> narrowed;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    const pid_t tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A thread that ended meanwhile has no set any more.
    if (tid == except || ::sched_getaffinity(tid, sizeof allowed, &allowed) != 0) continue;
    if (CPU_EQUAL(&allowed, &process)) continue;
    std::string name = ReadFile(entry.path().string() + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    narrowed.push_back(name);
  }
  return narrowed;
}

bool WaitForState(const VemticApp::Application& app, ApplicationState state, int timeout_ms) {
  return vemtic::test::TestCompositor::WaitUntil([&] { return app.State() == state; }, timeout_ms);
}

TEST(Application, CommandKeysRestartAndTheStopFromAnotherThread) {
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(62100, vemtic::test::FreeTcpPort());
  vemtic::settings::SetPort(62200, vemtic::test::FreeTcpPort());
  const std::string project = root.path() + "/project";
  fs::create_directories(project);
  for (const char* file : {"vemprj.ps", "shapes.ps"}) {
    fs::copy_file(std::string(EXAMPLE_PROJECT) + "/" + file, project + "/" + file);
  }
  const std::string config = root.Prepare("/etc/korvalde/legacy_vemtic_app.json");
  WriteFile(config,
            "{\"camera_compatibility_mode\": \"false\", \"connection_timeout\": \"5000\", \"data_file\": \"\","
            " \"data_path\": \"/project\", \"display_role\": \"operator\", \"fullscreen\": \"true\","
            " \"graphic_level\": \"CairoFb\", \"height\": \"240\", \"ip\": \"192.168.2.50\","
            " \"log_filename\": \"\", \"log_level\": \"WARN\", \"log_path\": \"\", \"orientation\": \"landscape\","
            " \"port\": \"5012\", \"reconnect_timeout\": \"5000\", \"standalone\": \"true\", \"width\": \"320\","
            " \"extra\": \"kept\"}");
  vemtic::test::TestCompositor compositor;
  vemtic::RecordingCommandRunner runner;
  vemtic::SetCommandRunner(&runner);
  {
    VemticApp::Application app;
    EXPECT_EQ(app.GetConfigurationFile(), "/etc/korvalde/legacy_vemtic_app.json");
    EXPECT_EQ(app.GetDefaultFontFile(), project + "/font/droidsans.ttf");
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(::sched_getaffinity(0, sizeof process, &process), 0);
    std::atomic<pid_t> main_thread{0};
    auto started = std::async(std::launch::async, [&] {
      main_thread = ::gettid();
      return app.Start();
    });
    ASSERT_TRUE(WaitForState(app, ApplicationState::IDLE, 30000));

    // Only the main thread is pinned (to CPU 3, where the process may use it): the threads
    // start-up made, the terminal thread and the renderer's among them, keep every CPU.
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    ASSERT_EQ(::sched_getaffinity(main_thread.load(), sizeof pinned, &pinned), 0);
    EXPECT_TRUE(CPU_EQUAL(&pinned, &process) || (CPU_COUNT(&pinned) == 1 && CPU_ISSET(3, &pinned)));
    EXPECT_EQ(NarrowedThreads(process, main_thread.load()), std::vector<std::string>{});

    // Stored keys and the display role, as the terminal thread would set them.
    std::thread terminal([&] {
      EXPECT_EQ(app.SetKeyValue("config_display_brightness", "70"), 0u);
      EXPECT_EQ(app.SetKeyValue("set_display_role", "wnx"), 0u);
    });
    terminal.join();
    std::string value;
    EXPECT_EQ(app.ReadKeyValue("config_display_brightness", value), 0u);
    EXPECT_EQ(value, "70");
    const std::string written = ReadFile(config);
    EXPECT_NE(written.find("\"display_role\": \"wnx\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"extra\": \"kept\""), std::string::npos);

    // A restart from IDLE goes through INIT and the update check back to IDLE.
    EXPECT_EQ(app.Restart(), 0);
    EXPECT_TRUE(WaitForState(app, ApplicationState::IDLE, 10000));

    // The test-system start from another thread ends the main loop; the main thread stops
    // the rest and Start returns 0.
    std::thread other([&] { EXPECT_EQ(app.SetKeyValue("testsys_display_start", "1"), 0u); });
    other.join();
    ASSERT_EQ(started.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(started.get(), 0);
  }
  vemtic::SetCommandRunner(nullptr);
  const auto commands = runner.Started();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (std::vector<std::string>{root.path() + "/etc/init.d/touchfeed", "stop"}));
  EXPECT_EQ(commands[1].back(), root.path() + "/opt/korvalde/panelcfg_gui/panelcfg_gui");
  vemtic::settings::Reset();
}

// The log and data paths are system paths like every other: the program writes its log and
// the installer cleans its working folders below the settings' root, never at the paths as
// written. A folder at those paths outside the root is left as it was.
TEST(Application, LogAndDataPathsLieBelowTheSettingsRoot) {
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(62100, vemtic::test::FreeTcpPort());
  const std::string outside = root.path() + "_outside";
  fs::create_directories(outside + "/project/download_install_old");
  WriteFile(outside + "/project/download_install_old/kept", "kept");
  const std::string inside = root.path() + outside;
  fs::create_directories(inside + "/project/download_install_old");
  WriteFile(root.Prepare("/etc/korvalde/legacy_vemtic_app.json"),
            "{\"camera_compatibility_mode\": \"false\", \"connection_timeout\": \"5000\", \"data_file\": \"\","
            " \"data_path\": \"" + outside + "/project\", \"display_role\": \"operator\", \"fullscreen\": \"true\","
            " \"graphic_level\": \"CairoFb\", \"height\": \"240\", \"ip\": \"192.168.2.50\","
            " \"log_filename\": \"app.log\", \"log_level\": \"INFO\", \"log_path\": \"" + outside + "/log\","
            " \"orientation\": \"landscape\", \"port\": \"5012\", \"reconnect_timeout\": \"5000\","
            " \"standalone\": \"true\", \"width\": \"320\"}");
  vemtic::RecordingCommandRunner runner;
  vemtic::SetCommandRunner(&runner);
  {
    VemticApp::Application app;
    EXPECT_EQ(app.GetProjectPath(), inside + "/project");
    app.SetKeyValue("download_install", "Q-9-SB.tar.gz");
  }
  vemtic::SetCommandRunner(nullptr);
  // The installer's clean step names only folders below the root.
  const auto calls = runner.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], (std::vector<std::string>{"rm", "-rf", "--", inside + "/project/download_install_old"}));
  for (const auto& call : calls) {
    for (const std::string& argument : call) {
      if (!argument.empty() && argument[0] == '/') {
        EXPECT_EQ(argument.rfind(root.path() + "/", 0), 0u) << argument;
      }
    }
  }
  EXPECT_TRUE(fs::exists(inside + "/log/app.log"));
  EXPECT_FALSE(fs::exists(outside + "/log"));
  EXPECT_EQ(ReadFile(outside + "/project/download_install_old/kept"), "kept");
  std::vector<std::string> outside_entries;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) outside_entries.push_back(entry.path().string());
  EXPECT_EQ(outside_entries.size(), 3u);
  fs::remove_all(outside);
  vemtic::settings::Reset();
}

// Settings paths with ".." parts are refused and the defaults used: the installer's clean step
// then names folders below the root only, and the log is the default one below the root.
TEST(Application, SettingsPathsWithDotDotPartsAreRefused) {
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(62100, vemtic::test::FreeTcpPort());
  const std::string outside = root.path() + "_outside";
  const std::string up = "/../../../../../../../../..";
  WriteFile(root.Prepare("/etc/korvalde/legacy_vemtic_app.json"),
            "{\"camera_compatibility_mode\": \"false\", \"connection_timeout\": \"5000\", \"data_file\": \"\","
            " \"data_path\": \"" + up + outside + "/project\", \"display_role\": \"operator\", \"fullscreen\": \"true\","
            " \"graphic_level\": \"CairoFb\", \"height\": \"240\", \"ip\": \"192.168.2.50\","
            " \"log_filename\": \"app.log\", \"log_level\": \"INFO\", \"log_path\": \"" + up + outside + "/log\","
            " \"orientation\": \"landscape\", \"port\": \"5012\", \"reconnect_timeout\": \"5000\","
            " \"standalone\": \"true\", \"width\": \"320\"}");
  vemtic::RecordingCommandRunner runner;
  vemtic::SetCommandRunner(&runner);
  {
    VemticApp::Application app;
    EXPECT_EQ(app.GetProjectPath(), root.path() + "/opt/postscript");
    app.SetKeyValue("download_install", "Q-9-SB.tar.gz");
  }
  vemtic::SetCommandRunner(nullptr);
  const auto calls = runner.Calls();
  ASSERT_FALSE(calls.empty());
  for (const auto& call : calls) {
    for (const std::string& argument : call) {
      if (!argument.empty() && argument[0] == '/') {
        EXPECT_EQ(argument.rfind(root.path() + "/", 0), 0u) << argument;
      }
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  const std::string log = ReadFile(root.path() + "/var/log/legacy_vemtic_app/app.log");
  EXPECT_NE(log.find("data_path \"" + up + outside + "/project\" refused: it has a \"..\" part"), std::string::npos)
      << log;
  EXPECT_NE(log.find("log_path \"" + up + outside + "/log\" refused"), std::string::npos) << log;
  vemtic::settings::Reset();
}

// The main thread is pinned only to a CPU among those it was given (taskset, a cpuset); to any
// other it is not moved at all.
TEST(Application, ThreadsArePinnedOnlyWithinTheirCpus) {
  std::thread([] {
    cpu_set_t given;
    CPU_ZERO(&given);
    ASSERT_EQ(::sched_getaffinity(0, sizeof given, &given), 0);
    int first = 0;
    while (!CPU_ISSET(first, &given)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    for (int outside : {first + 1, first + 2, -1, CPU_SETSIZE}) {
      SCOPED_TRACE(outside);
      EXPECT_EQ(VemticApp::SetThreadAffinity(outside), EINVAL);
      cpu_set_t now;
      CPU_ZERO(&now);
      ASSERT_EQ(::sched_getaffinity(0, sizeof now, &now), 0);
      EXPECT_TRUE(CPU_EQUAL(&now, &one));
    }
    EXPECT_EQ(VemticApp::SetThreadAffinity(first), 0);
  }).join();
}

}  // namespace
