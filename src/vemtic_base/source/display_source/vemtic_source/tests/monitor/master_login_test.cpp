// Login against a scripted master on loopback: a small host links the master's TCP connection
// to the engine interface as the application will (received blocks in, terminal replies out,
// a restart when the master closes).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <string>
#include <thread>

#include "display_std_lib/command_runner.h"
#include "monitor_fixture.h"
#include "release_fontconfig.h"

using monitor_test::Emulation;
using monitor_test::Environment;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

std::atomic<int> g_socket{-1};

void SendToMaster(char* data, uint32_t size) {
  const int fd = g_socket.load();
  if (fd >= 0) ::send(fd, data, size, MSG_NOSIGNAL);
}

// The host side of the link: one connection, a reader thread.
class MasterLink {
 public:
  MasterLink(MonitorEmulationHandle handle, uint16_t port) : handle_(handle) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    g_socket.store(fd_);
    SetMonitorEmulationDataReceiveCallback(handle_, &SendToMaster);
    reader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        SendDataToMonitorEmulation(handle_, reinterpret_cast<uint8_t*>(buffer), static_cast<uint32_t>(n));
      }
      // The master went away: the emulation starts over, as after every lost connection.
      closed_.store(true);
      RestartMonitorEmulation(handle_);
    });
  }
  ~MasterLink() {
    g_socket.store(-1);
    ::shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
  }
  bool connected() const { return connected_; }
  bool closed() const { return closed_.load(); }

 private:
  MonitorEmulationHandle handle_;
  int fd_ = -1;
  bool connected_ = false;
  std::atomic<bool> closed_{false};
  std::thread reader_;
};

struct Outcome {
  vemtic::CommandResult result;
  std::string received;
  bool closed = false;
};

// Runs a peer script of this folder against the display; `check` looks at the project
// directory before it goes.
Outcome RunScenario(const std::string& scenario, bool real_controller = false,
                    const std::string& script = "master_peer.py",
                    const std::function<void(const Environment&, const std::string& log)>& check = nullptr) {
  Environment env;
  if (real_controller) monitor_register_terminal_factory(MonitorTerminalFactory{});
  Emulation e(env);
  const std::string port_file = env.root.path() + "/port";
  const std::string log_file = env.root.path() + "/master.log";
  Outcome outcome;
  std::thread master([&] {
    outcome.result = vemtic::Commands().Run(
        {"/usr/bin/python3", std::string(MONITOR_TEST_DIR) + "/" + script, scenario, port_file, log_file},
        std::chrono::milliseconds(30000));
  });
  const bool listening = Emulation::WaitUntil([&] { return !vemtic::test::ReadFile(port_file).empty(); }, 15000);
  if (listening) {
    e.StartThread();
    MasterLink link(e.handle, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_file))));
    EXPECT_TRUE(link.connected());
    master.join();
    Emulation::WaitUntil([&] { return link.closed(); }, 2000);
    outcome.closed = link.closed();
    EXPECT_TRUE(e.Private().IsRunning());
    e.StopThread();
  } else {
    master.join();
  }
  outcome.received = vemtic::test::ReadFile(log_file);
  if (check) check(env, log_file);
  return outcome;
}

TEST(MasterLogin, ScriptedMasterSeesTheExpectedAnswers) {
  for (const char* scenario : {"prompt", "digits", "split", "extra", "silent", "late"}) {
    SCOPED_TRACE(scenario);
    const Outcome outcome = RunScenario(scenario);
    EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
    EXPECT_EQ(outcome.received.find("pfjgijrx") == std::string::npos,
              std::string(scenario) == "split" || std::string(scenario) == "extra")
        << outcome.received;
  }
}

TEST(MasterLogin, TheTerminalAnswersTheMastersQueries) {
  const Outcome outcome = RunScenario("answers", true);
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

TEST(MasterLogin, ClosedConnectionRestartsTheEmulation) {
  const Outcome outcome = RunScenario("close");
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
  EXPECT_TRUE(outcome.closed);
  EXPECT_EQ(outcome.received.substr(0, 12), std::string("sx\r") + "pfjgijrx\r");
}

// The master downloads files through the download mode over the real terminal thread: a binary
// file in DLE-escaped blocks with pauses inside commands, then a monitor image part that the
// re-initialised terminals report.
TEST(MasterDownload, FilesArriveAndTakeEffect) {
  const Outcome outcome =
      RunScenario("exchange", true, "download_peer.py", [](const Environment& env, const std::string& log) {
        const std::string sent = vemtic::test::ReadFile(log + ".data");
        ASSERT_GT(sent.size(), 5000u);
        EXPECT_EQ(vemtic::test::ReadFile(env.project() + "/blob.ps"), sent);
        const std::string info = vemtic::test::ReadFile(env.project() + "/file_info.ini");
        EXPECT_NE(info.find("ffs:BLOB_"), std::string::npos) << info;
        EXPECT_NE(vemtic::test::ReadFile(env.project() + "/mon3init.s").find(":1000000049"), std::string::npos);
      });
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

// Wrong counts, a trailing DLE, an over-long argument, D and F without B, long and unsafe
// names, a CRC that does not match: each answered as the master expects, nothing stored.
TEST(MasterDownload, FaultsAreAnsweredAndStoreNothing) {
  const Outcome outcome =
      RunScenario("faults", true, "download_peer.py", [](const Environment& env, const std::string&) {
        EXPECT_TRUE(vemtic::test::ReadFile(env.project() + "/small.ps").empty());
        EXPECT_TRUE(vemtic::test::ReadFile(env.root.path() + "/etc/passwd").empty());
      });
  EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
}

}  // namespace
