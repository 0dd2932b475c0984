// The camera client's progress subscriber against the real firmware updater, updating the fake
// camera: the camera is held back while the update runs, and the last message is stored.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "fake_camera/fake_camera.h"

namespace camclient::test {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

TEST(UpdaterProgress, TheUpdatedCameraIsHeldBackUntilTheUpdateEnds) {
  vemtic::test::TempDir dir;
  const uint16_t progress_port = vemtic::test::FreeTcpPort();
  const uint16_t callback_port = vemtic::test::FreeTcpPort();
  vemtic::settings::SetPort(53158, progress_port);
  // The updater takes its ports from the same settings, handed down through the environment.
  ::setenv("VEMTIC_PORT_53158", std::to_string(progress_port).c_str(), 1);
  ::setenv("VEMTIC_PORT_53252", std::to_string(callback_port).c_str(), 1);
  ::setenv("VEMTIC_CAMERA_TIME_DIVISOR", "20", 1);

  fakecam::FakeCamera camera("127.0.0.83");
  camera.UseGeneration2();
  camera.SetBlockSize(1024);
  camera.SetCallbackPort(callback_port);
  camera.ExpectCrc(4660);
  const std::string image = dir / "cam_fpga.ps";
  ASSERT_TRUE(vemtic::test::WriteFile(image, std::string(60000, 'F')));

  CamhubClient client(vemtic::test::FreeTcpPort(), FastTiming());
  Capture log;
  // Watches what the synchroniser consults before each pass: the camera under update.
  std::atomic<bool> watching{true};
  std::atomic<bool> held_back{false};
  std::thread watcher([&] {
    while (watching) {
      if (client.updatingCamera() == 2) held_back = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result =
      runner.Run({QTX_CAMERA_UPDATE, "--ip", camera.address(), "--port", std::to_string(camera.port()), "--index",
                  "2", "--updatefile", image, "--updatever", "1.5", "--crc", "0x1234", "--time", "1546214400",
                  "--logfile", dir / "log/update.log"},
                 std::chrono::seconds(60));
  EXPECT_TRUE(WaitUntil([&] { return client.lastUpdate().update_level() == FINISHED; }));
  watching = false;
  watcher.join();
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(camera.InstalledImage("CAM_FPGA"), std::string(60000, 'F'));
  EXPECT_TRUE(held_back);
  EXPECT_EQ(client.lastUpdate().camera_index(), 2);
  EXPECT_EQ(client.updatingCamera(), CamhubClient::kNoUpdate);  // finished: no longer held back
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera2: FPGA: RUNNING: "));
  EXPECT_TRUE(log.Contains(Severity::info, "Received ZMQ Update: Camera2: FPGA: FINISHED: "));
}

}  // namespace
}  // namespace camclient::test
