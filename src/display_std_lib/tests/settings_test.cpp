#include "display_std_lib/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mqueue.h>

#include <cerrno>
#include <cstdlib>

#include "vemtic_test/temp_root.h"

namespace settings = vemtic::settings;

TEST(Settings, DefaultsStandWithoutOverrides) {
  settings::SetRoot("");
  settings::SetQueuePrefix("");
  EXPECT_EQ(settings::SystemPath("/etc/korvalde/touch_config.json"), "/etc/korvalde/touch_config.json");
  EXPECT_EQ(settings::QueueName("/msg_put_queue"), "/msg_put_queue");
  EXPECT_EQ(settings::Port(62100), 62100);
  settings::Reset();
}

TEST(Settings, TempRootRedirectsPathsAndQueues) {
  vemtic::test::TempRoot root;
  EXPECT_EQ(settings::SystemPath("/tmp/wayland_is_ready"), root.path() + "/tmp/wayland_is_ready");
  EXPECT_EQ(settings::SystemPath("relative/file"), "relative/file");
  const std::string q = settings::QueueName("/msg_wd_ps");
  EXPECT_EQ(q, "/" + root.queue_prefix() + "msg_wd_ps");
  EXPECT_EQ(q.find('/', 1), std::string::npos);
}

TEST(Settings, TempRootRemovesTheQueuesItHandedOut) {
  std::string name;
  {
    vemtic::test::TempRoot root;
    name = vemtic::settings::QueueName("/settings_leftover");
    mq_attr attr{};
    attr.mq_maxmsg = 2;
    attr.mq_msgsize = 16;
    mqd_t q = mq_open(name.c_str(), O_CREAT | O_RDWR, 0600, &attr);
    ASSERT_NE(q, (mqd_t)-1);
    mq_close(q);
  }
  errno = 0;
  EXPECT_EQ(mq_open(name.c_str(), O_RDONLY), (mqd_t)-1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Settings, PortOverrides) {
  settings::SetPort(62100, 41234);
  EXPECT_EQ(settings::Port(62100), 41234);
  EXPECT_EQ(settings::Port(62110), 62110);
  settings::SetPort(62100, 0);
  EXPECT_EQ(settings::Port(62100), 62100);
}

TEST(Settings, EnvironmentGivesFirstValues) {
  setenv("VEMTIC_ROOT", "/srv/root/", 1);
  setenv("VEMTIC_QUEUE_PREFIX", "x_", 1);
  setenv("VEMTIC_PORT_5012", "40000", 1);
  setenv("VEMTIC_PORT_62200", "junk", 1);
  settings::Reset();
  EXPECT_EQ(settings::SystemPath("/etc/a"), "/srv/root/etc/a");
  EXPECT_EQ(settings::QueueName("/q"), "/x_q");
  EXPECT_EQ(settings::Port(5012), 40000);
  EXPECT_EQ(settings::Port(62200), 62200);
  unsetenv("VEMTIC_ROOT");
  unsetenv("VEMTIC_QUEUE_PREFIX");
  unsetenv("VEMTIC_PORT_5012");
  unsetenv("VEMTIC_PORT_62200");
  settings::Reset();
}
