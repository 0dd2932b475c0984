/*
 * Checks the settings that redirect system paths, queue names and ports, and the helpers that
 * judge configured paths and read files. Overrides come from the setters, from a TempRoot or from
 * VEMTIC_ environment variables, and they are shared by the whole process. A test that changes
 * them therefore undoes it, by Reset, by clearing the one override, or through the destructor of
 * its TempRoot, which calls Reset.
 */
#include "display_std_lib/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mqueue.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "display_std_lib/regular_file.h"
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
  // The search starts behind the leading slash: Linux accepts no second slash in a queue name, so
  // the prefix has to be joined without one.
  EXPECT_EQ(q.find('/', 1), std::string::npos);
}

TEST(Settings, TempRootRemovesTheQueuesItHandedOut) {
  std::string name;
  {
    vemtic::test::TempRoot root;
    // The destructor of TempRoot unlinks the issued names that carry its prefix. This name is not
    // in its fixed list of system queues, so it goes only because QueueName recorded it.
    name = vemtic::settings::QueueName("/settings_leftover");
    mq_attr attr{};
    attr.mq_maxmsg = 2;
    attr.mq_msgsize = 16;
    mqd_t q = mq_open(name.c_str(), O_CREAT | O_RDWR, 0600, &attr);
    ASSERT_NE(q, (mqd_t)-1);
    // Closing gives back the descriptor only; a POSIX queue lives on until it is unlinked. The
    // ENOENT below therefore comes from the end of the TempRoot scope.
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
  // Port 0 takes the override away, and 62100 stands for itself again.
  settings::SetPort(62100, 0);
  EXPECT_EQ(settings::Port(62100), 62100);
}

TEST(Settings, EnvironmentGivesFirstValues) {
  setenv("VEMTIC_ROOT", "/srv/root/", 1);
  setenv("VEMTIC_QUEUE_PREFIX", "x_", 1);
  setenv("VEMTIC_PORT_5012", "40000", 1);
  setenv("VEMTIC_PORT_62200", "junk", 1);
  // Reset reads the environment anew, so the variables must be set before it. At the end they are
  // unset first and Reset follows, or later tests would still work below /srv/root.
  settings::Reset();
  // The slash that ends the root is dropped: "/srv/root/" and "/etc/a" meet with a single slash.
  EXPECT_EQ(settings::SystemPath("/etc/a"), "/srv/root/etc/a");
  EXPECT_EQ(settings::QueueName("/q"), "/x_q");
  EXPECT_EQ(settings::Port(5012), 40000);
  // "junk" is no port number, so the variable is ignored and the port keeps its own value.
  EXPECT_EQ(settings::Port(62200), 62200);
  unsetenv("VEMTIC_ROOT");
  unsetenv("VEMTIC_QUEUE_PREFIX");
  unsetenv("VEMTIC_PORT_5012");
  unsetenv("VEMTIC_PORT_62200");
  settings::Reset();
}

// Paths that settings files name: taken tidied when absolute, without ".." and inside the root
// also through links; refused with the reason otherwise.
TEST(Settings, SettingsPathsStayBelowTheRoot) {
  vemtic::test::TempRoot root;
  vemtic::test::TempDir outside;
  std::filesystem::create_directories(root.path() + "/var/log");
  ASSERT_EQ(::symlink(outside.path().c_str(), (root.path() + "/var/out").c_str()), 0);
  // A relative link that stays inside, to var/log below the root, as the counterpart of var/out,
  // which leads to another temporary directory.
  ASSERT_EQ(::symlink("log", (root.path() + "/var/in").c_str()), 0);
  struct Case {
    std::string path;
    const char* taken;   // null: refused
    const char* reason;  // the start of the refusal
  };
  // Tidying removes "." and doubled slashes but keeps a slash at the end. A link that stays inside
  // is followed for the check only: "/var/in/app" comes back unchanged. Any ".." is refused
  // wherever it leads, even in "/var/log/../../etc", which would come to "/etc". The length 11
  // keeps the NUL and the "/x" behind it in the string; without it the path would end after 8
  // characters.
  const Case cases[] = {
      {"/var/log/legacy_vemtic_app/", "/var/log/legacy_vemtic_app/", nullptr},
      {"/var//log/./app", "/var/log/app", nullptr},
      {"/var/in/app", "/var/in/app", nullptr},
      {"/", "/", nullptr},
      {"/../../../../../../outside/logdir", nullptr, "it has a \"..\" part"},
      {"/var/log/../../etc", nullptr, "it has a \"..\" part"},
      {"var/log", nullptr, "it is no absolute path"},
      {"", nullptr, "it is no absolute path"},
      {std::string("/var/log\0/x", 11), nullptr, "it holds a NUL character"},
      {"/var/out/logdir", nullptr, "it leads outside "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    const auto taken = settings::SettingsPath(c.path, &why);
    if (c.taken) {
      ASSERT_TRUE(taken.has_value()) << why;
      EXPECT_EQ(*taken, c.taken);
    } else {
      EXPECT_FALSE(taken.has_value());
      EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    }
  }
  std::string why;
  // Only a bare name passes; a folder part or ".." could take the file out of the folder it is
  // joined to.
  EXPECT_TRUE(settings::PlainFileName("app.log", &why));
  EXPECT_FALSE(settings::PlainFileName("../../fn.log", &why));
  EXPECT_FALSE(settings::PlainFileName("..", &why));
  EXPECT_FALSE(settings::PlainFileName("/tmp/fn.log", &why));
}

// The reason a settings file cannot be read, for the log line that names it.
TEST(Settings, UnreadableFilesSayWhy) {
  vemtic::test::TempDir dir;
  std::string text;
  int error = -1;
  EXPECT_EQ(vemtic::ReadRegularFile(dir / "missing.json", 100, text, &error), vemtic::FileRead::missing);
  EXPECT_EQ(error, ENOENT);
  std::filesystem::create_directories(dir / "folder.json");
  EXPECT_EQ(vemtic::ReadRegularFile(dir / "folder.json", 100, text, &error), vemtic::FileRead::not_regular);
  EXPECT_EQ(vemtic::FileReadReason(vemtic::FileRead::not_regular, error), "Is a directory");
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "ok.json", "{}"));
  EXPECT_EQ(vemtic::ReadRegularFile(dir / "ok.json", 100, text, &error), vemtic::FileRead::ok);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(text, "{}");
  // For a failed read the reason is the system's text for the errno value passed in.
  EXPECT_EQ(vemtic::FileReadReason(vemtic::FileRead::failed, EACCES), "Permission denied");
}
