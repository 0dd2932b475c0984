// The camera start thread on scripted pings and article read-outs: which viewer starts for
// which code, retries, the camera type in the configuration, and the viewers stopped at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_monitor.h"
#include "camhub_server/camhub_program.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::CommandResult;
using vemtic::log::Capture;
using vemtic::log::Severity;

TEST(ArticleOutput, CodeFromTheReadOutLine) {
  const struct {
    const char* output;
    std::optional<std::string> code;
  } cases[] = {
      {"Article code is..........90000021\n", "90000021"},
      {"Article code is..........-NA-\n", "-NA-"},
      {"Article code is..........not readable\n", "not readable"},
      {"[ERRO] cam0 connect took long\nArticle code is..........90000011\n", "90000011"},
      {"Article code is..........90000012", "90000012"},  // no line end: nothing is cut off
      {"Article code is..........90000013\r\n", "90000013"},
      {"Article code is..........\n", ""},
      {"Article code is\n", ""},
      {"The camera connection [127.0.0.70, 53252] is not working!\n", std::nullopt},
      {"see Article code is..........90000021\n", std::nullopt},
      {"", std::nullopt},
      {"\x01\xff junk\n\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(camhub::ParseArticleOutput(c.output), c.code) << c.output;
}

TEST(ArticleOutput, CodeTables) {
  for (const char* code : {"90000011", "90000012", "90000013", "90000014", "90000015"}) {
    EXPECT_EQ(camhub::ViewerForArticle(code), "qtx_camera2") << code;
  }
  for (const char* code : {"90000021", "-NA-"}) EXPECT_EQ(camhub::ViewerForArticle(code), "qtx_camera3") << code;
  for (const char* code : {"90000010", "90000016", "-na-", " 90000021", "not readable", ""}) {
    EXPECT_EQ(camhub::ViewerForArticle(code), "") << code;
  }
}

struct Camera {
  int number;
  std::string ip;
};

std::string ConfigJson(const std::vector<Camera>& cameras) {
  std::string text = "{\n  \"camera_configs\": {\n";
  for (size_t i = 0; i < cameras.size(); ++i) {
    const Camera& c = cameras[i];
    text += "    \"cam" + std::to_string(c.number) + "\": {\"cam_num\": \"" + std::to_string(c.number) +
            "\", \"cam_type\": \"unknown\", \"ip_address\": \"" + c.ip +
            "\", \"udp_port\": \"53260\", \"tcp_port\": \"53252\", \"keep_alive_port\": \"" +
            std::to_string(53160 + c.number) +
            "\", \"loglevel\": \"ERROR\", \"logfile\": \"\", \"sa_brightness\": \"50\", \"sa_cam_on\": \"false\", "
            "\"sa_flip\": \"false\", \"sa_mirror\": \"false\"}" +
            (i + 1 < cameras.size() ? ",\n" : "\n");
  }
  return text + "  },\n  \"screen_width\": \"800\", \"screen_height\": \"480\", \"is_portrait\": \"false\"\n}\n";
}

// Records every command and the time on the clock in force (microseconds) of every start.
class TimedRunner : public vemtic::RecordingCommandRunner {
 public:
  int Start(const std::vector<std::string>& argv) override {
    start_us.push_back(vemtic::MonotonicNs() / 1000);
    return RecordingCommandRunner::Start(argv);
  }
  std::vector<int64_t> start_us;
};

class StartTest : public ::testing::Test {
 protected:
  void Configure(const std::vector<Camera>& cameras) {
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/etc/korvalde/camera_config.json"), ConfigJson(cameras)));
    config_ = std::make_unique<CameraConfiguration>();
    starter_ = std::make_unique<camhub::CameraStarter>(*config_, stop_);
    starter_->setTerminate([this](int pid) { terminated_.push_back(pid); });
    starter_->setAlive([this](int) { return alive_; });
  }
  std::string Flag(int camera) const {
    return vemtic::settings::SystemPath("/tmp/qtx_camera_" + std::to_string(camera) + "_is_ready");
  }
  // Pings answer for the reachable addresses; article reads print the scripted output.
  void Script() {
    runner_.SetResponder([this](const std::vector<std::string>& argv) {
      CommandResult result;
      result.started = true;
      result.exit_code = 0;
      if (argv[0] == "ping") {
        result.exit_code = reachable_.count(argv.back()) ? 0 : 1;
      } else if (argv[0] == viewer("qtx_camera2")) {
        auto it = articles_.find(argv[1]);
        if (it == articles_.end()) {
          result.started = false;
        } else {
          result.output = it->second;
        }
      }
      return result;
    });
  }
  static std::string viewer(const std::string& name) {
    return vemtic::settings::SystemPath("/opt/korvalde/camhub/" + name);
  }
  int CountCalls(const std::string& program) {
    int count = 0;
    for (const auto& call : runner_.Calls()) count += call[0] == program;
    return count;
  }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_;
  vemtic::ScopedClock scoped_clock_{clock_};
  TimedRunner runner_;
  vemtic::ScopedCommandRunner scoped_runner_{runner_};
  std::atomic<bool> stop_{false};
  std::unique_ptr<CameraConfiguration> config_;
  std::unique_ptr<camhub::CameraStarter> starter_;
  std::vector<int> terminated_;
  bool alive_ = true;  // the viewers started so far still run
  std::set<std::string> reachable_;
  std::map<std::string, std::string> articles_;
};

TEST_F(StartTest, StartsTheViewerOfTheGenerationAndRecordsTheType) {
  Configure({{0, "127.0.0.70"}, {1, "127.0.0.71"}, {2, "127.0.0.72"}});
  reachable_ = {"127.0.0.70", "127.0.0.71", "127.0.0.72"};
  articles_ = {{"127.0.0.70", "Article code is..........90000013\n"},
               {"127.0.0.71", "Article code is..........-NA-\n"},
               {"127.0.0.72", "Article code is..........90000021\n"}};
  Script();
  starter_->Pass();
  const auto calls = runner_.Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"ping", "-c", "1", "-W", "1", "127.0.0.70"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{viewer("qtx_camera2"), "127.0.0.70", "53252", "-n0", "--article"}));
  EXPECT_EQ(runner_.Started(), (std::vector<std::vector<std::string>>{{viewer("qtx_camera2"), "-c", "-n0"},
                                                                      {viewer("qtx_camera3"), "-c", "-n1"},
                                                                      {viewer("qtx_camera3"), "-c", "-n2"}}));
  CameraConfiguration reread;
  EXPECT_EQ(reread.getCameraType(0), "qtx_camera2");
  EXPECT_EQ(reread.getCameraType(1), "qtx_camera3");
  EXPECT_EQ(reread.getCameraType(2), "qtx_camera3");
  // Started cameras cost nothing in later passes.
  runner_.Clear();
  starter_->Pass();
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(runner_.Started().empty());
}

TEST_F(StartTest, UnreachableUnreadableAndUnknownCamerasAreTriedAgain) {
  Configure({{0, "127.0.0.70"}, {1, "127.0.0.71"}, {2, "127.0.0.72"}, {3, "127.0.0.73"}, {4, "127.0.0.74"}});
  reachable_ = {"127.0.0.71", "127.0.0.72", "127.0.0.73", "127.0.0.74"};
  articles_ = {{"127.0.0.71", "Article code is..........not readable\n"},
               {"127.0.0.72", "Article code is..........12345678\n"},
               {"127.0.0.73", "The camera connection [127.0.0.73, 53252] is not working!\n"}};
  // 127.0.0.74: the article read cannot start.
  Script();
  Capture log;
  starter_->Pass();
  starter_->Pass();
  EXPECT_TRUE(runner_.Started().empty());
  EXPECT_EQ(CountCalls("ping"), 10);
  EXPECT_EQ(CountCalls(viewer("qtx_camera2")), 8);
  EXPECT_EQ(log.Count(Severity::error, "no matching camera article code found: not readable"), 4u);
  EXPECT_EQ(log.Count(Severity::error, "no matching camera article code found: 12345678"), 2u);
  EXPECT_EQ(log.Count(Severity::error, "no matching camera article code found"), 6u);
  // The camera that comes up later is started in the next pass.
  reachable_.insert("127.0.0.70");
  articles_["127.0.0.70"] = "Article code is..........90000011\n";
  starter_->Pass();
  ASSERT_EQ(runner_.Started().size(), 1u);
  EXPECT_EQ(runner_.Started()[0][2], "-n0");
}

TEST_F(StartTest, InvalidAddressIsNeverPingedAndCameraTenHasItsOwnFlag) {
  Configure({{0, "127.0.0.70 -c 9"}, {10, "127.0.0.80"}, {9, "127.0.0.79"}});
  reachable_ = {"127.0.0.80", "127.0.0.79"};
  articles_ = {{"127.0.0.80", "Article code is..........90000021\n"}, {"127.0.0.79", "Article code is..........90000014\n"}};
  Script();
  starter_->Pass();
  starter_->Pass();
  for (const auto& call : runner_.Calls()) EXPECT_NE(call.back(), "127.0.0.70 -c 9");
  EXPECT_EQ(runner_.Started(), (std::vector<std::vector<std::string>>{{viewer("qtx_camera3"), "-c", "-n10"},
                                                                      {viewer("qtx_camera2"), "-c", "-n9"}}));
  EXPECT_EQ(starter_->started(), (std::map<int, int>{{9, 1}, {10, 1}}));
}

TEST_F(StartTest, RunStopsAtThePassStartAndTerminatesOnlyItsViewers) {
  Configure({{0, "127.0.0.70"}, {1, "127.0.0.71"}});
  reachable_ = {"127.0.0.70"};
  articles_ = {{"127.0.0.70", "Article code is..........90000021\n"}};
  Script();
  std::thread thread([this] { starter_->Run(); });
  // Passes run on the manual clock; wait until a few have been made.
  for (int i = 0; i < 20000 && CountCalls("ping") < 6; ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
  stop_.store(true);
  thread.join();
  EXPECT_GE(CountCalls("ping"), 6);
  EXPECT_EQ(runner_.Started().size(), 1u);
  EXPECT_EQ(terminated_, std::vector<int>{1});
  // Nothing is run by name: no killall.
  for (const auto& call : runner_.Calls()) EXPECT_NE(call[0], "killall");
}

// A viewer that ends without its quit path is reported, the ready flag it left is removed (no
// client takes it for a running viewer), and the camera is pinged, read and started again: at
// once after a long run, after a pause when it died soon after its start.
TEST_F(StartTest, ADeadViewerIsReportedAndStartedAgain) {
  Configure({{0, "127.0.0.70"}});
  reachable_ = {"127.0.0.70"};
  articles_ = {{"127.0.0.70", "Article code is..........90000021\n"}};
  Script();
  starter_->Pass();
  ASSERT_EQ(runner_.Started().size(), 1u);
  ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/tmp/qtx_camera_0_is_ready"), ""));
  starter_->Pass();
  EXPECT_EQ(runner_.Started().size(), 1u);
  Capture log;
  clock_.AdvanceMs(60000);  // a long run
  alive_ = false;
  runner_.Clear();
  starter_->Pass();
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: its viewer (process 1) has died; starting it again"));
  EXPECT_FALSE(std::filesystem::exists(Flag(0)));
  EXPECT_EQ(CountCalls("ping"), 1);
  EXPECT_EQ(runner_.Started(), (std::vector<std::vector<std::string>>{{viewer("qtx_camera3"), "-c", "-n0"}}));
  // A viewer that dies before it ever showed its flag, at once, is started again one second on.
  runner_.Clear();
  starter_->Pass();
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: its viewer (process 1) has died 0 ms after its start, 1 time "
                                            "in a row; starting it again in 1 s"));
  EXPECT_TRUE(runner_.Started().empty());
  EXPECT_TRUE(runner_.Calls().empty());
  clock_.AdvanceMs(999);
  starter_->Pass();
  EXPECT_TRUE(runner_.Started().empty());
  clock_.AdvanceMs(1);
  starter_->Pass();
  EXPECT_EQ(runner_.Started().size(), 1u);
  EXPECT_EQ(log.Count(Severity::error, "has died"), 2u);
}

// A viewer that dies at once every time, with camhub's one-second passes on the test's clock:
// it is started again after 1, 2, 4 ... s, never more than 60 s apart, each pause said at ERROR;
// 6 starts in the first 50 s instead of one a second.
TEST_F(StartTest, AViewerThatDiesAtOnceIsStartedAgainAfterGrowingPauses) {
  Configure({{0, "127.0.0.70"}});
  reachable_ = {"127.0.0.70"};
  articles_ = {{"127.0.0.70", "Article code is..........90000021\n"}};
  Script();
  starter_->setAlive([](int) { return false; });
  Capture log;
  // The passes as the thread makes them: one, then a second's sleep (which moves the test's clock).
  while (clock_.MonotonicNs() < 200'000'000'000) {
    starter_->Pass();
    camhub::SleepMs(1000);
  }
  const std::vector<int64_t> expected_us = {0,          2'000'000,  5'000'000,   10'000'000, 19'000'000,
                                            36'000'000, 69'000'000, 130'000'000, 191'000'000};
  EXPECT_EQ(runner_.start_us, expected_us);
  EXPECT_EQ(std::count_if(runner_.start_us.begin(), runner_.start_us.end(), [](int64_t us) { return us < 50'000'000; }),
            6);
  for (const char* pause : {"in 1 s", "in 2 s", "in 4 s", "in 8 s", "in 16 s", "in 32 s"}) {
    EXPECT_EQ(log.Count(Severity::error, std::string("; starting it again ") + pause), 1u) << pause;
  }
  EXPECT_EQ(log.Count(Severity::error, "; starting it again in 60 s"), 3u);  // after the deaths at 70, 131 and 192 s
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: its viewer (process 1) has died 1000 ms after its start, 8 "
                                            "times in a row; starting it again in 60 s"));
}

// A viewer that removed its flag and ended (the quit path) was told to end: reported, and left so.
TEST_F(StartTest, AViewerThatQuitStaysEnded) {
  Configure({{0, "127.0.0.70"}});
  reachable_ = {"127.0.0.70"};
  articles_ = {{"127.0.0.70", "Article code is..........-NA-\n"}};
  Script();
  starter_->Pass();
  ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare("/tmp/qtx_camera_0_is_ready"), ""));
  starter_->Pass();
  ASSERT_EQ(std::remove(Flag(0).c_str()), 0);
  alive_ = false;
  Capture log;
  runner_.Clear();
  starter_->Pass();
  starter_->Pass();
  EXPECT_TRUE(log.Contains(Severity::warning, "Camera 0: its viewer (process 1) has quit"));
  EXPECT_FALSE(log.Contains(Severity::error, "has died"));
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(runner_.Started().empty());
  EXPECT_TRUE(starter_->started().empty());
}

TEST_F(StartTest, NoCameraConfiguredOnlySleepsUntilStopped) {
  Configure({});
  Script();
  std::thread thread([this] { starter_->Run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop_.store(true);
  thread.join();
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_TRUE(terminated_.empty());
}

}  // namespace
