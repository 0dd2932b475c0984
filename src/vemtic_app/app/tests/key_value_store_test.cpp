// The host's key/value store against files in a temporary root, and the command keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_app/key_value_store.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::log::Severity;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;

// Every test gets a root of its own, a runner that only records the programs to start, and actions
// that note their calls in `events`. The order of side effects can so be compared without anything
// being stopped or installed.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  KeyValueStoreTest() {
    // The runner is set for the whole process and lives in this object, so the destructor has to
    // take it out again before the member is gone.
    vemtic::SetCommandRunner(&runner);
    actions.camera_close = [this] { events.push_back("camera_close"); };
    actions.suspend_heartbeats = [this] { events.push_back("suspend"); };
    actions.shutdown = [this] { events.push_back("shutdown"); };
    actions.download_install = [this](const std::string& p) {
      events.push_back("install " + p);
      // Two different results show that SetKeyValue hands the action's code back to its caller.
      return p == "pkg.rpm" ? 5u : 0u;
    };
    actions.set_display_role = [this](const std::string& r) { events.push_back("role " + r); };
  }
  ~KeyValueStoreTest() override { vemtic::SetCommandRunner(nullptr); }

  std::string Read(VemticApp::KeyValueStore& store, const std::string& key) {
    // The start value shows that a read always sets its output: a missing key must give the empty
    // text, not leave "unchanged" standing.
    std::string value = "unchanged";
    EXPECT_EQ(store.ReadKeyValue(key, value), 0u);
    return value;
  }

  vemtic::test::TempRoot root;
  std::string path = root.Prepare("/etc/korvalde/legacy_vemtic_app_store.json");
  vemtic::RecordingCommandRunner runner;
  std::vector<std::string> events;
  VemticApp::KeyValueActions actions;
};

TEST_F(KeyValueStoreTest, StoredSetsAreSortedIndentedAndReadBack) {
  VemticApp::KeyValueStore store(path, actions);
  vemtic::log::Capture log;
  EXPECT_EQ(Read(store, "never"), "");
  EXPECT_EQ(store.SetKeyValue("b", "2"), 0u);
  EXPECT_EQ(store.SetKeyValue("a", "1"), 0u);
  EXPECT_EQ(store.SetKeyValue("b", "3"), 0u);
  // "a" comes first although it was set later, and the second set of "b" replaced the first.
  // Unlike the settings file, this one has no line break at the end.
  EXPECT_EQ(ReadFile(path), "{\n    \"a\": \"1\",\n    \"b\": \"3\"\n}");
  EXPECT_EQ(Read(store, "b"), "3");
  // A second store (the next start) sees the file.
  VemticApp::KeyValueStore next(path, actions);
  // The new object gets its content from the file alone, as after a restart.
  next.Load();
  EXPECT_EQ(Read(next, "a"), "1");
  EXPECT_EQ(log.Count(Severity::error, "key/value store"), 0u);
  EXPECT_TRUE(events.empty());
}

TEST_F(KeyValueStoreTest, CorruptMissingAndForeignFiles) {
  VemticApp::KeyValueStore store(path, actions);
  store.SetKeyValue("kept", "yes");
  struct Case {
    const char* content;  // nullptr: file deleted
    bool logged;
    bool file_left;
    const char* kept;     // what "kept" reads afterwards
  };
  // Text that doesn't parse is deleted and memory answers. Text that parses counts as the truth,
  // even when it has no usable "kept", and then memory's "yes" no longer shows.
  const std::vector<Case> cases = {
      {"this is no json", true, false, "yes"},  // deleted, answered from memory
      {"", true, false, "yes"},
      {nullptr, false, false, "yes"},
      {"[1, 2, 3]", false, true, ""},                  // no object: an empty store
      {"{\"kept\": 7, \"x\": \"y\"}", false, true, ""},  // no string: the empty text
      {"\xEF\xBB\xBF{\"kept\": \"bom\"}", false, true, "bom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(deleted)");
    std::filesystem::remove(path);
    if (c.content) {
      ASSERT_TRUE(WriteFile(path, c.content));
    }
    vemtic::log::Capture log;
    // The file was changed behind the store's back, so this passes only if a read looks at the
    // file and not just at memory.
    EXPECT_EQ(Read(store, "kept"), c.kept);
    EXPECT_EQ(log.Contains(Severity::error, "Read access to legacy_vemtic_app key/value store failed (key=kept)"),
              c.logged);
    EXPECT_EQ(std::filesystem::exists(path), c.file_left);
    // A set always keeps working and leaves a file that reads back.
    EXPECT_EQ(store.SetKeyValue("after", "1"), 0u);
    EXPECT_EQ(Read(store, "after"), "1");
    // Puts "yes" back into memory for the next row, as the rows with readable content have
    // replaced it.
    store.SetKeyValue("kept", "yes");
  }
}

TEST_F(KeyValueStoreTest, UnwritableFileKeepsTheValueInMemoryAndNoUtf8IsRefused) {
  VemticApp::KeyValueStore store(path, actions);
  store.SetKeyValue("a", "1");
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);  // the file's place is taken
  {
    vemtic::log::Capture log;
    // The caller gets 0 although nothing was saved; only the log tells.
    EXPECT_EQ(store.SetKeyValue("b", "2"), 0u);
    EXPECT_TRUE(log.Contains(Severity::error, "Write access to legacy_vemtic_app key/value store failed (key=b value=2)"));
  }
  std::filesystem::remove_all(path);
  // The file is missing now, so the answer comes from memory, where the failed write left the
  // value.
  EXPECT_EQ(Read(store, "b"), "2");
  // A value the file cannot hold is refused; the stored ones stay saved.
  store.SetKeyValue("c", "3");
  vemtic::log::Capture log;
  store.SetKeyValue("bad", std::string("\xFF\xFE", 2));
  EXPECT_TRUE(log.Contains(Severity::error, "Write access to legacy_vemtic_app key/value store failed (key=bad"));
  // The refused value is not kept in memory either; there it would make every later write of the
  // whole store fail.
  EXPECT_EQ(Read(store, "bad"), "");
  store.SetKeyValue("d", "4");
  // Each set writes the whole store, so "b", whose own write failed, reaches the disk with the
  // next one.
  EXPECT_EQ(ReadFile(path), "{\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"c\": \"3\",\n    \"d\": \"4\"\n}");
}

TEST_F(KeyValueStoreTest, CommandKeysActAndAreNeverStored) {
  VemticApp::KeyValueStore store(path, actions);
  EXPECT_EQ(store.SetKeyValue("suspend_watchdog", ""), 0u);
  EXPECT_EQ(store.SetKeyValue("suspend_watchdog", "all"), 0u);
  EXPECT_EQ(store.SetKeyValue("set_display_role", "wnx"), 0u);
  EXPECT_EQ(store.SetKeyValue("download_install", "pkg.rpm"), 5u);
  EXPECT_EQ(store.SetKeyValue("download_install", "nothing"), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(runner.Started().empty());
  // The same key is a command with "1" and plain data with "0".
  EXPECT_EQ(store.SetKeyValue("testsys_display_start", "0"), 0u);  // no command: stored
  EXPECT_EQ(Read(store, "testsys_display_start"), "0");
  EXPECT_EQ(events, (std::vector<std::string>{"suspend", "suspend", "role wnx", "install pkg.rpm", "install nothing"}));

  events.clear();
  vemtic::log::Capture log;
  EXPECT_EQ(store.SetKeyValue("testsys_display_start", "1"), 0u);
  EXPECT_TRUE(log.Contains(Severity::warning,
                           "testsys_display_start: stop all qtx_camera2 apps, myself and start panelcfg_gui"));
  // The program's own shutdown comes last, after the camera apps are closed and the heartbeats
  // suspended.
  EXPECT_EQ(events, (std::vector<std::string>{"camera_close", "suspend", "shutdown"}));
  const auto started = runner.Started();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{root.path() + "/etc/init.d/touchfeed", "stop"}));
  EXPECT_EQ(started[1], (std::vector<std::string>{"env", "XDG_RUNTIME_DIR=/run/user/0",
                                                  root.path() + "/opt/korvalde/panelcfg_gui/panelcfg_gui"}));
  // Still the "0" from before: the "1" acted as a command and was not stored.
  EXPECT_EQ(Read(store, "testsys_display_start"), "0");
}

TEST_F(KeyValueStoreTest, ReadsAndSetsFromTwoThreadsLeaveAReadableFile) {
  VemticApp::KeyValueStore store(path, actions);
  std::thread setter([&] {
    for (int i = 0; i < 200; ++i) store.SetKeyValue("k" + std::to_string(i % 7), std::to_string(i));
  });
  std::string value;
  for (int i = 0; i < 200; ++i) store.ReadKeyValue("k3", value);
  // The file may be judged only once the setter has finished.
  setter.join();
  VemticApp::KeyValueStoreData data;
  EXPECT_EQ(VemticApp::LoadKeyValueStore(data, path), 0);
  EXPECT_EQ(data.size(), 7u);
  // k6 gets each i with i % 7 == 6. The last one below 200 is 27 * 7 + 6 = 195, so no late set was
  // lost.
  EXPECT_EQ(data["k6"], "195");
}

}  // namespace
