// camhub as a process in a temporary root: version, the prompt, and the service with fake
// viewers installed in the root, a ping stub first in PATH and the Python client playing the
// main program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camhub_process.h"
#include "camhub_server/cam_state_update.h"
#include "camhub_server/camhub_program.h"
#include "camhub_server/qtx_camera_client.h"
#include "display_std_lib/settings.h"
#include "fake_camera/fake_camera.h"
#include "message_component/msg_put.h"
#include "vemtic_test/ipc_namespace.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"

namespace {

using camhub::test::Exit;
using camhub::test::Process;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLabel = "Article code is..........";

class CamhubProcessTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return {"VEMTIC_ROOT=" + root_.path(), "VEMTIC_QUEUE_PREFIX=" + root_.queue_prefix(), PingStubPath()};
  }
  std::unique_ptr<Process> Start(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), CAMHUB_PROGRAM);
    args.insert(args.begin(), wrapper_.begin(), wrapper_.end());
    std::string in = "/dev/null";
    if (!input.empty()) {
      in = out_ / "stdin";
      vemtic::test::WriteFile(in, input);
    }
    return std::make_unique<Process>(args, Env(), out_ / "stdout", in, split_stderr_ ? out_ / "stderr" : "");
  }
  std::string Output() const { return vemtic::test::ReadFile(out_ / "stdout"); }
  // Standard error, when split_stderr_ keeps it apart from the output.
  std::string Errors() const { return vemtic::test::ReadFile(out_ / "stderr"); }
  // Runs camhub to its end.
  std::string RunToEnd(const std::vector<std::string>& args, const std::string& input, int expected_status) {
    auto process = Start(args, input);
    const Exit exit = process->Wait();
    EXPECT_TRUE(exit.ended);
    EXPECT_EQ(exit.status, expected_status);
    return Output();
  }
  bool WaitFor(const std::string& system_path, bool present = true, std::chrono::milliseconds limit = 30s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (fs::exists(vemtic::settings::SystemPath(system_path)) != present) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = 30s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  // The viewers of the root: the fake viewer under both names.
  void InstallViewers() const {
    for (const char* name : {"qtx_camera2", "qtx_camera3"}) {
      const std::string path = root_.Prepare(std::string("/opt/korvalde/camhub/") + name);
      fs::create_symlink(FAKE_VIEWER_PROGRAM, path);
    }
  }
  void Article(const std::string& ip, const std::string& output) const {
    vemtic::test::WriteFile(root_.Prepare("/opt/korvalde/camhub/article_" + ip), output);
  }
  // Cameras 0..3 on 127.0.0.70..73, their viewers on free ports.
  std::vector<uint16_t> ConfigureCameras() const {
    CameraConfiguration config;
    std::vector<uint16_t> ports;
    for (int n = 0; n < 4; ++n) {
      // The configuration takes keep-alive ports from the dynamic range only.
      uint16_t port = 0;
      while (port < 49152) port = vemtic::test::FreeTcpPort();
      ports.push_back(port);
      EXPECT_TRUE(config.setIP(n, "127.0.0.7" + std::to_string(n)));
      EXPECT_TRUE(config.setKeepAlivePort(n, port));
      EXPECT_TRUE(config.setCameraType(n, n == 0 ? "qtx_camera3" : "qtx_camera2"));
    }
    return ports;
  }
  std::string Peer(uint16_t port, const std::vector<std::string>& calls) const {
    std::string command = std::string("/usr/bin/python3 ") + CAMHUB_PEER_SCRIPT + " " + CAMHUB_PY_DIR + " " +
                          std::to_string(port);
    for (const auto& call : calls) command += " " + call;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    return output;
  }

  // PATH with a ping of the test's own first: every camera of the tests answers, and no ping is
  // sent for real.
  std::string PingStubPath() const {
    const std::string ping = out_ / "bin/ping";
    if (!fs::exists(ping)) {
      fs::create_directories(out_ / "bin");
      vemtic::test::WriteFile(ping, "#!/bin/sh\nexit 0\n");
      fs::permissions(ping, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    const char* path = std::getenv("PATH");
    return "PATH=" + (out_ / "bin") + ":" + (path ? path : "/usr/bin:/bin");
  }

  vemtic::test::TempRoot root_;
  vemtic::test::TempDir out_;
  std::vector<std::string> wrapper_;  // runs the program (the program's path and arguments come behind it)
  bool split_stderr_ = false;         // standard error into a file of its own
};

TEST_F(CamhubProcessTest, VersionIsPrintedAndEndsBeforeAnyServer) {
  const std::string all = RunToEnd({"-v", "all"}, "", 0);
  EXPECT_EQ(all.rfind("Version: 1.000\nRevision: ", 0), 0u) << all;
  EXPECT_NE(all.find("\nBuildTime: "), std::string::npos);
  EXPECT_NE(all.find("\nBuildDate: "), std::string::npos);
  EXPECT_EQ(all.find("Waiting for command"), std::string::npos);
  const uint16_t port = vemtic::test::FreeTcpPort();
  const std::string version = RunToEnd({"--keep-alive", std::to_string(port), "-v", "VERSION"}, "", 0);
  EXPECT_EQ(version, "1.000\n");
}

TEST_F(CamhubProcessTest, PromptExecutesEachLineAndEndsWithItsInput) {
  const std::string prompt =
      "\n\n###############################\n###   Waiting for command   ###\n###     (check 'help')      ###\n"
      "###############################\n\n> ";
  const std::string out = RunToEnd({}, "l\n\n-p 5 -l\n", 0);
  EXPECT_EQ(out.rfind("Description:\n", 0), 0u);
  size_t prompts = 0;
  for (size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1)) ++prompts;
  EXPECT_EQ(prompts, 4u) << out;
  EXPECT_NE(out.find(prompt + "\n--------------------------\n--  Saved gRPC cameras  --\n"), std::string::npos);
  EXPECT_NE(out.find(" 3) Port 53163\n"), std::string::npos);
  EXPECT_NE(out.find(" 0) Port 5\n"), std::string::npos);
}

TEST_F(CamhubProcessTest, ArgumentsAreExecutedOnceThenThePromptShows) {
  const std::string out = RunToEnd({"-p", "5", "-l"}, "", 0);
  EXPECT_EQ(out.rfind("--------------------------\n--  Saved gRPC cameras  --\n", 0), 0u) << out;
  EXPECT_NE(out.find(" 0) Port 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("###   Waiting for command   ###"), std::string::npos);
}

// On the command line, help and a usage error end camhub instead of leading to its prompt;
// the error goes to standard error, and neither help nor the version makes the log folder.
TEST_F(CamhubProcessTest, HelpAndUsageErrorsEndTheProgram) {
  split_stderr_ = true;
  const std::string log = root_.path() + "/var/log/fresh/camhub.log";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of the output
    const char* err;  // the start of standard error
  };
  const Case cases[] = {
      {{"--help", "--logfile", log}, 0, "Description:\n  This camhub provides", ""},
      {{"help", "--keep-alive", "5"}, 0, "Description:\n", ""},
      {{"-v", "all", "--logfile", log}, 0, "Version: 1.000\nRevision: ", ""},
      {{"--bogus"}, camhub::kUsageError, "", "\n** Error: unrecognised option '--bogus' **\n\nDescription:\n"},
      {{"-p", "1", "--keep-alive"}, camhub::kUsageError, "",
       "\n** Error: the required argument for option '--keep-alive' is missing **\n"},
      {{"--stream", "maybe", "--logfile", log}, camhub::kUsageError, "", "\n** Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const std::string out = RunToEnd(c.args, "", c.status);
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    EXPECT_EQ(Errors().rfind(c.err, 0), 0u) << Errors();
    if (*c.err == '\0') {
      EXPECT_EQ(Errors(), "");
    }
    if (*c.out == '\0') {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(out.find("Waiting for command"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root_.path() + "/var/log/fresh"));
    // No camera configuration was read or written on the way.
    EXPECT_FALSE(fs::exists(CameraConfiguration::defaultPath()));
  }
}

// A camera configuration that is there but cannot be read ends camhub with the path and the
// reason; the file stays as it is (no defaults written over it), and no viewer is started.
TEST_F(CamhubProcessTest, UnreadableCameraConfigurationEndsCamhubAndIsLeftAsItIs) {
  split_stderr_ = true;
  const std::string path = root_.Prepare("/etc/korvalde/camera_config.json");
  ASSERT_TRUE(fs::create_directory(path));
  const std::string service = std::to_string(vemtic::test::FreeTcpPort());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-l"}, {"--keep-alive", service, "--loglevel", "INFO"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.front());
    const std::string out = RunToEnd(args, "-l\n", camhub::kConfigurationUnreadable);
    EXPECT_NE(Errors().find("camhub: cannot read the camera configuration " + path +
                            ": a folder stands in its place; it is left as it is\n"),
              std::string::npos)
        << Errors();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(out.find("Waiting for command"), std::string::npos) << out;
    EXPECT_EQ(out.find("server is listening"), std::string::npos) << out;
    EXPECT_EQ(out.find("started qtx_camera"), std::string::npos) << out;
  }
  // What needs no configuration still answers.
  EXPECT_EQ(RunToEnd({"-v", "version"}, "", 0), "1.000\n");
}

TEST_F(CamhubProcessTest, CameraConfigurationWithoutTheRightToReadIt) {
  split_stderr_ = true;
  root_.Prepare("/etc/korvalde/x");
  { CameraConfiguration written; }
  const std::string path = CameraConfiguration::defaultPath();
  const std::string before = vemtic::test::ReadFile(path);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  if (::access(path.c_str(), R_OK) == 0) {
    GTEST_SKIP() << "machine limit: this process may read any file (root without a user id of its own)";
  }
  RunToEnd({"-l"}, "", camhub::kConfigurationUnreadable);
  EXPECT_NE(Errors().find("camhub: cannot read the camera configuration " + path +
                          ": Permission denied; it is left as it is\n"),
            std::string::npos)
      << Errors();
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(vemtic::test::ReadFile(path), before);
  EXPECT_FALSE(fs::exists(path + "_invalid"));
}

TEST_F(CamhubProcessTest, ServiceStartsTheViewersRelaysAndStopsOnlyItsOwnViewers) {
  ConfigureCameras();
  InstallViewers();
  Article("127.0.0.70", std::string(kLabel) + "90000011\n");
  Article("127.0.0.71", "[ERRO] cam1 slow connect\n" + std::string(kLabel) + "-NA-\n");
  Article("127.0.0.72", std::string(kLabel) + "not readable\n");
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/camera_info.json"),
                          R"({"version": "7", "cam_out": "2", "cam_fpga": "1", "load_to": "99999999"})");
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/cam_fpga.bin"), "F");
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/cam_out.bin"), "O");
  // Camera 3 has no camera: its article read says the connection is not working. A viewer of
  // camera 3 that camhub did not start (as a configuration dialog's one-shot would be) must
  // survive camhub's end.
  Process foreign({vemtic::settings::SystemPath("/opt/korvalde/camhub/qtx_camera2"), "-c", "-n3"}, Env(),
                  out_ / "foreign");
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_3_is_ready"));

  const uint16_t service = vemtic::test::FreeTcpPort();
  auto camhub = Start({"--keep-alive", std::to_string(service), "--loglevel", "INFO"});
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready"));
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_1_is_ready"));
  ASSERT_TRUE(WaitForOutput("server is listening on 127.0.0.1:" + std::to_string(service)));
  ASSERT_TRUE(WaitForOutput("no matching camera article code found: not readable"));
  const std::string replies = Peer(service, {"BoolCommand:instr_type=1,set=true,value=true,camera_index=0,magic=5",
                                             "FlagCommand:instr_type=" + std::to_string(IS_ONLINE) +
                                                 ",camera_index=1,magic=6"});
  EXPECT_NE(replies.find("OK instr_type=1 value=True"), std::string::npos) << replies;
  EXPECT_NE(replies.find("value=yes"), std::string::npos) << replies;
  // Update-all from the main program reaches every monitor within the one-second relay: each
  // online camera runs the firmware check again (the bundle is for another article, so each
  // check ends online).
  ASSERT_TRUE(WaitForOutput("Camera 0: No matching camera connected")) << Output();
  ASSERT_TRUE(WaitForOutput("Camera 1: No matching camera connected")) << Output();
  const auto checks = [this](int camera) {
    const std::string out = Output();
    const std::string line = "Camera " + std::to_string(camera) + ": No matching camera connected";
    size_t count = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++count;
    return count;
  };
  const size_t before0 = checks(0);
  const size_t before1 = checks(1);
  EXPECT_EQ(Peer(service, {"ControlCommand:instr_type=" + std::to_string(UPDATE_ALL) + ",value=1,magic=7"})
                .rfind("OK instr_type=" + std::to_string(UPDATE_ALL), 0),
            0u);
  for (int i = 0; i < 250 && (checks(0) == before0 || checks(1) == before1); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GT(checks(0), before0);
  EXPECT_GT(checks(1), before1);
  {
    CameraConfiguration reread;
    EXPECT_EQ(reread.getCameraType(0), "qtx_camera2");
    EXPECT_EQ(reread.getCameraType(1), "qtx_camera3");
    EXPECT_EQ(reread.getCameraType(2), "qtx_camera2");
  }
  // The message queue was opened under the root's prefix, or camhub said why not (the
  // per-user queue memory is shared with everything else this user runs).
  const std::string queue = vemtic::settings::QueueName("/msg_put_queue");
  const mqd_t mq = mq_open(queue.c_str(), O_RDONLY);
  EXPECT_TRUE(mq != static_cast<mqd_t>(-1) || Output().find("cannot make the POSIX queue") != std::string::npos) << Output();
  if (mq != static_cast<mqd_t>(-1)) mq_close(mq);

  camhub->Signal(SIGTERM);
  const Exit exit = camhub->Wait(15s);
  ASSERT_TRUE(exit.ended);
  EXPECT_EQ(exit.status, 0);
  EXPECT_NE(Output().find("** Interrupt received! Exiting... **"), std::string::npos);
  EXPECT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready", false, 10s));
  EXPECT_TRUE(WaitFor("/tmp/qtx_camera_1_is_ready", false, 10s));
  EXPECT_TRUE(fs::exists(vemtic::settings::SystemPath("/tmp/qtx_camera_3_is_ready")));
  EXPECT_FALSE(foreign.Wait(0ms).ended);
  foreign.Signal(SIGTERM);
  EXPECT_EQ(foreign.Wait().status, 0);
}

// The process id that camhub's log names for the latest start of camera n's viewer (0: none).
int ViewerProcess(const std::string& output, int camera) {
  const std::regex started("Camera " + std::to_string(camera) + ": started qtx_camera[23] \\(process ([0-9]+)\\)");
  int pid = 0;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), started); it != std::sregex_iterator(); ++it) {
    pid = std::stoi((*it)[1]);
  }
  return pid;
}

// A viewer that dies (here by SIGKILL: no handler runs, its ready flag stays) is noticed,
// reported, and started again as camhub starts viewers; the new one answers through camhub.
TEST_F(CamhubProcessTest, ADeadViewerIsReportedAndStartedAgain) {
  ConfigureCameras();
  InstallViewers();
  Article("127.0.0.70", std::string(kLabel) + "90000011\n");
  const uint16_t service = vemtic::test::FreeTcpPort();
  auto camhub = Start({"--keep-alive", std::to_string(service), "--loglevel", "INFO"});
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready")) << Output();
  // The viewer may set its flag before camhub has logged its start.
  ASSERT_TRUE(WaitForOutput("Camera 0: started qtx_camera")) << Output();
  const int first = ViewerProcess(Output(), 0);
  ASSERT_GT(first, 1) << Output();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  const std::string report = "Camera 0: its viewer (process " + std::to_string(first) + ") has died";
  ASSERT_TRUE(WaitForOutput(report, 20s)) << Output();
  int second = 0;
  for (int i = 0; i < 1000 && (second = ViewerProcess(Output(), 0)) == first; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_GT(second, 1) << Output();
  EXPECT_NE(second, first);
  EXPECT_LT(Output().find(report), Output().rfind("Camera 0: started qtx_camera2"));
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready")) << Output();
  std::string replies;
  for (int i = 0; i < 50 && replies.find("value=yes") == std::string::npos; ++i) {
    replies = Peer(service, {"FlagCommand:instr_type=" + std::to_string(IS_ONLINE) + ",camera_index=0,magic=9"});
  }
  EXPECT_NE(replies.find("value=yes"), std::string::npos) << replies;

  camhub->Signal(SIGTERM);
  const Exit exit = camhub->Wait(15s);
  ASSERT_TRUE(exit.ended);
  EXPECT_EQ(exit.status, 0);
  // The viewer started again is camhub's too: it ends with camhub.
  EXPECT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready", false, 10s));
}

TEST_F(CamhubProcessTest, KeepAliveAtThePromptStartsTheServiceWithThatList) {
  const uint16_t service = vemtic::test::FreeTcpPort();
  auto camhub = Start({"-l", "--loglevel", "INFO"}, "--keep-alive " + std::to_string(service) + " -p\n");
  ASSERT_TRUE(WaitForOutput("server is listening on 127.0.0.1:" + std::to_string(service)));
  // The service runs: the Python client is answered (no camera behind index 0).
  const std::string replies = Peer(service, {"FlagCommand:instr_type=1,camera_index=0,magic=1"});
  EXPECT_EQ(replies.rfind("OK", 0), 0u) << replies;
  // SIGINT ends the service as SIGTERM does (the other service tests send SIGTERM).
  camhub->Signal(SIGINT);
  const Exit exit = camhub->Wait(15s);
  ASSERT_TRUE(exit.ended);
  EXPECT_EQ(exit.status, 0);
  EXPECT_NE(Output().find("** Interrupt received! Exiting... **"), std::string::npos) << Output();
}

TEST_F(CamhubProcessTest, ServiceThatCannotListenEndsWithStatusOne) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // The reason stands on standard error as well as in the log, whatever the log level.
  split_stderr_ = true;
  const std::string log = root_.path() + "/var/log/camhub/camhub.log";
  for (const char* level : {"INFO", "NONE"}) {
    RunToEnd({"-p", "--keep-alive", port, "--loglevel", level, "--logfile", log}, "", 1);
    EXPECT_NE(Errors().find("camhub: CamhubService cannot listen on 127.0.0.1:" + port + ": Address already in use\n"),
              std::string::npos)
        << level << ": " << Errors();
  }
  EXPECT_NE(vemtic::test::ReadFile(log).find("CamhubService cannot listen on 127.0.0.1:" + port), std::string::npos);
  RunToEnd({"-p", "--keep-alive", "70000"}, "", 1);
  EXPECT_NE(Errors().find("camhub: CamhubService cannot listen on port 70000: no port number\n"), std::string::npos)
      << Errors();
  close(holder);
}

}  // namespace

namespace {

// One byte pattern as a firmware image, long enough for a few blocks.
std::string Image(char seed) {
  std::string image(20000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(seed + i * 7);
  return image;
}

// A process that is not our child: gone, or a zombie no one has reaped yet.
bool ProcessEnds(int pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    const std::string stat = vemtic::test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0)) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

uint16_t DynamicPort() {
  uint16_t port = 0;
  while (port < 49152) port = vemtic::test::FreeTcpPort();
  return port;
}

TEST_F(CamhubProcessTest, RealViewersAndUpdaterBehindCamhub) {
  vemtic::test::TestCompositor compositor;
  vemtic::test::WriteFile(root_.Prepare("/tmp/wayland_is_ready"), "\n");
  const uint16_t callback = DynamicPort();
  fakecam::FakeCamera gen3("127.0.0.70", DynamicPort());
  gen3.SetValue("ARTICLE_CODE", "90000021");
  gen3.SetCallbackPort(callback);
  fakecam::FakeCamera gen2("127.0.0.71", DynamicPort());
  gen2.UseGeneration2("V2.3");
  gen2.SetValue("ARTICLE_CODE", "90000011");
  gen2.SetCallbackPort(callback);
  {
    CameraConfiguration config;
    const uint16_t closed = DynamicPort();  // nobody answers cameras 2 and 3
    const uint16_t tcp[] = {gen3.port(), gen2.port(), closed, closed};
    for (int n = 0; n < 4; ++n) {
      EXPECT_TRUE(config.setIP(n, "127.0.0.7" + std::to_string(n)));
      EXPECT_TRUE(config.setTCPPort(n, tcp[n]));
      EXPECT_TRUE(config.setKeepAlivePort(n, DynamicPort()));
      EXPECT_TRUE(config.setUDPPort(n, DynamicPort()));
    }
  }
  for (const char* name : {"qtx_camera2", "qtx_camera3", "qtx_camera_update"}) {
    const std::string target = std::string(VIEWERS_DIR) + "/" + name;
    fs::create_symlink(name == std::string("qtx_camera_update") ? UPDATER_PROGRAM : target,
                       root_.Prepare(std::string("/opt/korvalde/camhub/") + name));
  }
  // A bundle with a newer FPGA image for both article codes; the outer core is current.
  const std::string fpga = Image('F');
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/camera_info.json"),
                          R"({"version": "7", "cam_out": "V2.3", "cam_fpga": "V1.2", "load_to": "90000021 90000011"})");
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/cam_fpga.bin"), fpga);
  vemtic::test::WriteFile(root_.Prepare("/opt/postscript/cam/cam_out.bin"), Image('O'));

  const uint16_t service = DynamicPort();
  auto camhub = std::make_unique<Process>(
      std::vector<std::string>{CAMHUB_PROGRAM, "--keep-alive", std::to_string(service), "--loglevel", "INFO"},
      std::vector<std::string>{"VEMTIC_ROOT=" + root_.path(), "VEMTIC_QUEUE_PREFIX=" + root_.queue_prefix(), PingStubPath(),
                               "VEMTIC_PORT_62100=" + std::to_string(vemtic::test::FreeTcpPort()),
                               "VEMTIC_PORT_53252=" + std::to_string(callback)},
      out_ / "stdout");
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_0_is_ready", true, 60s)) << Output();
  ASSERT_TRUE(WaitFor("/tmp/qtx_camera_1_is_ready", true, 60s)) << Output();
  {
    CameraConfiguration reread;
    EXPECT_EQ(reread.getCameraType(0), "qtx_camera3");
    EXPECT_EQ(reread.getCameraType(1), "qtx_camera2");
  }
  // Both cameras get the FPGA image through the real updater, one after the other.
  const auto end = std::chrono::steady_clock::now() + 60s;
  while ((gen3.InstalledImage("CAM_FPGA") != fpga || gen2.InstalledImage("CAM_FPGA") != fpga) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(gen3.InstalledImage("CAM_FPGA"), fpga) << Output();
  EXPECT_EQ(gen2.InstalledImage("CAM_FPGA"), fpga) << Output();
  ASSERT_TRUE(WaitForOutput("Camera 1: Updated Camera FPGA Software successful to: V1.2", 30s));
  ASSERT_TRUE(WaitForOutput("Camera 0: Updated Camera FPGA Software successful to: V1.2", 30s));
  // The update messages went out under camhub's own sender address (display, 19), a started
  // and an updated message for each camera; or camhub said why its queue could not be opened
  // (the per-user queue memory is shared with everything else this user runs).
  const mqd_t queue = mq_open(vemtic::settings::QueueName("/msg_put_queue").c_str(), O_RDONLY | O_NONBLOCK);
  if (queue != static_cast<mqd_t>(-1)) {
    std::vector<std::pair<uint32_t, uint32_t>> updates;  // code, camera index
    std::vector<char> bytes(MSG_RECORD_SIZE);
    for (ssize_t n; (n = mq_receive(queue, bytes.data(), bytes.size(), nullptr)) > 0;) {
      msg_record_t record{};
      ASSERT_TRUE(msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &record));
      EXPECT_EQ(record.sender, (3u << 28) | 19u) << std::hex << record.code;
      uint16_t position = 0;
      uint32_t index = 0;
      EXPECT_TRUE(msg_data_get_u32(record.data, &position, &index));
      updates.emplace_back(record.code, index);
    }
    mq_close(queue);
    for (uint32_t camera : {0u, 1u}) {
      for (uint32_t code : {kMsgFpgaUpdateStarted, kMsgFpgaUpdated}) {
        EXPECT_EQ(std::count(updates.begin(), updates.end(), std::make_pair(code, camera)), 1)
            << std::hex << code << " camera " << camera;
      }
    }
  } else {
    EXPECT_NE(Output().find("cannot make the POSIX queue"), std::string::npos) << Output();
  }

  // The main program's commands reach the cameras through camhub and the real viewers.
  std::string replies;
  for (int attempt = 0; attempt < 50; ++attempt) {
    replies = Peer(service, {"NumCommand:instr_type=" + std::to_string(IMAGE_QUALITY) +
                                 ",set=true,value=77,camera_index=0,magic=11",
                             "FlagCommand:instr_type=" + std::to_string(SERIALNUMBER) + ",camera_index=1,magic=12"});
    if (replies.find("OK instr_type=" + std::to_string(IMAGE_QUALITY) + " value=77") != std::string::npos &&
        replies.find("value=30471108") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_NE(replies.find("OK instr_type=" + std::to_string(IMAGE_QUALITY) + " value=77"), std::string::npos)
      << replies;
  EXPECT_NE(replies.find("value=30471108"), std::string::npos) << replies;

  camhub->Signal(SIGTERM);
  const Exit exit = camhub->Wait(20s);
  ASSERT_TRUE(exit.ended);
  EXPECT_EQ(exit.status, 0);
  // The viewers keep their ready flags after SIGTERM; their processes end.
  const std::regex stopped("stopping its viewer \\(process ([0-9]+)\\)");
  const std::string out = Output();
  std::vector<int> viewers;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), stopped); it != std::sregex_iterator(); ++it) {
    viewers.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(viewers.size(), 2u) << out;
  for (int pid : viewers) EXPECT_TRUE(ProcessEnds(pid, 15s)) << pid;
}

// On a fresh machine (fs.mqueue.msg_max at the kernel's 10, in an IPC namespace of its own) the
// message queue cannot be made: the service names it, the limit and how to raise it, and ends
// with 1 before it listens or starts a viewer.
TEST_F(CamhubProcessTest, AQueueThatCannotBeMadeEndsTheServiceWithTheReason) {
  if (!vemtic::test::CanRunWithTheDefaultQueueLimit()) {
    GTEST_SKIP() << "machine limit: no IPC namespace with its own queue limit for this process (needs root)";
  }
  ConfigureCameras();
  InstallViewers();
  uint16_t service = 0;
  while (service < 49152) service = vemtic::test::FreeTcpPort();
  wrapper_ = {"/usr/bin/unshare", "--ipc", "sh", "-c", "{ echo 10 > /proc/sys/fs/mqueue/msg_max; } 2>/dev/null; exec \"$0\" \"$@\""};
  const std::string out = RunToEnd({"-p", "--keep-alive", std::to_string(service)}, "", 1);
  EXPECT_NE(out.find("camhub: cannot make the POSIX queue \"/" + root_.queue_prefix() +
                     "msg_put_queue\" (100 messages of 1032 bytes): Invalid argument: 100 messages exceed the limit "
                     "fs.mqueue.msg_max (/proc/sys/fs/mqueue/msg_max, now 10)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("raise it as root with 'sysctl -w fs.mqueue.msg_max=10000'"), std::string::npos) << out;
  EXPECT_EQ(out.find("server is listening"), std::string::npos) << out;
  EXPECT_EQ(out.find("started qtx_camera"), std::string::npos) << out;
}

}  // namespace
