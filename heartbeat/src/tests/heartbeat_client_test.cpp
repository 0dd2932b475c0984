// Heartbeat client against a real ZeroMQ PULL socket on loopback, under a test clock.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "heartbeat/heartbeat_client.h"
#include "zmtp_test/zmtp_raw_peer.h"

namespace {

using std::chrono::milliseconds;

// The system monitor's side: a PULL socket bound to a free loopback port, which the
// client's port 62100 is pointed at while the monitor lives.
class Monitor {
 public:
  // Binding comes before the redirect of port 62100, so a client built after this constructor
  // already finds a listening port behind it. Tests therefore create the Monitor first.
  Monitor() : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_PULL)) {
    int timeout_ms = 5000;
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    EXPECT_EQ(zmq_bind(socket_, "tcp://127.0.0.1:*"), 0);
    char endpoint[64];
    size_t len = sizeof endpoint;
    zmq_getsockopt(socket_, ZMQ_LAST_ENDPOINT, endpoint, &len);
    port_ = static_cast<uint16_t>(std::stoi(std::string(endpoint).substr(std::string(endpoint).rfind(':') + 1)));
    vemtic::settings::SetPort(62100, port_);
  }
  ~Monitor() {
    vemtic::settings::SetPort(62100, 0);
    // The socket has to be closed first, since zmq_ctx_term blocks until every socket of its
    // context is closed.
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  // The next message, decoded; nothing when none arrives within the time-out.
  std::optional<SystemMonitor::Task> Receive(int timeout_ms = 5000) {
    // Set on every call, so a short wait such as Receive(50) does not carry over to the next call.
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    if (zmq_msg_recv(&msg, socket_, 0) < 0) {
      zmq_msg_close(&msg);
      return std::nullopt;
    }
    SystemMonitor::Task task;
    // The bytes belong to msg, so they are parsed before it is closed. A message that does not
    // parse fails the test but still returns a task, so an empty result only ever means that
    // nothing was received.
    bool ok = task.ParseFromArray(zmq_msg_data(&msg), static_cast<int>(zmq_msg_size(&msg)));
    zmq_msg_close(&msg);
    EXPECT_TRUE(ok) << "not a SystemMonitor.Task";
    return task;
  }
  uint16_t port() const { return port_; }

 private:
  // Declared before socket_, because members are initialised in this order and the socket is made
  // from the context.
  void* context_;
  void* socket_;
  uint16_t port_ = 0;
};

// Time stands at 5 s, in nanoseconds, until a test moves it, so whether a heartbeat is due does
// not depend on the machine's speed. clock_ is declared first and so outlives scoped_, which is
// built on it.
class HeartbeatTest : public ::testing::Test {
 protected:
  vemtic::ManualClock clock_{5'000'000'000};
  vemtic::ScopedClock scoped_{clock_};
};

void ExpectTaskInfo(const SystemMonitor::TaskInfo& info, const std::string& name, SystemMonitor::Application app) {
  EXPECT_EQ(info.task_name(), name);
  // Client and test run in one process, so the test's own process id is the expected task id.
  EXPECT_EQ(info.task_id(), static_cast<uint64_t>(getpid()));
  EXPECT_EQ(info.application(), app);
}

// Each step checks the result, receives the message and asserts its kind before reading it:
// protobuf returns default values for a kind that is not set, which would hide a wrong message
// behind plain mismatches.
TEST_F(HeartbeatTest, RegisterUpdateSuspendUnregisterReachTheMonitor) {
  Monitor monitor;
  HeartbeatClient client("Mainloop", SystemMonitor::LegacyVemticApp, milliseconds(200), 62100);

  EXPECT_GT(client.RegisterTask(), 0);
  auto task = monitor.Receive();
  ASSERT_TRUE(task);
  ASSERT_EQ(task->msg_case(), SystemMonitor::Task::kRegistration);
  ExpectTaskInfo(task->registration().task_info(), "Mainloop", SystemMonitor::LegacyVemticApp);

  EXPECT_GT(client.Update(), 0);
  task = monitor.Receive();
  ASSERT_TRUE(task);
  ASSERT_EQ(task->msg_case(), SystemMonitor::Task::kHeartbeat);
  ExpectTaskInfo(task->heartbeat().task_info(), "Mainloop", SystemMonitor::LegacyVemticApp);
  // The stamp is the test clock's reading in nanoseconds, still at its start because nothing has
  // advanced it.
  EXPECT_EQ(task->heartbeat().time_stamp(), 5'000'000'000);
  EXPECT_EQ(task->heartbeat().error_code(), 0u);
  EXPECT_EQ(task->heartbeat().error_message(), "");

  EXPECT_GT(client.SuspendHeartbeat(0, "suspended by taskinfo_reset_last_run"), 0);
  task = monitor.Receive();
  ASSERT_TRUE(task);
  ASSERT_EQ(task->msg_case(), SystemMonitor::Task::kSuspendRequest);
  EXPECT_EQ(task->suspend_request().code(), 0u);
  EXPECT_EQ(task->suspend_request().reason(), "suspended by taskinfo_reset_last_run");
  ExpectTaskInfo(task->suspend_request().task_info(), "Mainloop", SystemMonitor::LegacyVemticApp);

  EXPECT_GT(client.UnregisterTask(), 0);
  task = monitor.Receive();
  ASSERT_TRUE(task);
  ASSERT_EQ(task->msg_case(), SystemMonitor::Task::kDeregistration);
  ExpectTaskInfo(task->deregistration().task_info(), "Mainloop", SystemMonitor::LegacyVemticApp);
}

// The period must be exceeded, not just reached. After the send at 0, 200 is not yet due but 201
// is; counting restarts there, so 401 (exactly 200 later) sends nothing and 402 does.
TEST_F(HeartbeatTest, UpdateSendsOnlyWhenThePeriodHasPassed) {
  Monitor monitor;
  HeartbeatClient client("PostScript CopyPage", SystemMonitor::LegacyVemticApp, milliseconds(200), 62100);
  // (ms after the first update, sent?)
  const struct {
    int64_t at_ms;
    bool sent;
  } steps[] = {{0, true}, {10, false}, {200, false}, {201, true}, {300, false}, {401, false}, {402, true}};
  int64_t start = clock_.MonotonicNs();
  for (const auto& step : steps) {
    clock_.SetMonotonicNs(start + step.at_ms * 1'000'000);
    int rc = client.Update();
    if (step.sent) {
      EXPECT_GT(rc, 0) << step.at_ms;
      auto task = monitor.Receive();
      ASSERT_TRUE(task) << step.at_ms;
      EXPECT_EQ(task->heartbeat().time_stamp(), clock_.MonotonicNs());
    } else {
      EXPECT_EQ(rc, 0) << step.at_ms;
    }
  }
  // Nothing else arrived.
  EXPECT_FALSE(monitor.Receive(50));
}

// With a period of 300 ms, the step of 301 makes the second heartbeat due. If registering or
// suspending reset the time of the last one, the final Update would return 0.
TEST_F(HeartbeatTest, RegistrationDoesNotMoveTheHeartbeatTime) {
  Monitor monitor;
  HeartbeatClient client("PSOnline", SystemMonitor::LegacyVemticApp, milliseconds(300), 62100);
  EXPECT_GT(client.Update(), 0);
  clock_.AdvanceMs(301);
  EXPECT_GT(client.RegisterTask(), 0);
  EXPECT_GT(client.SuspendHeartbeat(1, "idle"), 0);
  EXPECT_GT(client.Update(), 0);
  // One message per call above: heartbeat, registration, suspend request, heartbeat.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(monitor.Receive());
}

TEST_F(HeartbeatTest, NullContextMakesEveryCallFail) {
  // Capturing starts before the client exists, because the error is logged during its
  // construction.
  vemtic::log::Capture capture;
  HeartbeatClient client("Panelcfg", SystemMonitor::Panelcfg, milliseconds(100), 62100, nullptr);
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::error, "No ZMQ context has been created!"));
  EXPECT_EQ(client.RegisterTask(), -1);
  EXPECT_EQ(client.Update(), -1);
  EXPECT_EQ(client.SuspendHeartbeat(0, "x"), -1);
  EXPECT_EQ(client.UnregisterTask(), -1);
}

TEST_F(HeartbeatTest, SettingUpAgainMovesTheClientToTheNewSettings) {
  Monitor monitor;
  HeartbeatClient client("Old", SystemMonitor::Unknown, milliseconds(200), 62100, nullptr);
  EXPECT_EQ(client.RegisterTask(), -1);
  void* context = zmq_ctx_new();
  client.init_heartbeat("QtxCamera", SystemMonitor::QtxCamera, milliseconds(200), 62100, context);
  EXPECT_GT(client.RegisterTask(), 0);
  auto task = monitor.Receive();
  ASSERT_TRUE(task);
  ExpectTaskInfo(task->registration().task_info(), "QtxCamera", SystemMonitor::QtxCamera);
  // Same context, new name: the next message must carry "Again", which shows that the task info is
  // replaced along with the connection.
  client.init_heartbeat("Again", SystemMonitor::QtxCamera, milliseconds(200), 62100, context);
  EXPECT_GT(client.UnregisterTask(), 0);
  task = monitor.Receive();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->deregistration().task_info().task_name(), "Again");
  // The client outlives the context here, so it has to give up its socket first; otherwise
  // zmq_ctx_term would wait for it forever.
  client.init_heartbeat("Gone", SystemMonitor::QtxCamera, milliseconds(200), 62100, nullptr);
  zmq_ctx_term(context);
}

TEST_F(HeartbeatTest, SharedContextClientsHaveTheirOwnSockets) {
  Monitor monitor;
  void* context = zmq_ctx_new();
  {
    HeartbeatClient a("Mainloop", SystemMonitor::LegacyVemticApp, milliseconds(200), 62100, context);
    HeartbeatClient b("QtxCamera", SystemMonitor::QtxCamera, milliseconds(200), 62100, context);
    EXPECT_GT(a.RegisterTask(), 0);
    EXPECT_GT(b.RegisterTask(), 0);
    // The two clients have separate connections and ZeroMQ promises no order between them, so the
    // names are compared as a set.
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
      auto task = monitor.Receive();
      ASSERT_TRUE(task);
      names.insert(task->registration().task_info().task_name());
    }
    // The block ends both clients, and with them their sockets, before the shared context is
    // terminated.
    EXPECT_EQ(names, (std::set<std::string>{"Mainloop", "QtxCamera"}));
  }
  zmq_ctx_term(context);
}

TEST_F(HeartbeatTest, AbsentMonitorNeverStallsTheTask) {
  // Nobody listens: the first messages wait in ZeroMQ's queue, then sends are refused at
  // once instead of blocking the task's loop.
  uint16_t unused_port;
  {
    // Borrowed only to learn a port that was free a moment ago. Its destructor resets the
    // redirect, so SetPort has to follow this block.
    Monitor gone;
    unused_port = gone.port();
  }
  vemtic::settings::SetPort(62100, unused_port);
  HeartbeatClient client("Mainloop", SystemMonitor::LegacyVemticApp, milliseconds(200), 62100);
  int refused = 0;
  // Real time, since the fixture's clock moves only when told and could not show a stall.
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3000; ++i) {
    // 201 ms exceeds the 200 ms period, so every pass attempts a send. The 3000 passes are well
    // above ZeroMQ's default limit of 1000 queued messages.
    clock_.AdvanceMs(201);
    if (client.Update() == -1) ++refused;
  }
  auto elapsed = std::chrono::steady_clock::now() - started;
  vemtic::settings::SetPort(62100, 0);
  EXPECT_GT(refused, 0);
  // 3000 refused attempts that do not wait (a waiting one would take at least its time-out
  // each); the bound leaves room for a loaded machine with the sanitizers.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

// Whatever listens on the monitor's port may send: a frame announced beyond the handshake's
// size cuts the connection at its header, before its bytes fill the task's process; the
// client connects anew and its next registration reaches a monitor that behaves.
TEST_F(HeartbeatTest, AnOversizeFrameFromTheMonitorsPortCutsTheConnection) {
  zmtp_test::RawPeer peer;
  ASSERT_TRUE(peer.listening());
  vemtic::settings::SetPort(62100, peer.port());
  HeartbeatClient client("Mainloop", SystemMonitor::LegacyVemticApp, milliseconds(200), 62100);
  // The handshake has to finish before any frame is sent, and the peer poses as PULL because a
  // PUSH socket accepts no other kind.
  ASSERT_TRUE(peer.Accept("PULL", 10000));
  // The announced 200000001 bytes are far above kMaxInboundFrame (1024), and the frame is never
  // completed. A client that waited for the rest would keep the connection open and WaitClosed
  // would time out.
  ASSERT_TRUE(peer.SendFrameStart(200000001, 65536));
  EXPECT_TRUE(peer.WaitClosed(10000));

  // The client starts its connection anew once a send finds nothing to take it.
  bool reconnected = false;
  // Up to 200 rounds of 50 ms give the client about 10 s to return. The results of these
  // registrations are ignored, as some may be refused meanwhile.
  for (int i = 0; i < 200 && !reconnected; ++i) {
    client.RegisterTask();
    reconnected = peer.Accept("PULL", 50);
  }
  ASSERT_TRUE(reconnected);
  EXPECT_GT(client.RegisterTask(), 0);
  // This may be a registration queued in the loop or the one just sent; both carry the same task
  // info, so the checks below hold for either.
  const auto bytes = peer.ReadMessage(10000);
  vemtic::settings::SetPort(62100, 0);
  ASSERT_TRUE(bytes);
  SystemMonitor::Task task;
  ASSERT_TRUE(task.ParseFromString(*bytes));
  ASSERT_EQ(task.msg_case(), SystemMonitor::Task::kRegistration);
  ExpectTaskInfo(task.registration().task_info(), "Mainloop", SystemMonitor::LegacyVemticApp);
}

}  // namespace
