// The panelcfg program as a process in a temporary root: its command line, the start-up order
// (service first, ready flag only after a good EEPROM reading, then splash, rotation and the
// screen sizes), heartbeats to a Python PULL socket, a port it cannot listen on, and the stop
// on SIGTERM or SIGINT.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/settings.h"
#include "message_component/test_message_store.h"
#include "panelcfg/panelcfg_program.h"
#include "panelcfg_test/panelcfg_fixture.h"
#include "vemtic_test/ipc_namespace.h"
#include "vemtic_test/temp_root.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Exit {
  int status = -1;
  std::string out;
  std::string err;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Prepare("/var/log/panelcfg");
    root_.Prepare("/tmp/x");
    root_.Prepare("/etc/rotation");
    for (const char* image : {"/usr/bin/psplash-800x480_horsk_landscape", "/usr/bin/psplash-default"}) {
      vemtic::test::WriteFile(root_.Prepare(image), "splash");
    }
    port_ = vemtic::test::FreeTcpPort();
    monitor_port_ = vemtic::test::FreeTcpPort();
    // Without room for the queue (the user's queue memory is shared by every test on the
    // machine) the program runs without it and the message checks are left out.
    store_ = std::make_unique<vemtic::test::MessageStore>();
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Stand-ins for the system's commands, first in PATH: each appends its name and arguments to
  // "commands.log" in the output folder and exits 0, so the program never touches the machine.
  void WriteCommandStubs() const {
    const std::string dir = out_ / "bin";
    std::filesystem::create_directories(dir);
    for (const char* name : {"amixer", "ifup", "ifdown", "can1_on", "can1_off", "can2_on", "can2_off",
                             "bluetooth_on", "bluetooth_off", "fw_setenv"}) {
      const std::string stub = dir + "/" + name;
      vemtic::test::WriteFile(stub, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + (out_ / "commands.log") +
                                        "\"\n");
      std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }
  }
  std::string Commands() const { return vemtic::test::ReadFile(out_ / "commands.log"); }

  std::vector<std::string> Environment() const {
    WriteCommandStubs();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("PATH=", 0) == 0) {
        env.push_back("PATH=" + (out_ / "bin") + ":" + (*e + 5));
      } else {
        env.emplace_back(*e);
      }
    }
    env.push_back("VEMTIC_ROOT=" + root_.path());
    env.push_back("VEMTIC_QUEUE_PREFIX=" + root_.queue_prefix());
    env.push_back("VEMTIC_PORT_62110=" + std::to_string(port_));
    env.push_back("VEMTIC_PORT_62100=" + std::to_string(monitor_port_));
    return env;
  }

  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = wrapper_;
    argv.push_back(PANELCFG_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (out_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (out_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args_c;
    for (const std::string& a : argv) args_c.push_back(const_cast<char*>(a.c_str()));
    args_c.push_back(nullptr);
    const std::vector<std::string> env = Environment();
    std::vector<char*> env_c;
    for (const std::string& e : env) env_c.push_back(const_cast<char*>(e.c_str()));
    env_c.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args_c.data(), env_c.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits for the program's end (at most `limit`).
  Exit Wait(std::chrono::milliseconds limit = 20s) {
    Exit result;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    result.out = vemtic::test::ReadFile(out_ / "stdout");
    result.err = vemtic::test::ReadFile(out_ / "stderr");
    return result;
  }

  Exit Run(const std::vector<std::string>& args) {
    Start(args);
    return Wait();
  }

  std::string Path(const std::string& system_path) const { return root_.path() + system_path; }
  bool Exists(const std::string& system_path) const { return std::filesystem::exists(Path(system_path)); }
  std::string Log() const { return vemtic::test::ReadFile(Path("/var/log/panelcfg/panelcfg.log")); }

  // Waits until the condition holds (true) or the limit has passed (false).
  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool WaitFor(const std::string& system_path, std::chrono::milliseconds limit = 20s) const {
    return WaitUntil([&] { return Exists(system_path); }, limit);
  }

  std::string Peer(const std::vector<std::string>& calls) const {
    std::vector<std::string> argv = {"/usr/bin/python3", PANELCFG_PEER_SCRIPT, PANELCFG_PY_DIR,
                                     std::to_string(port_)};
    argv.insert(argv.end(), calls.begin(), calls.end());
    vemtic::ProcessCommandRunner runner;
    const vemtic::CommandResult result = runner.Run(argv, std::chrono::seconds(60));
    EXPECT_TRUE(result.ok()) << result.output;
    return result.output;
  }

  vemtic::test::TempRoot root_;
  vemtic::test::TempDir out_;  // the program's standard output and error
  std::unique_ptr<vemtic::test::MessageStore> store_;  // "/msg_put_queue" of the root
  uint16_t port_ = 0;
  uint16_t monitor_port_ = 0;
  pid_t pid_ = -1;
  std::vector<std::string> wrapper_;  // runs the program (the program's path comes behind it)
};

// Help and version end with 0, a rejected command line with 2 and its reason on standard error;
// none of them touches a file, the log folder included.
TEST_F(ProgramTest, OptionsPrintTheirTextsAndTouchNoFile) {
  std::filesystem::remove_all(Path("/var/log/panelcfg"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected start of standard output
    std::string err;  // expected start of standard error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Korvalde Panelcfg application. \nOptions:\n  -h [ --help ]", ""},
      {{"-h", "--version", "all"}, 0, "Korvalde Panelcfg application. \n", ""},
      {{"--version", "All"}, 0, "Version: 1.0\nRevision: ", ""},
      {{"-v", "version"}, 0, "1.0\n", ""},
      {{"--version", "colour"}, 0, "\n", ""},
      {{"--version"}, 2, "", "ERROR: the required argument for option '--version' is missing\n\nOptions:\n"},
      {{"--bogus"}, 2, "", "ERROR: unrecognised option '--bogus'\n\nOptions:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const Exit exit = Run(c.args);
    EXPECT_EQ(exit.status, c.status);
    EXPECT_FALSE(Exists("/var/log/panelcfg"));
    EXPECT_EQ(exit.out.substr(0, c.out.size()), c.out);
    if (c.out == "\n" || c.out == "1.0\n") {
      EXPECT_EQ(exit.out, c.out);
    }
    EXPECT_EQ(exit.err.substr(0, c.err.size()), c.err);
    EXPECT_FALSE(Exists("/etc/korvalde/camera_config.json"));
    EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
  }
  EXPECT_EQ(Run({"--version", "all"}).out.find("\nBuildDate: ") != std::string::npos, true);
}

TEST_F(ProgramTest, GoodEepromServesThenFlagsThenSetsUpTheDisplayAndStopsOnSigterm) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  FILE* monitor = ::popen(("/usr/bin/python3 " + std::string(PANELCFG_PEER_SCRIPT) + " " + PANELCFG_PY_DIR +
                           " heartbeats " + std::to_string(monitor_port_) + " 3")
                              .c_str(),
                          "r");
  ASSERT_NE(monitor, nullptr);
  char line[256];
  ASSERT_NE(std::fgets(line, sizeof line, monitor), nullptr);
  EXPECT_STREQ(line, "READY\n");

  Start({});
  ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
  EXPECT_EQ(vemtic::test::ReadFile(Path("/tmp/panelcfg_is_ready")), "");
  // The start-up actions come after the flag; the camera file's screen is the last of them.
  ASSERT_TRUE(WaitUntil([&] {
    return vemtic::test::ReadFile(Path("/etc/korvalde/camera_config.json")).find("\"screen_width\": \"1280\"") !=
           std::string::npos;
  }));
  EXPECT_EQ(Peer({"RequestSystemHwInfo:", "RequestCameraAppConfig:camera_num=0"}),
            "OK hw_id=91000006 hw_serial_no=1234567 mac_address=00A0B1C2D3E4 spf_idx=002 screen_res=1280x800 "
            "screen_type=IPS10 bytes=0a0839313030303030361207313233343536371a0c30304130423143324433453422033030322a"
            "08313238307838303032054950533130\n"
            "OK camera_type=qtx_camera3 ip_address=192.168.2.70 udp_port=53260 tcp_port=53252 keep_alive_port=53160 "
            "loglevel=ERROR logfile=/var/log/camhub/qtx_camera0 screen_width=1280 screen_height=800 bytes=120b7174785f"
            "63616d657261331a0c3139322e3136382e322e3730208ca0032884a00330a89f033a054552524f52421b2f7661722f6c6f672f63"
            "616d6875622f7174785f63616d6572613048800a50a006\n");
  // The start-up actions have run: splash link, rotation and the camera file's screen.
  char target[4096];
  const ssize_t n = ::readlink(Path("/usr/bin/psplash").c_str(), target, sizeof target);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(n)), Path("/usr/bin/psplash-800x480_horsk_landscape"));
  EXPECT_EQ(vemtic::test::ReadFile(Path("/etc/rotation")), "0");
  // The stored system values were applied at start through the commands found in PATH.
  EXPECT_EQ(Commands(), "amixer sset PCM 94 P\ncan1_off \ncan2_off \nbluetooth_off \n");

  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const Exit exit = Wait();
  EXPECT_EQ(exit.status, 0) << exit.err;
  const std::string log = Log();
  EXPECT_NE(log.find("GRPC Server listening on 127.0.0.1:" + std::to_string(port_)), std::string::npos);
  EXPECT_NE(log.find("eeprom read successful"), std::string::npos);
  EXPECT_NE(log.find("Change splash screen to /usr/bin/psplash-800x480_horsk_landscape. ArtCode: 91000006"),
            std::string::npos);
  EXPECT_LT(log.find("Interrupt received. Shutting down panelcfg!"), log.find("server stopped. exiting."));
  if (store_->open()) {
    EXPECT_EQ(exit.out, "");  // no console log without log_console
  }

  std::string seen;
  while (std::fgets(line, sizeof line, monitor)) seen += line;
  ::pclose(monitor);
  EXPECT_EQ(seen.substr(0, seen.find('\n') + 1), "registration panelcfg 5\n");
  EXPECT_NE(seen.find("heartbeat panelcfg 5\n"), std::string::npos);
  EXPECT_TRUE(Exists("/tmp/panelcfg_is_ready"));  // left in place
}

TEST_F(ProgramTest, WithoutEepromItServesRefusesTheIdentityNeverFlagsAndStops) {
  Start({});
  EXPECT_EQ(Peer({"RequestSystemHwInfo:", "RequestCanConfig:"}), "CANCELLED\nOK bytes=\n");
  EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
  EXPECT_FALSE(Exists("/usr/bin/psplash"));
  ASSERT_EQ(::kill(pid_, SIGINT), 0);
  const Exit exit = Wait();
  EXPECT_EQ(exit.status, 0) << exit.err;
  const std::string log = Log();
  EXPECT_NE(log.find("Failed to read config from eeprom: no file header found. "), std::string::npos);
  EXPECT_NE(log.find("Interrupt received. Shutting down panelcfg!"), std::string::npos);
  EXPECT_NE(log.find("server stopped. exiting."), std::string::npos);
  EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
}

// The operating-system layer registers the main thread as task 0 from a static initialiser,
// before main. The program must hold that initialiser although it makes no task call itself.
TEST(PanelcfgProgram, HoldsTheMainThreadRegistration) {
  vemtic::ProcessCommandRunner runner;
  bool registration = false;
  vemtic::RunOptions options;
  options.on_line = [&registration](const std::string& line) {
    registration = registration || line.find(" T thread_system_init") != std::string::npos;
  };
  const vemtic::CommandResult result = runner.RunLines({"nm", "--defined-only", PANELCFG_PROGRAM}, options);
  ASSERT_TRUE(result.ok()) << result.exit_code;
  EXPECT_TRUE(registration);
}

TEST_F(ProgramTest, AFifoInPlaceOfASettingsFileHoldsNothingUp) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  for (const char* file : {"/etc/korvalde/system_configuration.json", "/etc/korvalde/camera_config.json",
                           "/etc/korvalde/legacy_vemtic_app.json", "/etc/korvalde/touch_config.json",
                           "/etc/korvalde/user_data.json"}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(Path("/etc/korvalde"));
    std::filesystem::remove(Path("/tmp/panelcfg_is_ready"));
    ASSERT_EQ(::mkfifo(root_.Prepare(file).c_str(), 0600), 0);
    Start({});
    ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
    EXPECT_EQ(Peer({"RequestUserConfig:"}).rfind("OK ", 0), 0u);
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(Wait().status, 0);
    pid_ = -1;
    EXPECT_NE(Log().find(Path(file) + " is no regular file"), std::string::npos);
  }
}

// A settings file that is there but cannot be read (here a FIFO in its place) is never written
// over: neither the start-up actions (the EEPROM's 1280 x 800 differs from every default size)
// nor a Set that changes one of its values replace it with a document of the changed keys
// alone. The Set is refused as every failed Set is, and the log says which file and why.
TEST_F(ProgramTest, ASettingsFileItCouldNotReadIsNeverWrittenOver) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  struct Case {
    const char* file;
    std::string call;    // a Set that changes a value of that file ("" when the start-up writes it)
    std::string answer;  // the peer's line for it
  };
  const std::vector<Case> cases = {
      {"/etc/korvalde/system_configuration.json", "SetCanConfig:can1_on=true", "CANCELLED\n"},
      {"/etc/korvalde/legacy_vemtic_app.json", "SetNetworkConfig:master_ip=192.168.2.50,master_port=5013",
       "CANCELLED\n"},
      {"/etc/korvalde/touch_config.json", "", ""},
      // The camera viewers' file: the start-up's screen size and a portrait orientation.
      {"/etc/korvalde/camera_config.json",
       "SetUserConfig:brightness=100,volume=50,width=1280,height=800,screen_orientation=1", "CANCELLED\n"},
      {"/etc/korvalde/user_data.json", "SetUserData:user_data=5", "CANCELLED\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(Path("/etc/korvalde"));
    std::filesystem::remove(Path("/tmp/panelcfg_is_ready"));
    std::filesystem::remove(out_ / "commands.log");
    ASSERT_EQ(::mkfifo(root_.Prepare(c.file).c_str(), 0600), 0);
    Start({});
    ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
    if (!c.call.empty()) {
      EXPECT_EQ(Peer({c.call}), c.answer);
    }
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(Wait().status, 0);  // the start-up actions are over once the program has ended
    struct stat st {};
    ASSERT_EQ(::lstat(Path(c.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(Log().find(Path(c.file) + " is not written: it could not be read at start ("), std::string::npos)
        << Log();
    EXPECT_EQ(Commands().find("can1_on"), std::string::npos) << Commands();
  }
}

// The log folder is made with its parents (a fresh file system may lack /var/log); where it
// cannot be made, the service says what and why on standard error and does not start.
TEST_F(ProgramTest, TheLogFolderIsMadeWithItsParentsOrTheStartEnds) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  std::filesystem::remove_all(Path("/var"));
  Start({});
  ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
  ::kill(pid_, SIGTERM);
  const Exit ran = Wait();
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(Log().find("GRPC Server listening on "), std::string::npos) << ran.err;
  EXPECT_EQ(ran.err.find("cannot create"), std::string::npos) << ran.err;

  std::filesystem::remove_all(Path("/var"));
  std::filesystem::remove_all(Path("/etc/korvalde"));
  std::filesystem::remove(Path("/tmp/panelcfg_is_ready"));
  vemtic::test::WriteFile(Path("/var"), "a file where the folder belongs");
  const Exit refused = Run({});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "panelcfg: cannot create the log folder " + Path("/var/log/panelcfg/") +
                             ": Not a directory\n");
  EXPECT_FALSE(Exists("/etc/korvalde/system_configuration.json"));
  EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
}

TEST_F(ProgramTest, AnEarlierFlagIsLeftAsItIs) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  vemtic::test::WriteFile(Path("/tmp/panelcfg_is_ready"), "from the last run");
  Start({"--log_console"});
  // The rotation file is written after the flag step: once it holds the text, the flag step is over.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (vemtic::test::ReadFile(Path("/etc/rotation")) != "0" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(vemtic::test::ReadFile(Path("/etc/rotation")), "0");
  EXPECT_EQ(vemtic::test::ReadFile(Path("/tmp/panelcfg_is_ready")), "from the last run");
  ::kill(pid_, SIGTERM);
  const Exit exit = Wait();
  EXPECT_EQ(exit.status, 0);
  // log_console: the lines also reach the console.
  EXPECT_NE((exit.out + exit.err).find("server stopped. exiting."), std::string::npos);
}

// On a fresh machine (fs.mqueue.msg_max at the kernel's 10, in an IPC namespace of its own) the
// message queue cannot be made: the service names it, the limit and how to raise it, and ends
// with 1 before it serves or flags anything.
TEST_F(ProgramTest, AQueueThatCannotBeMadeEndsItWithTheReason) {
  if (!vemtic::test::CanRunWithTheDefaultQueueLimit()) {
    GTEST_SKIP() << "machine limit: no IPC namespace with its own queue limit for this process (needs root)";
  }
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  wrapper_ = {"/usr/bin/unshare", "--ipc", "sh", "-c", "{ echo 10 > /proc/sys/fs/mqueue/msg_max; } 2>/dev/null; exec \"$0\""};
  const Exit exit = Run({});
  EXPECT_EQ(exit.status, 1) << exit.err;
  const std::string reason = "cannot make the POSIX queue \"/" + root_.queue_prefix() +
                             "msg_put_queue\" (100 messages of 1032 bytes): Invalid argument: 100 messages exceed the "
                             "limit fs.mqueue.msg_max (/proc/sys/fs/mqueue/msg_max, now 10)";
  EXPECT_NE(exit.err.find("panelcfg: " + reason), std::string::npos) << exit.err;
  EXPECT_NE(exit.err.find("raise it as root with 'sysctl -w fs.mqueue.msg_max=10000'"), std::string::npos);
  EXPECT_NE(Log().find(reason), std::string::npos) << Log();
  EXPECT_EQ(exit.out.find("ERROR MSQ OPEN"), std::string::npos) << exit.out;
  EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
}

TEST_F(ProgramTest, APortItCannotListenOnEndsItWithoutAFlag) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  const Exit exit = Run({});
  ::close(holder);
  EXPECT_EQ(exit.status, 1);
  // Said on standard error as well, where a technician starting it by hand looks.
  const std::string reason = "127.0.0.1:" + std::to_string(port_) + ": Address already in use";
  EXPECT_NE(Log().find("GRPC Server cannot listen on " + reason), std::string::npos) << Log();
  EXPECT_NE(exit.err.find("panelcfg: cannot listen on " + reason + "\n"), std::string::npos) << exit.err;
  EXPECT_FALSE(Exists("/tmp/panelcfg_is_ready"));
}

// SetUserConfig with a size no panel has, over gRPC to the running service: refused as every
// refused value is (CANCELLED), and legacy_vemtic_app.json keeps the size the main program can
// open its window at. This display's EEPROM says 1280 x 800.
TEST_F(ProgramTest, ScreenSizesNoPanelHasAreRefused) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  Start({});
  ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
  // The start-up actions write the EEPROM's size after the flag, the touch height last.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (vemtic::test::ReadFile(Path("/etc/korvalde/touch_config.json")).find("\"height\": \"800\"") ==
             std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  const std::string before = vemtic::test::ReadFile(Path("/etc/korvalde/legacy_vemtic_app.json"));
  ASSERT_NE(before.find("\"width\": \"1280\""), std::string::npos) << before;
  ASSERT_NE(before.find("\"height\": \"800\""), std::string::npos) << before;
  EXPECT_EQ(Peer({"SetUserConfig:brightness=100,volume=50,width=99999,height=99999",
                  "SetUserConfig:brightness=100,volume=50,width=32768,height=32768",
                  "SetUserConfig:brightness=100,volume=50,width=0,height=0"}),
            "CANCELLED\nCANCELLED\nCANCELLED\n");
  EXPECT_EQ(vemtic::test::ReadFile(Path("/etc/korvalde/legacy_vemtic_app.json")), before);
  EXPECT_EQ(Peer({"SetUserConfig:brightness=100,volume=50,width=800,height=480", "RequestUserConfig:"}),
            "OK bytes=\nOK brightness=100 volume=50 width=800 height=480 bytes=0864103228a00630e003\n");
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait().status, 0);
  EXPECT_NE(Log().find("Screen size 99999x99999 is no panel's size (800x480, 1280x800, 1280x720 or this display's "
                       "1280x800)!"),
            std::string::npos);
}

// What a killed run left half written beside the files panelcfg writes is gone once it has
// started again; the real files, fresh leftovers (another program may be replacing the same
// document) and anything of another name or kind stay.
TEST_F(ProgramTest, StaleTemporaryFilesAreRemovedAtStart) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  const std::string interfaces =
      "auto eth0\niface eth0 inet static\n    address 192.168.2.130\n    netmask 255.255.255.0\n";
  vemtic::test::WriteFile(root_.Prepare("/etc/network/interfaces"), interfaces);
  const std::vector<std::string> stale = {
      "/etc/korvalde/legacy_vemtic_app.json.Ab12Cd", "/etc/korvalde/camera_config.json.000000",
      "/etc/korvalde/system_configuration.json.zzZZ99", "/etc/korvalde/touch_config.json.q1W2e3",
      "/etc/korvalde/user_data.json.XyZ123",         "/etc/network/interfaces.aB3dE5",
      "/etc/rotation.k9L8m7",
  };
  const std::vector<std::string> kept = {
      "/etc/korvalde/legacy_vemtic_app.json.Ab12C",  // five characters
      "/etc/korvalde/legacy_vemtic_app.json.Ab12Cde",
      "/etc/korvalde/legacy_vemtic_app.json.bak-01", "/etc/korvalde/legacy_vemtic_app.json_invalid",
      "/etc/korvalde/other.json.Ab12Cd",             "/etc/network/interfaces",
  };
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& file : stale) vemtic::test::WriteFile(root_.Prepare(file), "half");
  for (const auto& file : kept) {
    if (!Exists(file)) vemtic::test::WriteFile(root_.Prepare(file), "someone's");
  }
  const std::string fresh = "/etc/korvalde/camera_config.json.Fr35h1";  // just now: not stale
  vemtic::test::WriteFile(root_.Prepare(fresh), "being written");
  std::filesystem::create_directory(Path("/etc/korvalde/touch_config.json.D1rect"));
  ASSERT_EQ(::symlink("/etc/passwd", Path("/etc/korvalde/legacy_vemtic_app.json.L1nk00").c_str()), 0);
  ASSERT_EQ(::symlink("psplash-default", root_.Prepare("/usr/bin/psplash.new4711").c_str()), 0);
  ASSERT_EQ(::symlink("psplash-default", Path("/usr/bin/psplash.newer").c_str()), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path() + "/etc")) {
    if (entry.path() != Path(fresh) && !entry.is_symlink()) std::filesystem::last_write_time(entry.path(), old_time);
  }
  for (const char* link :
       {"/usr/bin/psplash.new4711", "/usr/bin/psplash.newer", "/etc/korvalde/legacy_vemtic_app.json.L1nk00"}) {
    const timespec times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(link).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  Start({});
  ASSERT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait().status, 0);
  for (const auto& file : stale) {
    EXPECT_FALSE(Exists(file)) << file;
    EXPECT_NE(Log().find("Removed the stale temporary file " + Path(file)), std::string::npos) << file;
  }
  EXPECT_FALSE(std::filesystem::is_symlink(Path("/usr/bin/psplash.new4711")));
  for (const auto& file : kept) EXPECT_TRUE(Exists(file)) << file;
  EXPECT_EQ(vemtic::test::ReadFile(Path("/etc/network/interfaces")), interfaces);
  EXPECT_EQ(vemtic::test::ReadFile(Path(fresh)), "being written");
  EXPECT_TRUE(std::filesystem::is_directory(Path("/etc/korvalde/touch_config.json.D1rect")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("/etc/korvalde/legacy_vemtic_app.json.L1nk00")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("/usr/bin/psplash.newer")));
}

TEST_F(ProgramTest, LogRollsAtTenMebibytesOverTenFiles) {
  const vemtic::log::Config plain = PanelcfgLogConfig(false);
  EXPECT_EQ(plain.level, vemtic::log::Severity::info);
  EXPECT_EQ(plain.file, Path("/var/log/panelcfg/panelcfg.log"));
  EXPECT_EQ(plain.max_file_size, 10485760u);
  EXPECT_EQ(plain.max_files + 1, 10u);  // the current file and nine rolled ones
  EXPECT_FALSE(plain.console);
  EXPECT_TRUE(PanelcfgLogConfig(true).console);
}

// In the program's own process on a test clock: the EEPROM wait and the main loop move the
// clock on instead of sleeping, so a minute of the program's time passes in a moment.
TEST_F(ProgramTest, LoopsWaitOnTheSettableClock) {
  vemtic::test::WriteFile(root_.Prepare("/sys/bus/i2c/devices/2-0050/eeprom"),
                          panelcfg::test::EepromImage(panelcfg::test::HorskDisplayText()));
  vemtic::settings::SetPort(62110, port_);
  vemtic::settings::SetPort(62100, monitor_port_);
  vemtic::ManualClock clock;
  vemtic::ScopedClock use(clock);
  std::atomic<int> stop{0};
  int status = -1;
  char name[] = "panelcfg";
  char* argv[] = {name, nullptr};
  const auto wall_start = std::chrono::steady_clock::now();
  std::thread program([&] { status = RunPanelcfg(1, argv, stop); });
  EXPECT_TRUE(WaitFor("/tmp/panelcfg_is_ready"));
  // 20 loop steps of 50 ms at least; a loaded machine may take a while for them.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (clock.MonotonicNs() < 1'000'000'000LL && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  stop = 1;
  program.join();
  EXPECT_EQ(status, 0);
  EXPECT_GE(clock.MonotonicNs(), 1'000'000'000LL);  // 20 loop steps of 50 ms at least
  EXPECT_LT(std::chrono::steady_clock::now() - wall_start, 20s);
}

}  // namespace
