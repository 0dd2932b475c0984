// DisplayConfigService over loopback: the Request handlers against the configuration objects,
// the EEPROM gate, the camera refresh, refusals without a body, and a Python grpcio client that
// knows only the schema file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace {

namespace dci = DisplayConfigInterface;
using panelcfg::test::CallContext;
using vemtic::log::Capture;
using vemtic::log::Severity;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.host->running());
    stub_ = f_.NewStub();
  }
  panelcfg::test::ServiceFixture f_;
  std::unique_ptr<dci::DisplayConfigService::Stub> stub_;
  Capture log_{Severity::info};
};

TEST_F(ServerTest, HardwareInformationIsRefusedUntilTheEepromIsRead) {
  dci::SystemHwInfo info;
  grpc::Status status = stub_->RequestSystemHwInfo(CallContext().get(), dci::EmptyMsg(), &info);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_EQ(status.error_message(), "");
  EXPECT_EQ(info.ByteSizeLong(), 0u);
  EXPECT_EQ(log_.Count(Severity::error, "EEPROM reading is not finished yet!"), 1u);
  // The other methods answer from the start.
  dci::UserConfig user;
  EXPECT_TRUE(stub_->RequestUserConfig(CallContext().get(), dci::EmptyMsg(), &user).ok());
  EXPECT_EQ(user.brightness(), 100);

  f_.ReadEeprom(panelcfg::test::HorskDisplayText());
  status = stub_->RequestSystemHwInfo(CallContext().get(), dci::EmptyMsg(), &info);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(info.hw_id(), "91000006");
  EXPECT_EQ(info.hw_serial_no(), "1234567");
  EXPECT_EQ(info.mac_address(), "00A0B1C2D3E4");
  EXPECT_EQ(info.spf_idx(), "002");
  EXPECT_EQ(info.screen_res(), "1280x800");
  EXPECT_EQ(info.screen_type(), "IPS10");
}

// Bytes that are no UTF-8 reach the reply as they stand; the client's parse refuses them and
// the service goes on answering.
TEST_F(ServerTest, BinaryEepromValuesFailTheClientNotTheService) {
  f_.ReadEeprom("[HardwareInformation]\nAC=\xff\xfe\x01\nSN=1\n");
  ASSERT_TRUE(f_.objects->hw.isEepromReadFinished());
  dci::SystemHwInfo info;
  const grpc::Status status = stub_->RequestSystemHwInfo(CallContext().get(), dci::EmptyMsg(), &info);
  EXPECT_FALSE(status.ok());
  dci::CanConfig can;
  EXPECT_TRUE(stub_->RequestCanConfig(CallContext().get(), dci::EmptyMsg(), &can).ok());
}

TEST_F(ServerTest, AFailedEepromReadKeepsRefusing) {
  f_.objects->hw.readEeprom();  // no file
  dci::SystemHwInfo info;
  EXPECT_EQ(stub_->RequestSystemHwInfo(CallContext().get(), dci::EmptyMsg(), &info).error_code(),
            grpc::StatusCode::CANCELLED);
  EXPECT_EQ(f_.objects->hw.getScreenResolution(), "800x480");
}

TEST_F(ServerTest, CameraRequestsAnswerFromMemoryOrRefreshTheFile) {
  dci::CameraRequest request;
  dci::ActiveCameraNumbers numbers;
  ASSERT_TRUE(stub_->RequestActiveCameraNumbers(CallContext().get(), request, &numbers).ok());
  EXPECT_EQ(std::vector<int>(numbers.camera_num().begin(), numbers.camera_num().end()), (std::vector<int>{1, 2}));

  // The file is gone: without a refresh the numbers held in memory stand.
  std::filesystem::remove(CameraConfiguration::defaultPath());
  numbers.Clear();
  ASSERT_TRUE(stub_->RequestActiveCameraNumbers(CallContext().get(), request, &numbers).ok());
  EXPECT_EQ(numbers.camera_num_size(), 2);
  // A refresh writes the default file and answers its cameras.
  request.set_force_file_refresh(true);
  numbers.Clear();
  ASSERT_TRUE(stub_->RequestActiveCameraNumbers(CallContext().get(), request, &numbers).ok());
  EXPECT_EQ(std::vector<int>(numbers.camera_num().begin(), numbers.camera_num().end()),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(std::filesystem::exists(CameraConfiguration::defaultPath()));

  // Neither the file nor the defaults can be had (a folder stands in the file's place).
  std::filesystem::remove(CameraConfiguration::defaultPath());
  std::filesystem::create_directory(CameraConfiguration::defaultPath());
  for (int method = 0; method < 3; ++method) {
    SCOPED_TRACE(method);
    grpc::Status status;
    if (method == 0) {
      status = stub_->RequestActiveCameraNumbers(CallContext().get(), request, &numbers);
    } else if (method == 1) {
      dci::CameraStandaloneConfig reply;
      status = stub_->RequestCameraStandaloneConfig(CallContext().get(), request, &reply);
    } else {
      dci::CameraAppConfig reply;
      status = stub_->RequestCameraAppConfig(CallContext().get(), request, &reply);
    }
    EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
  }
}

TEST_F(ServerTest, UnknownCameraIsAnsweredWithEmptyFieldsAndTheScreen) {
  dci::CameraRequest request;
  request.set_camera_num(7);
  dci::CameraAppConfig app;
  ASSERT_TRUE(stub_->RequestCameraAppConfig(CallContext().get(), request, &app).ok());
  EXPECT_EQ(app.camera_num(), 7);
  EXPECT_EQ(app.camera_type(), "");
  EXPECT_EQ(app.ip_address(), "");
  EXPECT_EQ(app.udp_port(), 0);
  EXPECT_EQ(app.keep_alive_port(), 0);
  EXPECT_EQ(app.logfile(), "");
  EXPECT_EQ(app.screen_width(), 1280);
  EXPECT_EQ(app.screen_height(), 800);
  EXPECT_EQ(log_.Count(Severity::error, "Camera number '7' not found in configuration!"), 7u);
}

TEST_F(ServerTest, AThrowingObjectIsARefusalAndTheServiceLivesOn) {
  struct Probe : PanelcfgServer {
    using PanelcfgServer::PanelcfgServer;
    grpc::Status Throw() {
      return Guarded("Probe", []() -> grpc::Status { throw std::runtime_error("disk on fire"); });
    }
  } probe(f_.objects->camera, f_.objects->system, f_.objects->legacy, f_.objects->hw, f_.objects->touch,
          f_.objects->user_data, nullptr);
  const grpc::Status status = probe.Throw();
  EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_EQ(status.error_message(), "");
  EXPECT_TRUE(log_.Contains(Severity::error, "Probe failed: disk on fire"));
}

// Clients read while main's start-up writes the same objects: every call is answered and sees
// one of the two screens whole, never a mixture written half way.
TEST_F(ServerTest, RequestsAndStartUpWritesDoNotOverlap) {
  auto& o = *f_.objects;
  std::atomic<bool> done{false};
  std::atomic<int> failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 6; ++c) {
    clients.emplace_back([&, c] {
      auto stub = f_.NewStub();
      for (int i = 0; i < 40 && !done; ++i) {
        grpc::Status status;
        if (c % 2 == 0) {
          dci::UserConfig reply;
          status = stub->RequestUserConfig(CallContext().get(), dci::EmptyMsg(), &reply);
          if (reply.width() * 10 != reply.height() * 16 && reply.width() * 3 != reply.height() * 5) ++failed;
        } else {
          dci::CameraRequest request;
          request.set_camera_num(1);
          dci::CameraAppConfig reply;
          status = stub->RequestCameraAppConfig(CallContext().get(), request, &reply);
          if (reply.screen_width() != 1280 && reply.screen_width() != 800) ++failed;
        }
        if (!status.ok()) ++failed;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    const bool wide = i % 2 == 0;
    std::scoped_lock guard(o.locks.camera, o.locks.legacy, o.locks.touch);
    o.camera.setScreenResolution(wide ? 1280 : 800, wide ? 800 : 480);
    o.legacy.setScreenWidth(wide ? 1280 : 800);
    o.legacy.setScreenHeight(wide ? 800 : 480);
  }
  done = true;
  for (auto& t : clients) t.join();
  EXPECT_EQ(failed.load(), 0);
}

// The Python peer builds its requests from display_config_interface.proto alone.
TEST_F(ServerTest, PythonClientReachesEveryRequestPath) {
  f_.ReadEeprom(panelcfg::test::HorskDisplayText());
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result = runner.Run(
      {"/usr/bin/python3", PANELCFG_PEER_SCRIPT, PANELCFG_PY_DIR, std::to_string(f_.port),
       "RequestSystemHwInfo:", "RequestUserConfig:", "RequestNetworkConfig:", "RequestCanConfig:",
       "RequestBluetoothConfig:", "RequestActiveCameraNumbers:", "RequestCameraStandaloneConfig:camera_num=2",
       "RequestCameraAppConfig:camera_num=1", "RequestUserData:",
       "/DisplayConfigInterface.DisplayConfigService/RequestNothing", "/Other.Service/RequestUserData"},
      std::chrono::seconds(60));
  ASSERT_TRUE(result.ok()) << result.output;
  const std::string hw = "0a08" "3931303030303036" "1207" "31323334353637" "1a0c" "303041304231433244334534"
                         "2203" "303032" "2a08" "3132383078383030" "3205" "4950533130";
  EXPECT_EQ(result.output,
            "OK hw_id=91000006 hw_serial_no=1234567 mac_address=00A0B1C2D3E4 spf_idx=002 screen_res=1280x800 "
            "screen_type=IPS10 bytes=" + hw + "\n"
            "OK brightness=100 volume=50 width=800 height=480 bytes=0864103228a00630e003\n"
            "OK master_ip=192.168.2.50 master_port=5012 bytes=220c3139322e3136382e322e3530289427\n"
            "OK bytes=\n"
            "OK bytes=\n"
            "OK camera_num=1|2 bytes=0a020102\n"
            "OK camera_num=2 sa_flip=true sa_camera_on=true sa_brightness=32 bytes=0802180120012820\n"
            "OK camera_num=1 camera_type=qtx_camera3 ip_address=127.0.0.71 udp_port=53261 tcp_port=53252 "
            "keep_alive_port=53161 loglevel=DEBUG logfile=/var/log/qtx_camera_1.log screen_width=1280 "
            "screen_height=800 bytes=0801120b7174785f63616d657261331a0a3132372e302e302e3731208da0032884a003"
            "30a99f033a05444542554742192f7661722f6c6f672f7174785f63616d6572615f312e6c6f6748800a50a006\n"
            "OK user_data=0|0|0|0 bytes=0a0400000000\n"
            "UNIMPLEMENTED\n"
            "UNIMPLEMENTED\n");
}

}  // namespace
