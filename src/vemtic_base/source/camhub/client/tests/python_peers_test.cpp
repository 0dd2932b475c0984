// The camera client against Python peers: a CamhubService that answers what camhub never
// answers on cue, and a ZeroMQ publisher of progress messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client_fixture.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"

namespace camclient::test {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

struct Hub {
  FILE* out = nullptr;
  int port = 0;
  std::string stop_file;
  // Tells the hub to end and waits for it.
  void Stop() {
    vemtic::test::WriteFile(stop_file, "");
    ::pclose(out);
  }
};

// Starts the hub; its port comes back through a file.
Hub StartHub(const std::string& mode, const std::string& ready_file) {
  Hub hub;
  hub.stop_file = ready_file + ".stop";
  const std::string command = "/usr/bin/python3 " CAMCLIENT_PEER_SCRIPT " " CAMCLIENT_PY_DIR " hub " + mode + " " +
                              hub.stop_file + " < /dev/null > " + ready_file;
  hub.out = ::popen(command.c_str(), "r");
  WaitUntil([&] {
    const std::string text = vemtic::test::ReadFile(ready_file);
    if (text.rfind("READY ", 0) != 0 || text.back() != '\n') return false;
    hub.port = std::stoi(text.substr(6));
    return true;
  });
  return hub;
}

class PythonPeers : public ::testing::Test {
 protected:
  vemtic::test::TempRoot root_;
};

TEST_F(PythonPeers, WrongEchoStallAndCancelled) {
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  const struct {
    const char* mode;
    bool result;
    const char* line;
  } cases[] = {
      {"wrong_echo", false, "[cam2] NumCommand echo is invalid (IType: image_quality/image_contrast, Value: 7/7)!"},
      {"stall", false, "[cam2] NumCommand (image_quality) Error - 4: Deadline Exceeded"},
      {"cancelled", true, "NumCommand not implemented on camera (IType: image_quality/Unknown num command Value will be stored local."},
  };
  for (const auto& c : cases) {
    Hub hub = StartHub(c.mode, root_.path() + "/ready_" + c.mode);
    ASSERT_GT(hub.port, 0) << c.mode;
    CamhubClient client(hub.port, FastTiming());
    int32_t out = 0;
    // The first call also connects the channel.
    WaitUntil([&] {
      Capture probe;
      client.NumCommand(IMAGE_QUALITY, out, false, true, 2, 7);
      return !probe.Contains(Severity::warning, "Error - 14");
    });
    Capture log;
    out = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.NumCommand(IMAGE_QUALITY, out, false, true, 2, 7), c.result) << c.mode;
    // A stalled call ends at the caller's deadline (250 ms), not when the hub lets it go (never):
    // the bound only tells the two apart, on however loaded a machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.mode;
    EXPECT_EQ(out, c.result ? 7 : 0) << c.mode;
    EXPECT_TRUE(log.Contains(c.result ? Severity::info : Severity::warning, c.line)) << c.mode;
    hub.Stop();
  }
}

TEST_F(PythonPeers, ProgressSequenceFromAPublisher) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  vemtic::settings::SetPort(53158, port);
  CamhubClient client(vemtic::test::FreeTcpPort(), FastTiming());
  Capture log;
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result =
      runner.Run({"/usr/bin/python3", CAMCLIENT_PEER_SCRIPT, CAMCLIENT_PY_DIR, "publish", std::to_string(port),
                  "3:1:2:0", "3:1:5:40", "junk", "empty", "3:1:7:41", "big"},
                 std::chrono::seconds(30));
  ASSERT_TRUE(result.ok()) << result.output;
  ASSERT_TRUE(WaitUntil([&] { return client.lastUpdate().update_progress() == 41; }));
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera3: FPGA: CONNECTED: 0"));
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera3: FPGA: RUNNING: 40"));
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera3: FPGA: Unknown control command: 41"));
  // The oversize message comes last: ZeroMQ cuts the publisher at its header, so it is never
  // taken in (and what would follow it in the stream is lost with the connection).
  EXPECT_EQ(log.Count(Severity::warning, "Dropped an update message"), 1u);
  // Level 7 is outside the update: the camera is no longer held back.
  EXPECT_EQ(client.updatingCamera(), CamhubClient::kNoUpdate);
}

}  // namespace
}  // namespace camclient::test
