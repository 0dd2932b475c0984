// The GUI's PanelcfgClient against panelcfg's own service, and against a scripted service that
// counts the calls and refuses on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "display_std_lib/logging.h"
#include "panelcfg_gui/gui_client.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace panelcfg {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// Waits up to 10 s for the connection, because the client built on this channel makes its first
// calls in its constructor. A timeout is not reported here; it shows as failing calls later.
std::shared_ptr<grpc::Channel> Loopback(int port) {
  auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
  channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
  return channel;
}

class GuiClientOnPanelcfg : public ::testing::Test {
 protected:
  GuiClientOnPanelcfg() : client_(Loopback(fixture_.port)) {}
  // Asks panelcfg through a stub of its own, so the expected values never come from the client
  // under test or its cache. A failing call is recorded as a test failure and gives the default
  // reply.
  template <typename Reply, typename Method>
  Reply Service(Method method) {
    Reply reply;
    auto stub = fixture_.NewStub();
    // The temporary call context lives until the end of the full expression, so it outlasts the
    // blocking call that uses it.
    EXPECT_TRUE(((*stub).*method)(test::CallContext().get(), dci::EmptyMsg(), &reply).ok());
    return reply;
  }
  dci::UserData ServiceUserData() { return Service<dci::UserData>(&dci::DisplayConfigService::Stub::RequestUserData); }
  dci::CanConfig ServiceCan() { return Service<dci::CanConfig>(&dci::DisplayConfigService::Stub::RequestCanConfig); }

  // Must stay declared before client_: members are initialised in declaration order, and client_
  // needs the port of the running fixture.
  test::ServiceFixture fixture_;
  PanelcfgClient client_;
};

TEST_F(GuiClientOnPanelcfg, ConstructionLoadsCanBluetoothAndUserData) {
  const dci::UserData stored = ServiceUserData();
  // Without this, the comparison of the counts below would also hold for two empty lists.
  ASSERT_GT(stored.user_data_size(), 0);
  EXPECT_EQ(client_.getUserDataCount(), stored.user_data_size());
  EXPECT_EQ(client_.getIsCanOn(1), ServiceCan().can1_on());
  EXPECT_EQ(client_.getActiveCameraCount(), 2);  // the refresh went on past the unread EEPROM
  // The text is read only after the client was built, so the serial number has to arrive through
  // refreshData.
  fixture_.ReadEeprom(test::HorskDisplayText());
  EXPECT_TRUE(client_.refreshData());
  EXPECT_EQ(client_.getHwSerialNo(), "1234567");
}

TEST_F(GuiClientOnPanelcfg, CanLines) {
  Capture log;
  // The valid lines are 1 and 2; these are their neighbours and a negative number. False is also a
  // real line state, so the log message is what tells an error from a line that is off.
  for (int line : {0, 3, -1}) {
    EXPECT_FALSE(client_.getIsCanOn(line));
    EXPECT_TRUE(log.Contains(Severity::error, "Could not find can line '" + std::to_string(line) + "'. Returning false"));
  }
  EXPECT_FALSE(client_.setCan(3, true));
  EXPECT_TRUE(log.Contains(Severity::error, "Can line '3' is not available."));
  const bool line1 = client_.getIsCanOn(1);
  EXPECT_TRUE(client_.setCan(2, client_.getIsCanOn(2)));
  EXPECT_TRUE(log.Contains(Severity::info, "Can line configuration did not change."));
  // Negating the current state forces a real change, whatever the fixture starts with.
  const bool wanted = !client_.getIsCanOn(2);
  EXPECT_TRUE(client_.setCan(2, wanted));
  EXPECT_EQ(client_.getIsCanOn(2), wanted);
  const dci::CanConfig stored = ServiceCan();
  EXPECT_EQ(stored.can2_on(), wanted);
  EXPECT_EQ(stored.can1_on(), line1);
}

TEST_F(GuiClientOnPanelcfg, Bluetooth) {
  const bool wanted = !client_.getIsBluetoothOn();
  EXPECT_TRUE(client_.setBluetooth(wanted));
  EXPECT_EQ(Service<dci::BluetoothConfig>(&dci::DisplayConfigService::Stub::RequestBluetoothConfig).bluetooth_on(),
            wanted);
  // Capturing starts after the real change, so the message belongs to the repeated call.
  Capture log;
  EXPECT_TRUE(client_.setBluetooth(wanted));
  EXPECT_TRUE(log.Contains(Severity::info, "Bluetooth configuration did not change."));
}

TEST_F(GuiClientOnPanelcfg, UserDataByIndex) {
  const unsigned int count = static_cast<unsigned int>(client_.getUserDataCount());
  EXPECT_TRUE(client_.setUserData(-77, count - 1));
  EXPECT_EQ(client_.getUserData(count - 1), -77);
  EXPECT_EQ(ServiceUserData().user_data(static_cast<int>(count - 1)), -77);
  Capture log;
  // The first index past the end, the one after it, and the largest 32-bit value, which would be
  // -1 as a signed int.
  for (unsigned int index : {count, count + 1, 0xFFFFFFFFu}) {
    EXPECT_EQ(client_.getUserData(index), 0);
    EXPECT_FALSE(client_.setUserData(5, index));
  }
  // Three indexes, each with one read and one write: 3 * 2 = 6 messages.
  EXPECT_EQ(log.Count(Severity::error, "User data index out of range! "), 6u);
  EXPECT_EQ(ServiceUserData().user_data_size(), static_cast<int>(count));
}

TEST_F(GuiClientOnPanelcfg, FailedUserDataSendRestoresTheCachedValue) {
  ASSERT_TRUE(client_.setUserData(12, 0));
  fixture_.host.reset();  // panelcfg goes away
  Capture log;
  EXPECT_FALSE(client_.setUserData(13, 0));
  // The 12 was accepted while panelcfg still ran; the 13 that never arrived must not stay in the
  // cache.
  EXPECT_EQ(client_.getUserData(0), 12);
  // 14 is gRPC's UNAVAILABLE.
  EXPECT_TRUE(log.Contains(Severity::error, "GRPC rpc SetUserData failed: 14: "));
}

TEST(GuiClientWithoutPanelcfg, ConstructionEndsAfterTheFirstFailingRequest) {
  Capture log;
  const auto start = std::chrono::steady_clock::now();
  // Nothing listens on port 1 of loopback.
  PanelcfgClient client(grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials()),
                        std::chrono::milliseconds(300));
  // A loose bound that catches a constructor hanging on an absent service.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(log.Contains(Severity::error, "Failed to request Configurations."));
  EXPECT_EQ(client.getUserDataCount(), 0);
  // No user data was loaded, so index 0 is already out of range.
  EXPECT_FALSE(client.setUserData(1, 0));
  EXPECT_FALSE(client.setCan(1, true));  // never read: the defaults are not sent
  EXPECT_FALSE(client.getIsCanOn(1));
}

// Counts the calls; one camera; SetUserData and SetCanConfig answered as `answer` says.
class CountingService : public dci::DisplayConfigService::Service {
 public:
  using Status = grpc::Status;
  using Ctx = grpc::ServerContext;
  Status RequestSystemHwInfo(Ctx*, const dci::EmptyMsg*, dci::SystemHwInfo*) override { return Count(); }
  Status RequestUserConfig(Ctx*, const dci::EmptyMsg*, dci::UserConfig*) override { return Count(); }
  Status RequestNetworkConfig(Ctx*, const dci::EmptyMsg*, dci::NetworkConfig*) override { return Count(); }
  Status RequestCanConfig(Ctx*, const dci::EmptyMsg*, dci::CanConfig* reply) override {
    reply->set_can1_on(true);
    return Count();
  }
  Status RequestBluetoothConfig(Ctx*, const dci::EmptyMsg*, dci::BluetoothConfig*) override { return Count(); }
  Status RequestUserData(Ctx*, const dci::EmptyMsg*, dci::UserData* reply) override {
    // Each value is ten times its index (0, 10, ... 90), so a value read back tells which entry it
    // came from.
    for (int i = 0; i < 10; ++i) reply->add_user_data(i * 10);
    return Count();
  }
  Status RequestActiveCameraNumbers(Ctx*, const dci::CameraRequest*, dci::ActiveCameraNumbers* reply) override {
    reply->add_camera_num(4);
    return Count();
  }
  Status RequestCameraAppConfig(Ctx*, const dci::CameraRequest* r, dci::CameraAppConfig* reply) override {
    reply->set_camera_num(r->camera_num());
    return Count();
  }
  Status RequestCameraStandaloneConfig(Ctx*, const dci::CameraRequest* r,
                                       dci::CameraStandaloneConfig* reply) override {
    reply->set_camera_num(r->camera_num());
    return Count();
  }
  Status SetUserData(Ctx*, const dci::UserData* request, dci::OperationResult* reply) override {
    // Stored before the answer is chosen, so a refused request is recorded too.
    last_user_data = *request;
    return Answer(reply);
  }
  Status SetCanConfig(Ctx*, const dci::CanConfig* request, dci::OperationResult* reply) override {
    last_can = *request;
    return Answer(reply);
  }
  Status Count() {
    ++calls;
    return Status::OK;
  }
  // Gives the two ways a send can fail: `cancelled` fails the RPC itself, while `error` is a
  // successful RPC whose reply carries the refusal.
  Status Answer(dci::OperationResult* reply) {
    ++calls;
    if (answer == Reply::cancelled) return Status(grpc::StatusCode::CANCELLED, "");
    reply->set_result(answer == Reply::error ? dci::OPERATION_ERROR : dci::OPERATION_OK);
    return Status::OK;
  }
  enum class Reply { ok, error, cancelled };
  // Atomic because gRPC runs the handlers on its own threads while the test reads and resets the
  // count.
  std::atomic<int> calls{0};
  Reply answer = Reply::ok;
  dci::UserData last_user_data;
  dci::CanConfig last_can;
};

TEST(GuiClientOnScriptedService, RefreshCallsAndSendResults) {
  // Declared before the server, which keeps only a pointer to it, so that it is destroyed after
  // the server.
  CountingService service;
  grpc::ServerBuilder builder;
  int port = 0;
  // Port 0 lets the system pick a free port, which BuildAndStart writes to `port`; it stays 0 if
  // binding fails.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  ASSERT_GT(port, 0);
  PanelcfgClient client(Loopback(port));
  // Seven requests for the whole display, the camera list among them, then two for each active
  // camera, here only camera 4: 9 calls.
  EXPECT_EQ(service.calls, 7 + 2 * 1);
  EXPECT_EQ(client.getUserDataCount(), 10);
  EXPECT_EQ(client.getUserData(9), 90);

  // An unchanged value is sent again, with all values.
  service.calls = 0;
  EXPECT_TRUE(client.setUserData(90, 9));
  EXPECT_EQ(service.calls, 1);
  EXPECT_EQ(service.last_user_data.user_data_size(), 10);

  // Both lines travel together.
  EXPECT_TRUE(client.setCan(2, true));
  EXPECT_TRUE(service.last_can.can1_on());
  EXPECT_TRUE(service.last_can.can2_on());

  struct Case {
    CountingService::Reply answer;
    const char* line;
  };
  // Both failures must put back entry 3's loaded value, 3 * 10 = 30. The second case therefore
  // also shows that the first left nothing behind. Status 1 is gRPC's CANCELLED.
  for (const Case& c : {Case{CountingService::Reply::error, "Panelcfg replied with ERROR"},
                        Case{CountingService::Reply::cancelled, "GRPC rpc SetUserData failed: 1: "}}) {
    service.answer = c.answer;
    Capture log;
    EXPECT_FALSE(client.setUserData(55, 3));
    EXPECT_EQ(client.getUserData(3), 30);
    EXPECT_TRUE(log.Contains(Severity::error, c.line)) << c.line;
  }
  server->Shutdown();
}

}  // namespace
}  // namespace panelcfg
