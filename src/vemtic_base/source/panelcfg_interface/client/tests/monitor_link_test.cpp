// The monitor emulation with the real user configuration stub and camera functions: it reads
// the display's identity from panelcfg when panelcfg is there, tries 20 times and runs on its
// defaults when it is not, and creates the window-ready flag.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "camclient_engine/camera_client_link.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "monitor_test/monitor_fixture.h"
#include "panelcfg_client_engine/user_config_link.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace {

using monitor_test::Emulation;
using monitor_test::Environment;
using vemtic::log::Capture;
using vemtic::log::Severity;

const char kDefaults[] = "system information read process failed - continuing with default values";

// The emulations of `env` get the panel configuration's user configuration and the camera
// client, as the program's own.
void AttachClients(Environment& env, uint16_t panelcfg_port) {
  vemtic::settings::SetPort(62110, panelcfg_port);
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  vemtic::settings::SetPort(53159, vemtic::test::FreeTcpPort());
  panelcfg_client::InstallPanelcfgClient(nullptr);
  env.services = panelcfg_client::UserConfigServices(camclient::CameraClientServices(*env.services));
}

TEST(MonitorWithClients, IdentityFromPanelcfg) {
  panelcfg::test::ServiceFixture panelcfg;
  panelcfg.ReadEeprom(panelcfg::test::HorskDisplayText());
  Environment env;
  AttachClients(env, panelcfg.port);
  Capture log;
  {
    Emulation e(env);
    ASSERT_NE(e.handle, nullptr);
    auto* config = monitor_user_config(&e.Container());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getHwSerialNo(), "1234567");
    struct stat st {};
    EXPECT_EQ(::stat(vemtic::settings::SystemPath("/tmp/wayland_is_ready").c_str(), &st), 0);
  }
  EXPECT_FALSE(log.Contains(Severity::error, kDefaults));
  panelcfg_client::InstallPanelcfgClient(nullptr);
}

TEST(MonitorWithClients, DefaultsWithoutPanelcfg) {
  Environment env;
  AttachClients(env, vemtic::test::FreeTcpPort());
  vemtic::ManualClock clock(1000000000LL);
  vemtic::ScopedClock use(clock);
  Capture log;
  {
    Emulation e(env);
    ASSERT_NE(e.handle, nullptr);
    EXPECT_EQ(clock.MonotonicNs() - 1000000000LL, 20 * 250 * 1000000LL);
    EXPECT_EQ(log.Count(Severity::error, "GRPC rpc RequestUserConfig failed: 14: "), 20u);
  }
  EXPECT_TRUE(log.Contains(Severity::error, kDefaults));
  panelcfg_client::InstallPanelcfgClient(nullptr);
}

}  // namespace
