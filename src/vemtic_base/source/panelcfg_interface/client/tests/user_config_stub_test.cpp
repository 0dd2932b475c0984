// The user configuration stub: the user data file in a temporary root, the camera flags and
// the forwarding results.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include "display_std_lib/logging.h"
#include "panelcfg/config_file.h"
#include "panelcfg/config_holders.h"
#include "panelcfg_client/user_config_stub.h"
#include "vemtic_test/temp_root.h"

namespace panelcfg_client {
namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

// Fixture for the stub tests: each test gets its own root folder and a client whose calls fail
// fast, so the results do not depend on a running panelcfg. The stub is built inside the test
// body, after the client is installed, because its constructor makes a default client when it
// finds none.
class StubTest : public ::testing::Test {
 protected:
  StubTest() : file_(root_.Prepare("/etc/korvalde/user_data.json")) {
    // Nothing listens on this port: every forwarded call fails at once.
    InstallPanelcfgClient(std::make_unique<PanelcfgClient>(vemtic::test::FreeTcpPort(), std::chrono::milliseconds(200)));
    // The hook runs once for each replacement of a file, so writes_ counts real writes and lets a
    // test prove that nothing was written.
    panelcfg::SetBeforeReplaceHook([this] { ++writes_; });
  }
  ~StubTest() override {
    // The hook captures this, so it has to go before the fixture does. The stubs are locals of the
    // test bodies, so their workers are already joined here.
    panelcfg::SetBeforeReplaceHook(nullptr);
    InstallPanelcfgClient(nullptr);
  }
  // The four values of the file, or an empty text when it is not the file's format.
  std::string Values() {
    boost::property_tree::ptree tree;
    std::istringstream in(vemtic::test::ReadFile(file_));
    try {
      boost::property_tree::read_json(in, tree);
      // The limit comes first, so a fresh file reads as "4,0,0,0,0". A missing key makes get
      // throw, which ends in the empty text.
      std::string out = tree.get<std::string>("max_user_data");
      for (int i = 0; i < 4; ++i) out += "," + tree.get<std::string>("user_data_" + std::to_string(i));
      return out;
    } catch (const std::exception&) {
      return "";
    }
  }

  vemtic::test::TempRoot root_;
  // Declared after root_, because the constructor takes the path from root_ and members are
  // initialised in declaration order.
  std::string file_;
  // Atomic because the hook fires on the stub's worker thread while the test thread reads the
  // count.
  std::atomic<int> writes_{0};
};

// With no file the lookup gives ENOENT, so the constructor queues a cleared write instead of a
// read.
TEST_F(StubTest, MissingFileIsCreatedWithZeros) {
  Capture log;
  UserConfigStub stub;
  stub.WaitForFile();
  EXPECT_EQ(Values(), "4,0,0,0,0");
  EXPECT_TRUE(log.Contains(Severity::warning, "Creating a new User data file, clearing values!"));
  // rfind with position 0 matches at the start only, so a result of 0 means the file begins with
  // this text. That pins the indent, the key order and the numbers written as quoted strings.
  EXPECT_EQ(vemtic::test::ReadFile(file_).rfind("{\n    \"max_user_data\": \"4\",\n    \"user_data_0\": \"0\"", 0), 0u);
}

// The keys stand out of order and max_user_data is absent, yet the file counts as valid: the stub
// looks up the four user_data keys by name and needs no others.
TEST_F(StubTest, ValuesAreReadAndOnlyChangesWritten) {
  ASSERT_TRUE(vemtic::test::WriteFile(
      file_, "{\"user_data_3\": \"-7\", \"user_data_0\": \"1\", \"user_data_1\": \"2\", \"user_data_2\": \"3\"}"));
  UserConfigStub stub;
  stub.WaitForFile();
  EXPECT_EQ(stub.GetUserValue(0), 1);
  EXPECT_EQ(stub.GetUserValue(3), -7);
  EXPECT_EQ(stub.GetUserValue(4), 0);
  EXPECT_EQ(writes_.load(), 0);
  // The arguments are value, then index. The first call changes slot 2 from 3 to 5 and queues a
  // write; the second finds 5 already there and returns true without queueing, which leaves the
  // count at 1.
  EXPECT_TRUE(stub.SetUserValue(5, 2));
  EXPECT_TRUE(stub.SetUserValue(5, 2));
  stub.WaitForFile();
  EXPECT_EQ(writes_.load(), 1);
  EXPECT_EQ(Values(), "4,1,2,5,-7");
  EXPECT_FALSE(stub.SetUserValue(9, 4));
  stub.WaitForFile();
  EXPECT_EQ(writes_.load(), 1);
}

// The contents cover a value that is no number, text that is no JSON, an empty file, a number
// beyond int32 and brackets that never close. All of them must end in the same way: old bytes
// under "_invalid", zeros in the file and in memory.
TEST_F(StubTest, InvalidFilesAreMovedAsideAndReplaced) {
  const char* contents[] = {"{\"user_data_0\": \"1\", \"user_data_1\": \"2\", \"user_data_2\": \"x\", \"user_data_3\": \"4\"}",
                            "not json", "", "{\"user_data_0\": \"99999999999\"}", "[[[[[[[["};
  for (const char* content : contents) {
    ASSERT_TRUE(vemtic::test::WriteFile(file_, content));
    // The capture starts before the stub, since the worker may log as soon as the constructor has
    // started it.
    Capture log;
    UserConfigStub stub;
    stub.WaitForFile();
    EXPECT_TRUE(log.Contains(Severity::error, "user data file missing or invalid, creating a new one!")) << content;
    EXPECT_EQ(vemtic::test::ReadFile(file_ + "_invalid"), content);
    EXPECT_EQ(Values(), "4,0,0,0,0") << content;
    // In the first content slot 0 holds a good "1" that is read before slot 2 fails, so this shows
    // that a half-read file leaves nothing behind.
    EXPECT_EQ(stub.GetUserValue(0), 0);
  }
}

// A file that is there but cannot be read, or a name that cannot even be looked up, is kept as
// the other programs keep theirs: never moved aside or written, the path and the reason said,
// and the values held in memory (0 until set). None of them ends the program.
TEST_F(StubTest, AFileThatCannotBeReadIsKept) {
  const std::string folder = root_.path() + "/etc/korvalde";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
    std::function<bool()> still_there;
  };
  // The first two cases pass the constructor's stat and fail in the worker's read; the last two
  // already fail in stat, with an error other than ENOENT. Both ways must give the same messages.
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, "no regular file",
       [&] { return std::filesystem::is_fifo(file_); }},
      {"folder", [&] { ASSERT_TRUE(std::filesystem::create_directory(file_)); }, "Is a directory",
       [&] { return std::filesystem::is_directory(file_); }},
      {"loop of links", [&] { ASSERT_EQ(::symlink("user_data.json", file_.c_str()), 0); },
       "Too many levels of symbolic links", [&] { return std::filesystem::is_symlink(file_); }},
      {"no folder on the way", [&] {
         std::filesystem::remove_all(folder);
         ASSERT_TRUE(vemtic::test::WriteFile(folder, "a file where the folder belongs"));
       },
       "Not a directory", [&] { return vemtic::test::ReadFile(folder) == "a file where the folder belongs"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case leaves a plain file where the folder belongs; remove_all takes away either
    // kind, so the order of the cases does not matter.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.make();
    writes_ = 0;
    Capture log;
    {
      // The inner scope ends the stub, and with it the worker, before the log and the file are
      // checked.
      UserConfigStub stub;
      stub.WaitForFile();
      EXPECT_EQ(stub.GetUserValue(0), 0);
      EXPECT_TRUE(stub.SetUserValue(5, 0));
      stub.WaitForFile();
      EXPECT_EQ(stub.GetUserValue(0), 5);
    }
    EXPECT_TRUE(log.Contains(Severity::error, "User data file could not be opened! (" + file_ + ": " + c.reason +
                                                  "); the file is kept as it is"));
    EXPECT_TRUE(log.Contains(Severity::error, "User data file " + file_ + " is not written: it could not be read (" +
                                                  c.reason + "); the user values stay in memory only"));
    EXPECT_FALSE(log.Contains(Severity::error, "user data file missing or invalid"));
    EXPECT_EQ(writes_.load(), 0);
    EXPECT_TRUE(c.still_there());
    EXPECT_FALSE(std::filesystem::exists(file_ + "_invalid"));
  }
}

TEST_F(StubTest, CameraFlagsAndForwardingWithoutPanelcfg) {
  UserConfigStub stub;
  // 9 is the highest camera number accepted and 10 the first refused. The flags live in the stub,
  // so they work with no panelcfg answering.
  EXPECT_TRUE(stub.SetCameraNewStart(9, true));
  EXPECT_TRUE(stub.GetCameraNewStart(9));
  Capture log;
  EXPECT_FALSE(stub.SetCameraNewStart(10, true));
  EXPECT_FALSE(stub.GetCameraNewStart(10));
  EXPECT_EQ(log.Count(Severity::error, "Camera number out of range!"), 2u);
  EXPECT_FALSE(stub.GetCameraCompatibilityMode());
  stub.SetCameraCompatibilityMode(true);
  EXPECT_TRUE(stub.GetCameraCompatibilityMode());
  // A failed call gives -1 where the stub reports success or failure, while the getters checked
  // here give 0.
  EXPECT_EQ(stub.refreshData(), -1);
  EXPECT_EQ(stub.setDisplayVolume(3), -1);
  EXPECT_EQ(stub.getDisplayVolume(), 0);
  EXPECT_EQ(stub.getCameraSABrightness(1), 0);
}

TEST_F(StubTest, PanelcfgAndTheStubReadEachOthersFile) {
  {
    // This stub must be gone before panelcfg's side opens the file, so that the two take turns. A
    // negative number and the largest int32 test the text form in both directions.
    UserConfigStub stub;
    stub.WaitForFile();
    EXPECT_TRUE(stub.SetUserValue(-12, 0));
    EXPECT_TRUE(stub.SetUserValue(2147483647, 3));
    stub.WaitForFile();
  }
  ::UserData panelcfg_side;
  EXPECT_EQ(panelcfg_side.getMaxUserData(), 4u);
  EXPECT_EQ(panelcfg_side.getUserData(0), -12);
  EXPECT_EQ(panelcfg_side.getUserData(3), 2147483647);
  ASSERT_TRUE(panelcfg_side.setUserData(77, 2));
  // A new stub is needed to see the 77, because a stub reads the file once, at its start.
  UserConfigStub again;
  again.WaitForFile();
  EXPECT_EQ(again.GetUserValue(2), 77);
  EXPECT_EQ(again.GetUserValue(0), -12);
  EXPECT_TRUE(vemtic::test::ReadFile(file_ + "_invalid").empty());
}

}  // namespace
}  // namespace panelcfg_client
