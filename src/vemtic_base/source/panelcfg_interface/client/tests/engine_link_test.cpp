// The clients attached to the engine's seams: each container's user configuration is a stub
// of its own, the system functions reach the camera functions, and the container's start-up
// hook creates the window-ready flag.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "camclient_engine/camera_client_link.h"
#include "display_std_lib/settings.h"
#include "panelcfg_client_engine/user_config_link.h"
#include "panelcfg_test/panelcfg_fixture.h"
#include "vemtic_test/temp_root.h"

namespace {

TEST(EngineLink, ContainersGetStubsThatReachPanelcfg) {
  panelcfg::test::ServiceFixture fixture;
  fixture.ReadEeprom(panelcfg::test::HorskDisplayText());
  vemtic::settings::SetPort(62110, fixture.port);
  panelcfg_client::InstallPanelcfgClient(nullptr);  // the next stub dials the configured port
  std::unique_ptr<ContainerPart> part(panelcfg_client::UserConfigServices(RuntimeContainerServices{}).user_config());
  ASSERT_NE(dynamic_cast<PsUserConfig*>(part.get()), nullptr);
  auto* monitor = dynamic_cast<MonitorUserConfig*>(part.get());
  ASSERT_NE(monitor, nullptr);
  // The channel connects on the first calls.
  int32_t refreshed = -1;
  for (int i = 0; i < 20 && refreshed != 0; ++i) refreshed = monitor->refreshData();
  EXPECT_EQ(refreshed, 0);
  EXPECT_EQ(monitor->getHwSerialNo(), "1234567");
  auto* config = dynamic_cast<PsUserConfig*>(part.get());
  EXPECT_TRUE(config->SetUserValue(0xFFFFFFFFu, 1));
  EXPECT_EQ(config->GetUserValue(1), 0xFFFFFFFFu);
  monitor->SetCameraCompatibilityMode(1);
  EXPECT_TRUE(config->GetCameraCompatibilityMode());
  dynamic_cast<panelcfg_client::ContainerUserConfig*>(part.get())->stub().WaitForFile();
  part.reset();
  panelcfg_client::InstallPanelcfgClient(nullptr);
}

TEST(EngineLink, SystemFunctionsReachTheCameraFunctions) {
  vemtic::test::TempRoot root;
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  vemtic::settings::SetPort(53159, vemtic::test::FreeTcpPort());
  const RuntimeContainerServices services = camclient::CameraClientServices(RuntimeContainerServices{});
  // What the system functions of a container built with the services reach.
  ASSERT_NE(services.camera_client, nullptr);
  PsCameraClient& camera = *services.camera_client;
  EXPECT_EQ(camera.camera_get_selected_index(), 0xFFFFFFFFu);
  EXPECT_EQ(camera.camera_start(), 3u);
  EXPECT_EQ(camera.camera_select("cam3"), 0u);
  EXPECT_EQ(camera.camera_get_selected_index(), 3u);
  EXPECT_EQ(camera.camera_check_available(), 2u);
  const std::string flag = root.Prepare("/tmp/wayland_is_ready");
  ASSERT_NE(services.camera_init, nullptr);
  EXPECT_EQ(services.camera_init(), 0u);
  struct stat st {};
  EXPECT_EQ(::stat(flag.c_str(), &st), 0);
  EXPECT_EQ(services.camera_close(), 0u);
}

}  // namespace
