// legacy_vemtic_app as a program: command line, a headless standalone start on the test
// compositor and its stop, and a start-up that fails and starts the configuration GUI.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <mqueue.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panelcfg_test/panelcfg_fixture.h"
#include "vemtic_test/foreign_libraries.h"
#include "vemtic_test/ipc_namespace.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

struct Child {
  pid_t pid = -1;
  std::string output_file;
};

Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const std::string& output_file) {
  std::vector<std::string> all = {PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program draws through Mesa (EGL, llvmpipe), whose one-time data outlives it.
  std::map<std::string, std::string> given = env;
  for (const auto& [k, v] : vemtic::test::ForeignLibraryEnvironment()) given[k] = v;
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (given.count(entry.substr(0, entry.find('='))) == 0) envs.push_back(entry);
  }
  for (auto& [k, v] : given) envs.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  Child run;
  run.output_file = output_file;
  EXPECT_EQ(posix_spawn(&run.pid, PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// Exit status, or -1 when it did not end within the limit (it is then killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(LegacyVemticApp, HelpVersionAndABadCommandLine) {
  vemtic::test::TempDir dir;
  // Help and version only print: nothing is made below the root, the log folder included.
  vemtic::test::TempDir root;
  const std::map<std::string, std::string> env = {{"VEMTIC_ROOT", root.path()}};
  Child help = Spawn({"--help"}, env, dir / "help.txt");
  EXPECT_EQ(WaitExit(help.pid, std::chrono::seconds(20)), 0);
  const std::string text = ReadFile(dir / "help.txt");
  EXPECT_NE(text.find("Allowed options:"), std::string::npos) << text;
  EXPECT_NE(text.find("Mind: Program configuration must be set in /etc/korvalde/legacy_vemtic_app.json\n"),
            std::string::npos);
  Child version = Spawn({"-v", "all"}, env, dir / "version.txt");
  EXPECT_EQ(WaitExit(version.pid, std::chrono::seconds(20)), 0);
  const std::string v = ReadFile(dir / "version.txt");
  EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 4) << v;
  EXPECT_EQ(v.rfind("Version: 5.522\nRevision: ", 0), 0u) << v;
  Child bad = Spawn({"--colour"}, {}, dir / "bad.txt");
  EXPECT_EQ(WaitExit(bad.pid, std::chrono::seconds(20)), 1);
  EXPECT_NE(ReadFile(dir / "bad.txt").find("legacy_vemtic_app: "), std::string::npos);
  EXPECT_TRUE(fs::is_empty(root.path()));
}

class ProgramStart : public ::testing::Test {
 protected:
  ProgramStart() {
    fs::create_directories(root.path() + "/etc/korvalde");
    fs::create_directories(project);
    // The configuration GUI stand-in leaves a mark where the test can see it.
    const std::string gui = root.Prepare("/opt/korvalde/panelcfg_gui/panelcfg_gui");
    WriteFile(gui, "#!/bin/sh\necho \"$XDG_RUNTIME_DIR\" > " + root.path() + "/gui_started\n");
    fs::permissions(gui, fs::perms::owner_all);
  }
  void WriteConfiguration(bool standalone, const std::string& ip = "192.168.2.50",
                          const std::string& connection_timeout = "5000",
                          const std::map<std::string, std::string>& overrides = {}) {
    std::map<std::string, std::string> members = {
        {"camera_compatibility_mode", "true"}, {"connection_timeout", connection_timeout}, {"data_file", ""},
        {"data_path", "/project"}, {"display_role", "operator"}, {"fullscreen", "true"},
        {"graphic_level", "CairoFb"}, {"height", "240"}, {"ip", ip}, {"log_filename", "app.log"},
        {"log_level", "INFO"}, {"log_path", "/log"}, {"orientation", "landscape"}, {"port", "5012"},
        {"reconnect_timeout", "5000"}, {"standalone", standalone ? "true" : "false"}, {"width", "320"}};
    for (const auto& [key, value] : overrides) members[key] = value;
    std::string text = "{";
    for (const auto& [key, value] : members) text += (text.size() > 1 ? ", \"" : "\"") + key + "\": \"" + value + "\"";
    WriteFile(root.path() + "/etc/korvalde/legacy_vemtic_app.json", text + "}");
  }
  // The program's environment; it draws through EGL and its driver (see foreign_libraries.h).
  std::map<std::string, std::string> Env() {
    std::map<std::string, std::string> env = OwnEnv();
    for (const auto& [key, value] : vemtic::test::ForeignLibraryEnvironment()) env[key] = value;
    return env;
  }
  // namespace_run.sh with a peer script, the program started inside; the preload goes to the
  // program only (the shell, unshare and the Python peer are not sanitized).
  std::string NamespaceCommand(const std::string& peer, const std::string& report, const std::string& connections,
                               const std::string& hold = "") {
    std::string command;
    for (auto& [k, v] : Env()) command += (k == "LD_PRELOAD" ? "PROGRAM_PRELOAD" : k) + "=" + v + " ";
    command += "timeout 100 unshare -rn " E2E_DIR "/namespace_run.sh " PROGRAM " " E2E_DIR "/" + peer + " " + report +
               " " + connections + (hold.empty() ? "" : " " + hold) + " > " + root.path() + "/ns.txt 2>&1";
    return command;
  }
  std::map<std::string, std::string> OwnEnv() {
    return {{"VEMTIC_ROOT", root.path()},
            {"VEMTIC_QUEUE_PREFIX", root.queue_prefix()},
            {"VEMTIC_PORT_62100", std::to_string(vemtic::test::FreeTcpPort())},
            {"VEMTIC_PORT_62200", std::to_string(vemtic::test::FreeTcpPort())},
            {"VEMTIC_PORT_62110", std::to_string(panelcfg_ ? panelcfg_->port : vemtic::test::FreeTcpPort())},
            {"VEMTIC_PORT_53159", std::to_string(vemtic::test::FreeTcpPort())},
            {"VEMTIC_PORT_53158", std::to_string(vemtic::test::FreeTcpPort())}};
  }
  // panelcfg as the display has it at start: its service answers (the display's identity read
  // from the EEPROM) and its ready flag is there. Without it the program first waits 20 times
  // 250 ms for panelcfg, a start-up the cases that only start and end do not look at.
  void ServePanelcfg() {
    panelcfg_ = std::make_unique<panelcfg::test::ServiceFixture>();
    panelcfg_->ReadEeprom(panelcfg::test::HorskDisplayText());
    // Under this case's root: the service's own root is the process's root from now on.
    fs::create_directories(root.path() + "/tmp");
    WriteFile(root.path() + "/tmp/panelcfg_is_ready", "");
  }
  vemtic::test::TempRoot root;
  std::string project = root.path() + "/project";
  std::unique_ptr<panelcfg::test::ServiceFixture> panelcfg_;
};

TEST_F(ProgramStart, StandaloneRunsHeadlessShowsFramesAndStopsOnSigterm) {
  ServePanelcfg();
  for (const char* file : {"vemprj.ps", "shapes.ps"}) {
    fs::copy_file(std::string(EXAMPLE_PROJECT) + "/" + file, project + "/" + file);
  }
  WriteConfiguration(true);
  vemtic::test::TestCompositor compositor;
  const auto env = Env();
  // The system monitor's end of the heartbeats.
  FILE* sink = ::popen(("/usr/bin/python3 " E2E_DIR "/heartbeat_sink.py " + env.at("VEMTIC_PORT_62100") + " " +
                        root.path() + "/heartbeats.txt 8")
                           .c_str(),
                       "r");
  Child run = Spawn({}, env, root.path() + "/out.txt");
  const bool shown = vemtic::test::TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() > 0; }, 30000);
  const std::string log = ReadFile(root.path() + "/log/app.log");
  EXPECT_TRUE(shown) << ReadFile(root.path() + "/out.txt") << log;
  // The main loop reaches its idle state through the standalone path. Lines below error reach
  // the file in blocks: without the emulation's queues little more is written, so the line may
  // show only in the complete log at the end, where it is checked.
  vemtic::test::TestCompositor::WaitUntil(
      [&] { return ReadFile(root.path() + "/log/app.log").find("Connected to 192.168.2.50") != std::string::npos; },
      20000);
  // A frame of the monitor emulation reached the window (unless the machine's queue memory
  // left the emulation without its queues).
  const bool drawn = vemtic::test::TestCompositor::WaitUntil(
      [&] {
        const auto frame = compositor.LastFrame();
        return std::count_if(frame.begin(), frame.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }) > 100;
      },
      20000);
  const bool queues_refused = ReadFile(root.path() + "/log/app.log").find("msgQCreate for") != std::string::npos;
  if (!queues_refused) {
    EXPECT_TRUE(drawn) << ReadFile(root.path() + "/log/app.log");
  }
  EXPECT_TRUE(vemtic::test::TestCompositor::WaitUntil(
      [&] { return ReadFile(root.path() + "/heartbeats.txt").find("Mainloop") != std::string::npos; }, 10000));
  // The watchdog queue: id 14 suspends the PS heartbeat, any other id is only logged.
  const std::string queue_name = "/" + root.queue_prefix() + "msg_wd_ps";
  const mqd_t queue = ::mq_open(queue_name.c_str(), O_WRONLY | O_NONBLOCK);
  if (queue != static_cast<mqd_t>(-1)) {
    for (int32_t id : {3, 14}) EXPECT_EQ(::mq_send(queue, reinterpret_cast<const char*>(&id), 4, 0), 0) << errno;
    ::mq_close(queue);
    // The main loop takes one message per pass (at most about 133 ms each).
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // A touch as touchfeed forwards it, over the window's TouchService.
  const std::string touch = std::string("/usr/bin/python3 ") + TOUCH_PEER_SCRIPT + " " + TOUCH_PY_DIR + " client " +
                            env.at("VEMTIC_PORT_62200") + " 40 50 0 > " + root.path() + "/touch.txt 2>&1";
  EXPECT_EQ(std::system(touch.c_str()), 0) << ReadFile(root.path() + "/touch.txt");
  kill(run.pid, SIGTERM);
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(20)), 0) << ReadFile(root.path() + "/log/app.log");
  // The log is complete once the program has ended: the press became mouse action 1 there.
  const std::string ended = ReadFile(root.path() + "/log/app.log");
  EXPECT_NE(ended.find("Connected to 192.168.2.50"), std::string::npos) << ended;
  EXPECT_NE(ended.find("HandleTouch x=40 y=50touch_type=0"), std::string::npos) << ended;
  EXPECT_NE(ended.find("x=40; y=50; action_type=1"), std::string::npos);
  if (queue != static_cast<mqd_t>(-1)) {
    EXPECT_NE(ended.find("taskinfo_reset_last_run received id is :3"), std::string::npos);
    EXPECT_NE(ended.find("TASKINFO_ID_PS suspended by taskinfo_reset_last_run"), std::string::npos);
  }
  ::pclose(sink);
  EXPECT_FALSE(fs::exists(root.path() + "/gui_started"));
  EXPECT_TRUE(fs::exists(project + "/font"));
  // The orderly end removed the queues only this program uses; the message store's queue stays
  // for its reader.
  for (const char* name : {"qid_terminal", "qid_keyboard", "qid_psonline_send", "msg_wd_ps"}) {
    const std::string left = "/" + root.queue_prefix() + name;
    const mqd_t q = ::mq_open(left.c_str(), O_RDONLY);
    EXPECT_EQ(q, static_cast<mqd_t>(-1)) << left << " is left behind";
    if (q != static_cast<mqd_t>(-1)) ::mq_close(q);
  }
  if (queues_refused) GTEST_SKIP() << "the per-user POSIX queue memory is used up on this machine: no frame to check";
}

TEST_F(ProgramStart, AMasterOutsideTheSubnetStartsTheConfigurationGuiAndEndsWith255) {
  ServePanelcfg();
  WriteConfiguration(false, "10.0.0.1");
  // A project that brings its own font replaces the default one before anything else starts.
  fs::create_directories(project + "/font");
  WriteFile(project + "/font/droidsans.ps", "project font");
  vemtic::test::TestCompositor compositor;
  Child run = Spawn({}, Env(), root.path() + "/out.txt");
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255) << ReadFile(root.path() + "/out.txt");
  EXPECT_TRUE(vemtic::test::TestCompositor::WaitUntil([&] { return fs::exists(root.path() + "/gui_started"); }, 5000));
  EXPECT_EQ(ReadFile(root.path() + "/gui_started"), "/run/user/0\n");
  EXPECT_EQ(ReadFile(project + "/font/droidsans.ttf"), "project font");
  EXPECT_NE(ReadFile(root.path() + "/log/app.log").find("Destination IP is not of type 192.168.x.x (10.0.0.1);Check"),
            std::string::npos);
}

// Sizes that no window can have (panelcfg stores what it is given): the program refuses them,
// says so with the key and the value, and its window comes up at the default size. The master
// outside the subnet then ends the start as usual, after the window was made.
TEST_F(ProgramStart, ScreenSizesNoWindowCanHaveAreRefusedAndTheWindowComesUp) {
  ServePanelcfg();
  struct Case {
    const char* width;
    const char* height;
    const char* said;
  };
  for (const Case& c : {Case{"99999", "99999", "width \"99999\" refused: a side is 1 to 4096 pixels; \"800\" is used"},
                        Case{"32768", "32768", "height \"32768\" refused: a side is 1 to 4096 pixels; \"480\" is used"},
                        Case{"0", "0", "width \"0\" refused"}}) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    fs::remove(root.path() + "/log/app.log");
    WriteConfiguration(false, "10.0.0.1", "5000", {{"width", c.width}, {"height", c.height}});
    vemtic::test::TestCompositor compositor;
    Child run = Spawn({}, Env(), root.path() + "/out.txt");
    EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255) << ReadFile(root.path() + "/out.txt");
    int width = 0;
    int height = 0;
    compositor.LastFrame(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 480);
    const std::string log = ReadFile(root.path() + "/log/app.log");
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_EQ(log.find("Window handle can not be received!"), std::string::npos) << log;
  }
}

// Settings paths that would leave the root: refused one by one with the key and the value in
// the log, and the defaults used, so the log folder, the log file and the project store (its
// font folder) are made below the root and nothing outside it.
TEST_F(ProgramStart, SettingsPathsThatLeaveTheRootAreRefused) {
  ServePanelcfg();
  vemtic::test::TempDir outside;
  const std::string up = "../../../../../../../../..";
  WriteConfiguration(false, "10.0.0.1", "5000",
                     {{"log_path", "/" + up + outside.path() + "/logdir"},
                      {"data_path", "/" + up + outside.path() + "/project"},
                      {"log_filename", up + outside.path() + "/fn.log"}});
  vemtic::test::TestCompositor compositor;
  Child run = Spawn({}, Env(), root.path() + "/out.txt");
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255) << ReadFile(root.path() + "/out.txt");
  EXPECT_TRUE(fs::is_empty(outside.path()));
  const std::string log = ReadFile(root.path() + "/var/log/legacy_vemtic_app/legacy_vemtic_app.log");
  for (const std::string& said :
       {"log_path \"/" + up + outside.path() + "/logdir\" refused: it has a \"..\" part; \"/var/log/legacy_vemtic_app/\" is used",
        "data_path \"/" + up + outside.path() + "/project\" refused: it has a \"..\" part; \"/opt/postscript\" is used",
        "log_filename \"" + up + outside.path() + "/fn.log\" refused: it is no plain file name (it has a '/'); "
        "\"legacy_vemtic_app.log\" is used"}) {
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  }
  EXPECT_TRUE(fs::is_directory(root.path() + "/opt/postscript/font"));
}

// A touch port that another program holds: the program says on its error output what and why,
// and goes on (the display shows and serves the master without touches); the master outside the
// subnet then ends this start as usual.
TEST_F(ProgramStart, ATakenTouchPortIsSaidAndTheProgramGoesOn) {
  ServePanelcfg();
  WriteConfiguration(false, "10.0.0.1");
  auto env = Env();
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(env.at("VEMTIC_PORT_62200"))));
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ASSERT_EQ(::listen(holder, 1), 0);
  vemtic::test::TestCompositor compositor;
  Child run = Spawn({}, env, root.path() + "/out.txt");
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255);
  ::close(holder);
  const std::string out = ReadFile(root.path() + "/out.txt");
  EXPECT_NE(out.find("legacy_vemtic_app: the touch service cannot listen on 127.0.0.1:" + env.at("VEMTIC_PORT_62200") +
                     ": Address already in use: touches do not reach the display; it goes on without touch input"),
            std::string::npos)
      << out;
  // It went on: the window came up and the subnet check after it ran.
  EXPECT_GT(compositor.Commits(), 0);
  EXPECT_NE(ReadFile(root.path() + "/log/app.log").find("Destination IP is not of type 192.168.x.x"), std::string::npos);
}

// Started on CPUs without CPU 3 (taskset): the main thread stays on the CPUs it was given and
// the log says why it was not pinned.
TEST_F(ProgramStart, TheMainThreadIsNotPinnedOutsideItsCpus) {
  ServePanelcfg();
  WriteConfiguration(false, "10.0.0.1");
  cpu_set_t given;
  CPU_ZERO(&given);
  ASSERT_EQ(::sched_getaffinity(0, sizeof given, &given), 0);
  cpu_set_t without_3 = given;
  CPU_CLR(3, &without_3);
  if (CPU_COUNT(&without_3) == 0) GTEST_SKIP() << "machine limit: this process may use CPU 3 only";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &without_3)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &without_3)) ++last;
    list += (list.empty() ? "" : ",") + std::to_string(cpu) + (last > cpu ? "-" + std::to_string(last) : "");
    cpu = last;
  }
  vemtic::test::TestCompositor compositor;
  // The program inherits the CPUs of the thread that starts it.
  ASSERT_EQ(::sched_setaffinity(0, sizeof without_3, &without_3), 0);
  Child run = Spawn({}, Env(), root.path() + "/out.txt");
  ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255) << ReadFile(root.path() + "/out.txt");
  const std::string log = ReadFile(root.path() + "/log/app.log");
  EXPECT_NE(log.find("Main thread not pinned to CPU 3: it is not among the CPUs this process may use (" + list + ")"),
            std::string::npos)
      << log;
}

TEST_F(ProgramStart, NoConfigurationFileIsWrittenWithTheDefaults) {
  ServePanelcfg();
  vemtic::test::TestCompositor compositor;
  // The default master is out of reach here: the check refuses and the program ends.
  Child run = Spawn({}, Env(), root.path() + "/out.txt");
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(30)), 255);
  const std::string written = ReadFile(root.path() + "/etc/korvalde/legacy_vemtic_app.json");
  EXPECT_NE(written.find("    \"port\": \"5012\",\n"), std::string::npos) << written;
}

// A settings file that cannot be read (a folder or a FIFO in its place, a file of another owner
// with mode 000) is never replaced by the defaults: the program says the path and the error and
// starts from the defaults in memory (the default master is out of reach here, so it ends). A
// FIFO is not even opened for reading, so nothing waits for a writer.
TEST_F(ProgramStart, ASettingsFileThatCannotBeReadIsNeverReplaced) {
  ServePanelcfg();
  const std::string file = root.path() + "/etc/korvalde/legacy_vemtic_app.json";
  const std::string log = root.path() + "/var/log/legacy_vemtic_app/legacy_vemtic_app.log";
  vemtic::test::TestCompositor compositor;
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> check;  // what is there afterwards
    const char* reason;
  };
  const std::string technician = "{\"ip\": \"192.168.3.77\", \"standalone\": \"true\", \"data_path\": \"/opt/site\"}";
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(file + "/kept"); },
       [&] { EXPECT_TRUE(fs::is_directory(file + "/kept")); }, "Is a directory"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(file)); }, "no regular file"},
      {"mode 000", [&] {
         WriteFile(file, technician);
         ::chmod(file.c_str(), 0);
       },
       [&] {
         ::chmod(file.c_str(), 0644);
         EXPECT_EQ(ReadFile(file), technician);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file);
    fs::remove_all(root.path() + "/var");
    c.make();
    std::string as_other_user;
    if (std::string(c.name) == "mode 000" && ::geteuid() == 0) {
      // Root reads any file: the program runs as another user, who may write the folder, so that
      // only the program's own rule keeps the file.
      if (std::system("command -v setpriv >/dev/null") != 0) {
        std::cout << "machine limit: no setpriv to run the program as another user\n";
        c.check();
        continue;
      }
      as_other_user = "setpriv --reuid 65534 --regid 65534 --clear-groups ";
      for (const std::string& folder : {root.path(), root.path() + "/etc"}) ::chmod(folder.c_str(), 0755);
      ::chmod(root.path().c_str(), 0777);
      ::chmod((root.path() + "/etc/korvalde").c_str(), 0777);
    }
    std::string assignments;
    for (auto& [k, v] : Env()) assignments += k + "=" + v + " ";
    const int status = std::system(("timeout 60 env " + assignments + as_other_user + PROGRAM + " > " + root.path() +
                                    "/out.txt 2>&1")
                                       .c_str());
    const std::string out = ReadFile(root.path() + "/out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 255) << out;
    c.check();
    EXPECT_FALSE(fs::exists(file + "_invalid"));
    const std::string said = "LegacyApp config file could not be opened! (" + file + ": " + c.reason + ")";
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_NE(ReadFile(log).find(said), std::string::npos) << ReadFile(log);
  }
  ::chmod(root.path().c_str(), 0700);
}

TEST_F(ProgramStart, AFifoInPlaceOfTheKeyValueStoreHoldsNothingUp) {
  ServePanelcfg();
  for (const char* file : {"vemprj.ps", "shapes.ps"}) {
    fs::copy_file(std::string(EXAMPLE_PROJECT) + "/" + file, project + "/" + file);
  }
  WriteConfiguration(true);
  ASSERT_EQ(::mkfifo((root.path() + "/etc/korvalde/legacy_vemtic_app_store.json").c_str(), 0600), 0);
  vemtic::test::TestCompositor compositor;
  Child run = Spawn({}, Env(), root.path() + "/out.txt");
  // Lines below error reach the file in blocks: the connection may show only once it ends.
  vemtic::test::TestCompositor::WaitUntil(
      [&] { return ReadFile(root.path() + "/log/app.log").find("Connected to 192.168.2.50") != std::string::npos; },
      20000);
  EXPECT_TRUE(vemtic::test::TestCompositor::WaitUntil(
      [&] {
        const std::string log = ReadFile(root.path() + "/log/app.log");
        return log.find("Read access to legacy_vemtic_app key/value store failed") != std::string::npos;
      },
      20000))
      << ReadFile(root.path() + "/out.txt");
  kill(run.pid, SIGTERM);
  EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(20)), 0) << ReadFile(root.path() + "/log/app.log");
  EXPECT_NE(ReadFile(root.path() + "/log/app.log").find("Connected to 192.168.2.50"), std::string::npos)
      << ReadFile(root.path() + "/log/app.log");
}

// The user values' file (user_data.json) that cannot be read, or whose name cannot even be
// looked up, is kept as it is: the program says the path and the reason, runs with the values
// at 0 and ends normally, without moving the file aside or writing over it.
TEST_F(ProgramStart, AUserDataFileThatCannotBeReadIsKept) {
  ServePanelcfg();
  for (const char* file : {"vemprj.ps", "shapes.ps"}) {
    fs::copy_file(std::string(EXAMPLE_PROJECT) + "/" + file, project + "/" + file);
  }
  WriteConfiguration(true);
  const std::string file = root.path() + "/etc/korvalde/user_data.json";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<bool()> kept;
    const char* reason;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, [&] { return fs::is_fifo(file); },
       "no regular file"},
      {"loop of links", [&] { ASSERT_EQ(::symlink("user_data.json", file.c_str()), 0); },
       [&] { return fs::is_symlink(file) && fs::read_symlink(file) == "user_data.json"; },
       "Too many levels of symbolic links"},
  };
  vemtic::test::TestCompositor compositor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    fs::remove(file + "_invalid");
    fs::remove_all(root.path() + "/log");
    c.make();
    Child run = Spawn({}, Env(), root.path() + "/out.txt");
    const std::string said = "User data file could not be opened! (" + file + ": " + c.reason + ")";
    EXPECT_TRUE(vemtic::test::TestCompositor::WaitUntil(
        [&] { return ReadFile(root.path() + "/log/app.log").find(said) != std::string::npos; }, 20000))
        << ReadFile(root.path() + "/out.txt");
    // Stopped once it runs: a stop during the start is another ending.
    vemtic::test::TestCompositor::WaitUntil(
        [&] { return ReadFile(root.path() + "/log/app.log").find("Connected to 192.168.2.50") != std::string::npos; },
        20000);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitExit(run.pid, std::chrono::seconds(20)), 0) << ReadFile(root.path() + "/out.txt");
    EXPECT_TRUE(c.kept());
    EXPECT_FALSE(fs::exists(file + "_invalid"));
    EXPECT_EQ(ReadFile(root.path() + "/log/app.log").find("Creating a new User data file"), std::string::npos);
  }
}

// A queue the program cannot make: the program names the queue, the reason (for a limit: the
// limit with its value and how to raise it) and ends with a non-zero status instead of holding
// the master's link without a terminal. On a fresh machine (fs.mqueue.msg_max at the kernel's
// 10) its own watchdog queue fails before the window opens; a terminal queue that exists and
// refuses the program fails in the monitor emulation, which the program does not keep.
TEST_F(ProgramStart, AQueueThatCannotBeMadeEndsTheProgramWithTheReason) {
  for (const char* file : {"vemprj.ps", "shapes.ps"}) {
    fs::copy_file(std::string(EXAMPLE_PROJECT) + "/" + file, project + "/" + file);
  }
  WriteConfiguration(true);
  struct Case {
    const char* refused;   // a queue made beforehand that refuses the program; null: a fresh limit
    std::string queue;     // the queue's name and sizes as the program names them
    std::string reason;
  };
  const std::string prefix = "\"/" + root.queue_prefix();
  for (const Case& c :
       {Case{nullptr, prefix + "msg_wd_ps\" (100 messages of 4 bytes)",
             ": Invalid argument: 100 messages exceed the limit fs.mqueue.msg_max (/proc/sys/fs/mqueue/msg_max, now "
             "10), which binds a process without CAP_SYS_RESOURCE; raise it as root with 'sysctl -w "
             "fs.mqueue.msg_max=10000'"},
        Case{"qid_terminal", prefix + "qid_terminal\" (100 messages of ",
             "bytes): Permission denied: the name holds a second '/' (check the queue-name prefix), or the queue "
             "exists and its permissions refuse this process"}}) {
    SCOPED_TRACE(c.queue);
    if (!c.refused && !vemtic::test::CanRunWithTheDefaultQueueLimit()) {
      std::cout << "machine limit: no IPC namespace with its own queue limit for this process (needs root)\n";
      continue;
    }
    if (c.refused && ::geteuid() == 0) {
      std::cout << "machine limit: a queue's permissions do not refuse root\n";
      continue;
    }
    fs::remove(root.path() + "/log/app.log");
    const std::string refused = c.refused ? "/" + root.queue_prefix() + c.refused : std::string();
    if (c.refused) {
      mq_attr attr{};
      attr.mq_maxmsg = 1;
      attr.mq_msgsize = 4;
      const mqd_t q = ::mq_open(refused.c_str(), O_RDONLY | O_CREAT, 0, &attr);
      ASSERT_NE(q, static_cast<mqd_t>(-1)) << errno;
      ::mq_close(q);
    }
    vemtic::test::TestCompositor compositor;
    // The environment (with the preload) goes to the program only.
    std::string assignments;
    for (auto& [k, v] : Env()) assignments += k + "=" + v + " ";
    const std::string run = "exec env " + assignments + PROGRAM;
    const std::string command =
        "timeout 60 " +
        (c.refused ? "sh -c '" + run
                   : "unshare --ipc sh -c '{ echo 10 > /proc/sys/fs/mqueue/msg_max; } 2>/dev/null; " + run) +
        "' > " + root.path() + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    if (c.refused) ::mq_unlink(refused.c_str());
    const std::string out = ReadFile(root.path() + "/out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(WEXITSTATUS(status), 124) << "the program did not end by itself\n" << out;
    const size_t named = out.find("legacy_vemtic_app: cannot make the POSIX queue " + c.queue);
    ASSERT_NE(named, std::string::npos) << out;
    EXPECT_NE(out.find(c.reason, named), std::string::npos) << out;
    const std::string log = ReadFile(root.path() + "/log/app.log");
    EXPECT_NE(log.find("cannot make the POSIX queue " + c.queue), std::string::npos) << log;
    EXPECT_EQ(log.find("Connected to"), std::string::npos) << log;
    if (!c.refused) {
      EXPECT_EQ(compositor.MappedSurfaces(), 0);
    }
  }
}

}  // namespace

namespace {

// The display and the master in a network namespace of their own: subnet check, ping, the
// TCP link, the master's close (a restart) and the reconnect, all as built.
TEST_F(ProgramStart, ConnectsToTheMasterInItsSubnetAndReconnectsAfterItsClose) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user and network namespaces here";
  WriteConfiguration(false, "192.168.2.50");
  vemtic::test::TestCompositor compositor;
  const std::string report = root.path() + "/report.txt";
  ASSERT_EQ(std::system(NamespaceCommand("master_peer.py", report, "2").c_str()), 0)
      << ReadFile(root.path() + "/ns.txt");
  const std::string text = ReadFile(report);
  const std::string log = ReadFile(root.path() + "/log/app.log");
  // Both ends live in one namespace: the kernel gives the connection the master's address.
  EXPECT_NE(text.find("connection 1 from 192.168.2."), std::string::npos) << text << log;
  EXPECT_NE(text.find("connection 2 from 192.168.2."), std::string::npos) << text;
  EXPECT_NE(text.find("program exit 0"), std::string::npos) << text;
  EXPECT_NE(log.find("dest: ip_address=192.168.2.50; subnet=2"), std::string::npos);
  EXPECT_NE(log.find("ping to 192.168.2.50: Succeeded"), std::string::npos);
  EXPECT_NE(log.find("ConnectionCallback: Successfully connected."), std::string::npos);
  EXPECT_NE(log.find("NetworkReceiveError:asio.misc:2"), std::string::npos);
  EXPECT_NE(log.find("Finished restarting monitor emulation succesfully"), std::string::npos);
}

// A master that answers the login and then sends cursor queries without reading: the display
// gives the connection up once a send makes no progress for the connection time-out (1000 ms
// here), connects again and answers the new login; SIGTERM then ends it as usual.
TEST_F(ProgramStart, AMasterThatStopsReadingIsGivenUpAndTheDisplayComesBack) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user and network namespaces here";
  WriteConfiguration(false, "192.168.2.50", "1000");
  vemtic::test::TestCompositor compositor;
  const std::string report = root.path() + "/report.txt";
  const int status = std::system(NamespaceCommand("stalled_master.py", report, "2", "30").c_str());
  const std::string text = ReadFile(report);
  const std::string log = ReadFile(root.path() + "/log/app.log");
  if (log.find("msgQCreate for") != std::string::npos) {
    GTEST_SKIP() << "the per-user POSIX queue memory is used up on this machine: the emulation had no queues";
  }
  EXPECT_EQ(status, 0) << ReadFile(root.path() + "/ns.txt") << text;
  EXPECT_NE(text.find("login answered"), std::string::npos) << text;
  EXPECT_NE(text.find("; the display c"), std::string::npos) << text;  // closed, or connected again
  EXPECT_NE(text.find("connection 2 from 192.168.2."), std::string::npos) << text;
  EXPECT_NE(text.find("login again answered"), std::string::npos) << text;
  EXPECT_NE(text.find("program exit 0"), std::string::npos) << text;
  EXPECT_NE(log.find("Send: the master took no data for 1000 ms"), std::string::npos) << log;
}

// A working session with the scripted master: login, status report, ANSI screen, a project
// downloaded and run in PS online with the master's changing values, then silence, a close and
// a connection reset, each answered by a new connection and login.
TEST_F(ProgramStart, ScriptedMasterSessionFromLoginToReset) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user and network namespaces here";
  WriteConfiguration(false, "192.168.2.50");
  vemtic::test::TestCompositor compositor;
  const std::string report = root.path() + "/report.txt";
  // The master waits longer than the display's input time-out before its first prompt, as a
  // loaded machine makes it: the display logs in on its own first, and that answer must not be
  // taken for the prompt's.
  const int status = std::system(("DEMO_PROMPT_PAUSE=2.5 " + NamespaceCommand("demo_master.py", report, "1")).c_str());
  const std::string text = ReadFile(report);
  std::cout << text;  // the master's steps with their times, also when every step passes
  const std::string log = ReadFile(root.path() + "/log/app.log");
  if (log.find("msgQCreate for") != std::string::npos) {
    GTEST_SKIP() << "the per-user POSIX queue memory is used up on this machine: the emulation had no queues";
  }
  // What the display thought happened: the end of its log, where a failed step shows.
  EXPECT_EQ(status, 0) << ReadFile(root.path() + "/ns.txt") << text << "app.log (end):\n"
                       << log.substr(log.size() > 30000 ? log.size() - 30000 : 0);
  for (const char* step : {
           "login answer(s) before the prompt (the display's input time-out)",
           "login: prompt b'LAN1 login:' answered",
           "the display's page is 320 x 240",
           "ANSI screen drawn",
           "G answered with the display role \"operator\"",
           "A VEMPRJ: date 5f5e1000 and CRC-16 ",
           "refusal: SPARE with a wrong CRC answered $f440002a1; and not stored",
           "link start: LP, LS accepted (CRC-32 and sequence numbers)",
           "variable list: MC ['speed']",
           "refusal 1: mc with BEL, the display asked again after 1.",
           "refusal 2: mc with BEL, the display asked again after 1.",
           "MR: the project's value read, answered speed = 10",
           "ex: PS online ends after ",
           "silence: the display sent its login again after ",
           "connection 2 from 192.168.2.",
           "login again: prompt",
           "connection 3 from 192.168.2.",
           "login after the reset: prompt",
           "demo master: every step answered as expected",
       }) {
    EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
  }
  EXPECT_NE(text.find("program exit 0"), std::string::npos) << text << ReadFile(root.path() + "/ns.txt");
  // Silence: the login comes again after the reconnect time-out of the settings (5000 ms), not
  // before; how much later a loaded machine makes it is bounded by the master's own 8 s.
  const size_t silence = text.find("silence: the display sent its login again after ");
  if (silence != std::string::npos) {
    const double seconds = std::stod(text.substr(silence + std::strlen("silence: the display sent its login again after ")));
    EXPECT_GE(seconds, 4.8);
  }
  // The download reached the project directory; the refused file did not.
  EXPECT_NE(ReadFile(project + "/vemprj.ps").find("%?proj_name Demo"), std::string::npos);
  EXPECT_FALSE(fs::exists(project + "/spare.ps"));
  // The values the master polled reached the project, which ran in PS run.
  EXPECT_NE(log.find("new_state=11 (SYSSTATE_PS_RUN)"), std::string::npos) << log;
  EXPECT_NE(log.find("Value from Master speed=100"), std::string::npos);
  EXPECT_NE(log.find("PS Task started"), std::string::npos);
}

}  // namespace
