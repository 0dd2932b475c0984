// TouchService over loopback: our route server and client against each other and against a
// Python gRPC peer built from either copy of the schema (reply TouchStatus or Status).
#include <gmock/gmock.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/touch_recorder.h"
#include "wayland_window/touch_route.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;
using vemtic::test::TouchEvent;
using vemtic::test::TouchRecorder;
using std::chrono::milliseconds;

// Upper bound for reaching the server, used both by WaitUntilConnected and as the deadline of the
// hand-made call in the unknown-type test.
constexpr milliseconds kConnect{10000};
constexpr uint32_t kSlack = 5000;  // deadline of sends whose time is not under test

class TouchRoute : public ::testing::Test {
 protected:
  // The recorder is reached through static functions, so events of an earlier test in the same
  // process would otherwise turn up in the exact comparisons.
  void SetUp() override { TouchRecorder::Clear(); }
};

// Fields that hold their default value take no bytes on the wire, so a press at 0,0 serializes to
// nothing. The server must still hand the empty message on as a touch of three zeros.
TEST_F(TouchRoute, PressAtTheOriginTravelsAsAnEmptyRequest) {
  single_touch_message origin;
  origin.set_x(0);
  origin.set_y(0);
  origin.set_type(PRESSED);
  EXPECT_EQ(origin.ByteSizeLong(), 0u);

  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  ASSERT_TRUE(server.Running());
  server.SetCallback(TouchRecorder::Callback);
  TouchRouteClient client(port);
  client.SetTimeoutMs(kSlack);
  ASSERT_TRUE(client.WaitUntilConnected(kConnect));
  EXPECT_TRUE(client.TouchSend(0, 0, WL_TOUCH_PRESSED));
  const std::vector<TouchEvent> expected = {{0, 0, WL_TOUCH_PRESSED, 0}};
  // Read without a wait: this relies on the server running the callback before it answers, so a
  // successful TouchSend means the event is already recorded.
  EXPECT_EQ(TouchRecorder::Events(), expected);
}

TEST_F(TouchRoute, UnknownTypeValueReachesTheCallbackUnchanged) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  server.SetCallback(TouchRecorder::Callback);
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  auto stub = TouchService::NewStub(channel);
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + kConnect);
  // Without this a call made while the channel cannot connect fails at once; with it the call
  // waits, and the deadline above is what ends the wait.
  context.set_wait_for_ready(true);
  single_touch_message request;
  request.set_x(3);
  request.set_y(4);
  // The cast makes a number outside the named types. The schema's enum is open, so 7 must arrive
  // as 7, neither rejected nor mapped to a known type.
  request.set_type(static_cast<touch_type>(7));
  TouchStatus reply;
  ASSERT_TRUE(stub->TouchMessage(&context, request, &reply).ok());
  EXPECT_TRUE(reply.success());
  const std::vector<TouchEvent> expected = {{3, 4, 7, 0}};
  EXPECT_EQ(TouchRecorder::Events(), expected);
}

TEST_F(TouchRoute, WithoutServerEverySendFailsWithinItsDeadlineAndWarnsOnce) {
  Capture log;
  TouchRouteClient client(vemtic::test::FreeTcpPort());
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.TouchSend(10, 20, WL_TOUCH_PRESSED));
    // It gives up at its 50 ms deadline; the bound tells that from a send that waits for the
    // server, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
  }
  // Once means once per send: three failed sends leave three warnings. The text stops before the
  // reason, which is not pinned here.
  EXPECT_EQ(log.Count(Severity::warning, "grpc send touch x=10 y=20 command=0 failed: "), 3u);
}

// By default gRPC on Linux can let several servers share a port through SO_REUSEPORT, and touches
// could then reach either one. The second server has to fail instead.
TEST_F(TouchRoute, SecondServerOnATakenPortDoesNotListen) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer first(port);
  ASSERT_TRUE(first.Running());
  Capture log;
  TouchRouteServer second(port);
  EXPECT_FALSE(second.Running());
  // Where and why, for the program that has to say it.
  const std::string fault = "127.0.0.1:" + std::to_string(port) + ": Address already in use";
  EXPECT_EQ(second.Fault(), fault);
  EXPECT_TRUE(first.Fault().empty());
  EXPECT_TRUE(log.Contains(Severity::error, "gRPC touch server cannot listen on " + fault));
  // The first one still gets every touch.
  first.SetCallback(TouchRecorder::Callback);
  // Setting a callback on the server that does not listen must leave the first server's callback
  // alone; the single event at the end shows it.
  second.SetCallback(nullptr);
  TouchRouteClient client(port);
  client.SetTimeoutMs(kSlack);
  ASSERT_TRUE(client.WaitUntilConnected(kConnect));
  EXPECT_TRUE(client.TouchSend(1, 2, WL_TOUCH_SLIDE));
  EXPECT_EQ(TouchRecorder::Events().size(), 1u);
}

TEST_F(TouchRoute, ServerListensOnLoopbackOnly) {
  EXPECT_EQ(touch_route_listen_host(), "127.0.0.1");
}

TEST_F(TouchRoute, TouchesResumeSoonAfterTheServerComesBack) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteClient client(port);
  EXPECT_FALSE(client.TouchSend(1, 1, WL_TOUCH_PRESSED));
  // The two failed sends around this pause put the channel into its reconnect back-off before a
  // server exists, so the loop below measures recovery and not a first connect.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(client.TouchSend(1, 1, WL_TOUCH_PRESSED));
  TouchRouteServer server(port);
  server.SetCallback(TouchRecorder::Callback);
  const auto back = std::chrono::steady_clock::now();
  bool sent = false;
  // The client reconnects once the server is back (within a short back-off; the bound leaves
  // room for a loaded machine).
  while (!sent && std::chrono::steady_clock::now() - back < milliseconds(10000)) {
    // A failed try takes about 50 ms of deadline at most plus the 20 ms pause, so the 10 s bound
    // leaves room for more than a hundred tries.
    sent = client.TouchSend(2, 2, WL_TOUCH_PRESSED);
    if (!sent) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(sent);
}

// --- the Python peer ---

std::string Peer(const std::string& module_dir) {
  return std::string("/usr/bin/python3 ") + TOUCH_PEER_SCRIPT + " " + module_dir;
}

// Owns the pipe to a child process. The destructor waits in pclose until the child exits, so the
// script has to end by itself. Do not copy the struct: both copies would close the same pipe.
struct PythonServer {
  FILE* out = nullptr;
  PythonServer(const std::string& module_dir, int count) {
    // popen runs a shell, so a missing interpreter still gives a valid pipe; it shows later as an
    // empty Line().
    out = ::popen((Peer(module_dir) + " server " + std::to_string(count)).c_str(), "r");
  }
  // Blocks until the child has written a line or closed its output. Returns an empty string at the
  // end of output or without a pipe, and cuts the line ending off: "5 6 1\n" becomes "5 6 1".
  std::string Line() {
    char buffer[256];
    if (!out || !std::fgets(buffer, sizeof(buffer), out)) return "";
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }
  ~PythonServer() {
    if (out) ::pclose(out);
  }
};

class PythonPeer : public TouchRoute, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string ModuleDir() const { return GetParam(); }
};

TEST_P(PythonPeer, OurClientReachesThePythonServer) {
  // The count matches the three sends below; change them together.
  PythonServer peer(ModuleDir(), 3);
  const std::string ready = peer.Line();
  // rfind from position 0 is a prefix test. It has to be an ASSERT: substr(6) and stoul below
  // throw on a short or empty line. "READY 40123" gives port 40123.
  ASSERT_EQ(ready.rfind("READY ", 0), 0u) << ready;
  TouchRouteClient client(static_cast<uint32_t>(std::stoul(ready.substr(6))));
  client.SetTimeoutMs(kSlack);
  ASSERT_TRUE(client.WaitUntilConnected(kConnect));
  EXPECT_TRUE(client.TouchSend(5, 6, WL_TOUCH_SLIDE));
  EXPECT_TRUE(client.TouchSend(0, 0, WL_TOUCH_PRESSED));
  EXPECT_TRUE(client.TouchSend(799, 479, WL_TOUCH_RELEASED));
  // These lines pin the numbers on the wire as another language sees them: pressed 0, slide 1,
  // released 2.
  EXPECT_EQ(peer.Line(), "5 6 1");
  EXPECT_EQ(peer.Line(), "0 0 0");
  EXPECT_EQ(peer.Line(), "799 479 2");
}

TEST_P(PythonPeer, ThePythonClientReachesOurServer) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  ASSERT_TRUE(server.Running());
  server.SetCallback(TouchRecorder::Callback);
  vemtic::ProcessCommandRunner runner;
  auto result = runner.Run({"/usr/bin/python3", TOUCH_PEER_SCRIPT, ModuleDir(), "client", std::to_string(port), "3",
                            "4", "7"},
                           milliseconds(20000));
  EXPECT_TRUE(result.ok()) << result.output;
  EXPECT_EQ(result.output, "success\n");
  const std::vector<TouchEvent> expected = {{3, 4, 7, 0}};
  EXPECT_EQ(TouchRecorder::Events(), expected);
}

INSTANTIATE_TEST_SUITE_P(SchemaCopies, PythonPeer, ::testing::Values(TOUCH_PY_DIR, TOUCH_PY_STATUS_DIR),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Depends on the order of Values above: index 0 is TOUCH_PY_DIR.
                           // Swapping the two would mislabel the runs without failing them.
                           return std::string(info.index == 0 ? "ReplyTouchStatus" : "ReplyStatus");
                         });

}  // namespace
