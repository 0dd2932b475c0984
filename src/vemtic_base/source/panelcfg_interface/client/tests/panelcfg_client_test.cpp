// PanelcfgClient against panelcfg's own service, and against a scripted service for the
// answers panelcfg gives only when something fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "panelcfg_client/panelcfg_client.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace panelcfg_client {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// Waits for the channel to connect: the first call of a channel also sets it up.
void Connect(PanelcfgClient& client) {
  // Gives up after ten seconds without failing the test itself; the checks that follow would show
  // it. A success also fills the client's network configuration, but not the user configuration.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!client.RequestNetworkConfig() && std::chrono::steady_clock::now() < end) {
  }
}

class ClientOnPanelcfg : public ::testing::Test {
 protected:
  ClientOnPanelcfg() : client_(fixture_.port) { Connect(client_); }
  std::size_t Commands(const std::string& program) {
    std::size_t n = 0;
    // A recorded command is its argument list with the program first; each match adds 1 to n.
    for (const auto& c : fixture_.commands.Calls()) n += !c.empty() && c[0] == program;
    return n;
  }
  dci::UserConfig ServiceUserConfig() {
    dci::UserConfig reply;
    // Asks through a stub of its own, so the answer is what the service holds and not what client_
    // has cached.
    auto stub = fixture_.NewStub();
    EXPECT_TRUE(stub->RequestUserConfig(panelcfg::test::CallContext().get(), dci::EmptyMsg(), &reply).ok());
    return reply;
  }

  // Declared ahead of client_, which takes the port from it during construction and is destroyed
  // first.
  panelcfg::test::ServiceFixture fixture_;
  PanelcfgClient client_;
};

TEST_F(ClientOnPanelcfg, RefreshGoesOnPastAnUnreadIdentity) {
  Capture log;
  EXPECT_FALSE(client_.refreshData());  // the EEPROM is not read yet
  EXPECT_TRUE(log.Contains(Severity::error, "GRPC rpc RequestSystemHwInfo failed: 1: "));
  EXPECT_EQ(client_.getActiveCameraCount(), 2);
  EXPECT_EQ(client_.getCameraIpAddress(2), "127.0.0.72");
  EXPECT_EQ(client_.getCameraType(1), "qtx_camera3");
  EXPECT_EQ(client_.getCameraSABrightness(1), 31);
  EXPECT_TRUE(client_.getCameraSAFlipOn(2));
  EXPECT_EQ(client_.getDisplayBrightness(), ServiceUserConfig().brightness());
  EXPECT_EQ(client_.getHwId(), "");
  // The configuration can still be changed.
  const int wanted = client_.getDisplayBrightness() == 40 ? 41 : 40;
  // The wanted value differs from the cached brightness in either case, otherwise the setter would
  // return true without sending.
  EXPECT_TRUE(client_.setDisplayBrightness(wanted));
  EXPECT_EQ(ServiceUserConfig().brightness(), wanted);

  fixture_.ReadEeprom(panelcfg::test::HorskDisplayText());
  EXPECT_TRUE(client_.refreshData());
  EXPECT_EQ(client_.getHwSerialNo(), "1234567");
  EXPECT_EQ(client_.getSpfIdx(), "002");
}

TEST_F(ClientOnPanelcfg, SettersSendOnlyChanges) {
  // Needed for its effect: false comes from the unread EEPROM, but the user configuration and both
  // cameras are now cached and may be sent.
  ASSERT_FALSE(client_.refreshData());
  {
    Capture log;
    const int same = client_.getDisplayVolume();
    EXPECT_TRUE(client_.setDisplayVolume(same));
    EXPECT_TRUE(client_.setDisplayVolume(same));
    EXPECT_EQ(log.Count(Severity::info, "Volume configuration did not change."), 2u);
  }
  EXPECT_TRUE(client_.setStandaloneMode("local"));
  EXPECT_EQ(client_.getStandaloneMode(), "LOCAL");
  EXPECT_EQ(ServiceUserConfig().standalone_mode(), dci::LOCAL);
  {
    Capture log;
    EXPECT_FALSE(client_.setStandaloneMode("nonsense"));
    EXPECT_TRUE(log.Contains(Severity::error, "Could not parse standalone mode string!"));
  }
  EXPECT_FALSE(client_.setRunLevel("recovery"));
  // Run level changes show up as fw_setenv commands, one for each send. Counting from here leaves
  // out earlier commands, and two equal calls must add two.
  const std::size_t before = Commands("fw_setenv");
  EXPECT_TRUE(client_.setRunLevel("RECOVERY"));
  EXPECT_TRUE(client_.setRunLevel("RECOVERY"));  // always sent
  EXPECT_EQ(Commands("fw_setenv"), before + 2);
  EXPECT_TRUE(client_.setCameraSABrightness(2, 0));
  EXPECT_TRUE(client_.setCameraSABrightness(2, 100));
  Capture log;
  EXPECT_FALSE(client_.setCameraSABrightness(2, 101));
  EXPECT_TRUE(log.Contains(Severity::error, "Camera standalone brightness value is out of range [0|100]: 101"));
  EXPECT_FALSE(client_.setCameraSABrightness(2, -1));
  // Only cameras 1 and 2 are active, so 7 has no entry; setter and getter end their messages
  // differently.
  EXPECT_FALSE(client_.setCameraSAOn(7, true));
  EXPECT_TRUE(log.Contains(Severity::error, "Could not find camera number '7' in stored cameras."));
  EXPECT_FALSE(client_.getCameraSAOn(7));
  EXPECT_TRUE(log.Contains(Severity::error, "Could not find camera number '7'. Returning false"));
  EXPECT_FALSE(client_.setCameraIpAddress(1, "192.168.2.300"));
  EXPECT_TRUE(log.Contains(Severity::error, "Invalid IP Address: "));
  EXPECT_TRUE(client_.setCameraIpAddress(1, "10.0.0.7"));
  EXPECT_EQ(client_.getCameraIpAddress(1), "10.0.0.7");
  EXPECT_FALSE(client_.setCameraIpAddress(9, "fe80::1%eth0"));  // parses; the camera is unknown
  EXPECT_TRUE(log.Contains(Severity::error, "Could not find camera number '9' in stored cameras."));
}

TEST_F(ClientOnPanelcfg, NothingIsSentBeforeTheConfigurationWasRead) {
  // This client has read nothing, so the send is refused locally. The check through
  // ServiceUserConfig confirms that panelcfg did not take the 55.
  PanelcfgClient fresh(fixture_.port);
  Capture log;
  EXPECT_FALSE(fresh.setDisplayBrightness(55));
  EXPECT_EQ(fresh.getDisplayBrightness(), 0);  // kept as panelcfg has it
  EXPECT_NE(ServiceUserConfig().brightness(), 55);
  EXPECT_TRUE(log.Contains(Severity::error, "Not sending SetUserConfig"));
  // The refused send makes ok false in setDisplayRole, so no network read follows; the role stays
  // at the message's default, whose name is DEFAULT.
  EXPECT_FALSE(fresh.setDisplayRole("operator"));
  EXPECT_EQ(fresh.getDisplayRole(), "DEFAULT");
}

TEST(ClientWithoutPanelcfg, FailedSendKeepsTheOldValue) {
  panelcfg::test::ServiceFixture fixture;
  const uint16_t port = fixture.port;
  PanelcfgClient client(port, std::chrono::milliseconds(300));
  Connect(client);
  // Without this read the setter would be refused before any call, and the test would not reach
  // the transport error, gRPC's 14, UNAVAILABLE.
  ASSERT_TRUE(client.RequestUserConfig());
  const int old = client.getDisplayBrightness();
  fixture.host.reset();  // panelcfg goes away
  Capture log;
  EXPECT_FALSE(client.setDisplayBrightness(old + 1));
  EXPECT_EQ(client.getDisplayBrightness(), old);
  EXPECT_TRUE(log.Contains(Severity::error, "GRPC rpc SetUserConfig failed: 14: "));
  EXPECT_FALSE(client.setDisplayBrightness(old + 1));  // tried again, not taken as unchanged
  // Two failures show that both attempts reached the call: had the cache kept the new value, the
  // second would have returned true as unchanged.
  EXPECT_EQ(log.Count(Severity::error, "GRPC rpc SetUserConfig failed: "), 2u);
}

// A service that accepts every message and answers OPERATION_ERROR, or fails the network read.
class ScriptedService : public dci::DisplayConfigService::Service {
 public:
  grpc::Status RequestUserConfig(grpc::ServerContext* context, const dci::EmptyMsg*, dci::UserConfig* reply) override {
    // While stall is set the handler holds the call until gRPC marks it cancelled, as happens when
    // the client's deadline passes. The request is counted before the wait.
    ++requests;
    while (stall && !context->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    reply->set_brightness(20);
    return grpc::Status::OK;
  }
  grpc::Status RequestNetworkConfig(grpc::ServerContext*, const dci::EmptyMsg*, dci::NetworkConfig* reply) override {
    ++requests;
    if (network_fails) return grpc::Status(grpc::StatusCode::CANCELLED, "");
    reply->set_ip_address("192.168.2.130");
    return grpc::Status::OK;
  }
  grpc::Status SetUserConfig(grpc::ServerContext*, const dci::UserConfig*, dci::OperationResult* reply) override {
    // The call itself succeeds either way; the error sits in the message, so the client has to
    // check both.
    reply->set_result(answer_error ? dci::OPERATION_ERROR : dci::OPERATION_OK);
    return grpc::Status::OK;
  }
  grpc::Status RequestSystemHwInfo(grpc::ServerContext*, const dci::EmptyMsg*, dci::SystemHwInfo*) override {
    ++requests;
    return grpc::Status::OK;
  }
  grpc::Status RequestActiveCameraNumbers(grpc::ServerContext*, const dci::CameraRequest*,
                                          dci::ActiveCameraNumbers* reply) override {
    ++requests;
    // Handlers run on gRPC's threads while the test replaces the list from its own.
    std::lock_guard<std::mutex> guard(mutex);
    for (const int32_t number : cameras) reply->add_camera_num(number);
    return grpc::Status::OK;
  }
  // Camera n is at 10.0.0.n.
  grpc::Status RequestCameraAppConfig(grpc::ServerContext*, const dci::CameraRequest* request,
                                      dci::CameraAppConfig* reply) override {
    ++requests;
    // The client overwrites its entry with this reply and searches by the number in it, so the
    // number must be echoed.
    reply->set_camera_num(request->camera_num());
    reply->set_ip_address("10.0.0." + std::to_string(request->camera_num()));
    return grpc::Status::OK;
  }
  grpc::Status RequestCameraStandaloneConfig(grpc::ServerContext*, const dci::CameraRequest* request,
                                             dci::CameraStandaloneConfig* reply) override {
    ++requests;
    reply->set_camera_num(request->camera_num());
    return grpc::Status::OK;
  }
  std::atomic<int> requests{0};
  std::mutex mutex;
  std::vector<int32_t> cameras;
  std::atomic<bool> answer_error{true};
  std::atomic<bool> network_fails{false};
  std::atomic<bool> stall{false};
};

// The service on a free loopback port (0 in `port` when it could not start).
std::unique_ptr<grpc::Server> ServeOnLoopback(grpc::Service& service, int& port) {
  grpc::ServerBuilder builder;
  // Port 0 lets the system pick a free port; BuildAndStart writes the one chosen into port.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  // The builder keeps a bare pointer, so the service has to outlive the server; the tests declare
  // it first.
  builder.RegisterService(&service);
  return builder.BuildAndStart();
}

TEST(ClientOnScriptedService, OperationErrorAndARoleWhoseNetworkCannotBeRead) {
  ScriptedService service;
  int port = 0;
  std::unique_ptr<grpc::Server> server = ServeOnLoopback(service, port);
  ASSERT_GT(port, 0);
  PanelcfgClient client(port);
  Connect(client);
  ASSERT_TRUE(client.RequestUserConfig());
  {
    Capture log;
    // answer_error starts out true: the service answers, yet the setter fails and the cache
    // returns to the scripted 20.
    EXPECT_FALSE(client.setDisplayBrightness(70));
    EXPECT_TRUE(log.Contains(Severity::error, "Panelcfg replied with ERROR"));
    EXPECT_EQ(client.getDisplayBrightness(), 20);
  }
  service.answer_error = false;
  EXPECT_TRUE(client.setDisplayRole("operator"));
  EXPECT_EQ(client.getDisplayIpAddress(), "192.168.2.130");
  service.network_fails = true;
  Capture log;
  // Upper-cased to WNX and accepted; only the network read afterwards fails, which makes the
  // result false.
  EXPECT_FALSE(client.setDisplayRole("Wnx"));
  EXPECT_EQ(client.getDisplayRole(), "WNX");  // panelcfg took it
  EXPECT_TRUE(log.Contains(Severity::error, "GRPC rpc RequestNetworkConfig failed: 1: "));
  // Now equal to the cached role, so nothing is sent and the network read, still set to fail, is
  // not made.
  EXPECT_TRUE(client.setDisplayRole("WNX"));
  EXPECT_TRUE(log.Contains(Severity::info, "DisplayRole configuration did not change."));
  // A service that does not answer: the refresh ends at the deadline with the cache as it was.
  service.stall = true;
  // Only the user configuration request is held, so the 200 ms deadline ends the refresh there
  // with gRPC's 4, DEADLINE_EXCEEDED. The limit of three seconds leaves room for slow machines.
  PanelcfgClient hasty(port, std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hasty.refreshData());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(log.Contains(Severity::error, "GRPC rpc RequestUserConfig failed: 4: "));
  EXPECT_TRUE(log.Contains(Severity::error, "Faied to request Configurations."));
  EXPECT_EQ(hasty.getDisplayBrightness(), 0);
  service.stall = false;
  // A deadline of now cancels calls still running instead of waiting for them.
  server->Shutdown(std::chrono::system_clock::now());
}

// A refresh makes four requests and two per active camera, and rebuilds the camera arrays from the
// numbers; the numbers read alone leave the arrays as they were.
TEST(ClientOnScriptedService, RefreshRequestsFourAndTwoPerCameraAndRebuildsTheCameras) {
  ScriptedService service;
  int port = 0;
  std::unique_ptr<grpc::Server> server = ServeOnLoopback(service, port);
  ASSERT_GT(port, 0);
  PanelcfgClient client(port);
  Connect(client);
  // None, two and again none: the lists both grow and empty, with 4, 8 and 4 requests expected.
  for (const std::vector<int32_t>& cameras : {std::vector<int32_t>{}, {1, 2}, {}}) {
    SCOPED_TRACE(cameras.size());
    {
      std::lock_guard<std::mutex> guard(service.mutex);
      service.cameras = cameras;
    }
    // Drops the requests counted during Connect or the previous round.
    service.requests = 0;
    Capture log;
    EXPECT_TRUE(client.refreshData());
    EXPECT_EQ(service.requests, 4 + 2 * static_cast<int>(cameras.size()));
    EXPECT_TRUE(log.Contains(Severity::debug, "Adding " + std::to_string(cameras.size()) + " new camera configurations."));
    EXPECT_EQ(client.getActiveCameraCount(), static_cast<int32_t>(cameras.size()));
    for (const int32_t number : cameras) EXPECT_EQ(client.getCameraIpAddress(number), "10.0.0." + std::to_string(number));
  }
  EXPECT_EQ(client.getCameraIpAddress(1), "");  // gone with the last refresh
  {
    std::lock_guard<std::mutex> guard(service.mutex);
    service.cameras = {1, 2};
  }
  ASSERT_TRUE(client.refreshData());
  {
    std::lock_guard<std::mutex> guard(service.mutex);
    service.cameras = {5};
  }
  ASSERT_TRUE(client.RequestActiveCameraNumbers(false));
  EXPECT_EQ(client.getActiveCameraCount(), 1);
  EXPECT_EQ(client.getCameraIpAddress(1), "10.0.0.1");  // the arrays until the next refresh
  EXPECT_EQ(client.getCameraIpAddress(5), "");
  ASSERT_TRUE(client.refreshData());
  EXPECT_EQ(client.getCameraIpAddress(5), "10.0.0.5");
  EXPECT_EQ(client.getCameraIpAddress(1), "");
  server->Shutdown(std::chrono::system_clock::now());
}

TEST(ClientCache, EnumNamesOfNumbersWithoutAName) {
  // No call is made, so nothing needs to listen on port 1. The names come from the compiled-in
  // descriptors, for the default number of an untouched message.
  PanelcfgClient client(1);
  EXPECT_EQ(client.getDistro(), "QTX");
  EXPECT_EQ(client.getGraphicsEngine(), "CAIRO");
  EXPECT_EQ(client.getActiveCameraCount(), 0);
}

}  // namespace
}  // namespace panelcfg_client
