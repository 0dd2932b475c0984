// The firmware check and update of one camera: a fake viewer answers the version queries and
// IS_ONLINE, the updater is scripted through the command runner, unzip is Debian's, and the
// messages are read back from the message queue.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>

#include "camera_bundle_test/bundle_fixture.h"
#include "camhub_server/cam_state_update.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "message_component/test_message_store.h"
#include "monitor_fixture.h"

namespace {

using camhub::CamStateOnline;
using camhub::CamStateUpdate;
using camhub::VersionToNumber;
using camhub::test::Act;
using vemtic::CommandResult;
using vemtic::log::Capture;
using vemtic::log::Severity;

// Both folder names end in a slash, because file names are appended to them directly, as in
// Path(kProjectDir) + "cam_fpga.bin".
const char* const kProjectDir = "/opt/postscript/cam/";
const char* const kSystemDir = "/opt/korvalde/camera_files/";

// The arguments come as FPGA, outer core, article list, while the text puts cam_out first:
// Info("3.2", "4.7", "4712") wants FPGA 3.2 and outer core 4.7. The bundle's own version stays at
// 7, which no test compares with anything.
std::string Info(const std::string& fpga, const std::string& out, const std::string& load_to) {
  return R"({"version": "7", "cam_out": ")" + out + R"(", "cam_fpga": ")" + fpga + R"(", "load_to": ")" + load_to +
         R"("})";
}

// Sets started, so that a failure built with this helper rests on the exit code alone. A runner
// that could not start at all is the separate not_started case further down.
CommandResult Exit(int code) {
  CommandResult r;
  r.started = true;
  r.exit_code = code;
  return r;
}

// A test writes a bundle, queues updater results in exits_ and runs one step. It then judges the
// step by the monitor's state and period, the recorded command lines and the message queue.
class Update : public camhub::test::MonitorFixture {
 protected:
  // The camera starts out with FPGA 3.1, outer core 4.6 and article 4712, and it is online. A
  // bundle made with Info("3.1", "4.6", "4712") therefore asks for nothing, and a test changes one
  // value to provoke one update.
  void SetUp() override {
    ASSERT_TRUE(store_.open());
    camhub::test::CreateReadyFlag(0);
    viewer_.SetFlagText(FPGA_VERSION, "3.1");
    viewer_.SetFlagText(APP_VERSION, "4.6");
    viewer_.SetFlagText(ARTICLE, "4712");
    viewer_.SetFlagText(IS_ONLINE, "yes");
    // unzip really runs, so the repair tests see real files. Any other program counts as the
    // updater and gets a scripted result.
    runner_.SetResponder([this](const std::vector<std::string>& argv) {
      if (argv[0] == "unzip") return real_.Run(argv, std::chrono::seconds(20));
      std::lock_guard<std::mutex> guard(lock_);
      updater_calls_.push_back(argv);
      // The flag is sampled while the updater would be running, since it is down again by the time
      // the step returns.
      updating_seen_.push_back(client().isUpdating());
      // With no result queued the updater succeeds, so tests that expect success leave exits_
      // alone.
      if (exits_.empty()) return Exit(0);
      CommandResult r = exits_.front();
      exits_.pop_front();
      return r;
    });
  }

  // The default images hold one byte each, which is enough to pass the check for empty files. A
  // test passes "" to get a damaged bundle.
  void WriteBundle(const char* dir, const std::string& info, const std::string& fpga = "F",
                   const std::string& out = "O") {
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare(std::string(dir) + "camera_info.json"), info));
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare(std::string(dir) + "cam_fpga.bin"), fpga));
    ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare(std::string(dir) + "cam_out.bin"), out));
  }
  static std::string Path(const std::string& system_path) { return vemtic::settings::SystemPath(system_path); }

  // Runs one step of a fresh update state.
  void StepUpdate() {
    // A new state object is set before each step, so a test whose monitor has already gone on to
    // CamStateOnline can call this again.
    monitor_->setState(std::make_unique<CamStateUpdate>(monitor_.get()));
    monitor_->step();
  }
  // The full command line is compared, order included. Image and version are the parts that vary
  // between the tests; the address, port and index have to agree with the camera that
  // MonitorFixture sets up.
  std::vector<std::string> UpdaterArgs(const std::string& image, const std::string& version) const {
    return {Path("/opt/korvalde/camhub/qtx_camera_update"), "--ip", "192.168.2.50", "--port", "1234", "--index", "0",
            "--updatefile", image, "--updatever", version, "--crc", "0x00000000", "--time", "1546214400"};
  }
  struct Msg {
    uint32_t code;
    uint32_t priority;
    uint32_t index;
    uint32_t version;
    bool operator==(const Msg& o) const {
      return code == o.code && priority == o.priority && index == o.index && version == o.version;
    }
  };
  // The priority is taken from bits 12 to 15 of the flags: 0xA000 >> 12 gives 0xA.
  // UpdaterExitStatusDecides relies on a reading returning just what arrived since the one before,
  // as it expects two messages in each round of its loop.
  std::vector<Msg> Messages() {
    std::vector<Msg> out;
    for (const msg_record_t& r : store_.Records()) {
      out.push_back({r.code, (r.flags >> 12) & 0xf, vemtic::test::MessageStore::Info(r, 0),
                     vemtic::test::MessageStore::Info(r, 1)});
    }
    return out;
  }

  vemtic::test::MessageStore store_;
  vemtic::ProcessCommandRunner real_;
  vemtic::RecordingCommandRunner runner_;
  // Must stay below runner_: members are built in the order of declaration and destroyed in
  // reverse, so the runner exists for as long as it is installed.
  vemtic::ScopedCommandRunner scoped_runner_{runner_};
  std::mutex lock_;
  // Results for the coming updater calls, first one first; each serves a single call.
  std::deque<CommandResult> exits_;
  std::vector<std::vector<std::string>> updater_calls_;
  std::vector<bool> updating_seen_;
};

TEST_F(Update, UpToDateCameraRunsNoUpdaterAndGoesOnline) {
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4711 4712"));
  Capture log;
  StepUpdate();
  EXPECT_TRUE(In<CamStateOnline>());
  // Period 0 belongs to a check that ran to its end. The tests see 250 where a step failed or the
  // article did not match.
  EXPECT_EQ(monitor_->period(), 0);
  EXPECT_TRUE(updater_calls_.empty());
  EXPECT_TRUE(log.Contains(Severity::info, "Camera 0: CAMERA STATE UPDATE"));
  EXPECT_TRUE(log.Contains(Severity::info, "Camera 0: Camera FPGA Software is up-to-date: 3.1"));
  EXPECT_TRUE(log.Contains(Severity::info, "Camera 0: Camera Outercore Software is up-to-date: 4.6"));
  EXPECT_EQ(FlagCalls(IS_ONLINE), 2u);  // once in each wait
  EXPECT_FALSE(client().isUpdating());
  EXPECT_TRUE(Messages().empty());
  // The streaming setting is read from the camera itself before anything is written.
  bool stream_read = false;
  for (const auto& c : viewer_.Calls()) {
    // Each Bool call overwrites the result, so the last one decides. It has to be a forced read
    // (c.set is false) of STREAM, not a write.
    if (c.method == "Bool") stream_read = c.instr_type == STREAM && c.force && !c.set && c.value == "false";
  }
  EXPECT_TRUE(stream_read);
}

TEST_F(Update, ApplicationZeroGetsTheOuterCoreFirstThenTheFpgaAndNoSecondOuter) {
  // Version 0.0 turns the order round: with any other installed version in these tests the FPGA is
  // flashed before the outer core.
  viewer_.SetFlagText(APP_VERSION, "0.0");
  WriteBundle(kProjectDir, Info("3.2", "4.7", "4712"));
  StepUpdate();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(monitor_->period(), 0);
  const std::string dir = Path(kProjectDir);
  // The fake viewer goes on answering 0.0 after the first flash, so another comparison with 4.7
  // would find a difference again. Two calls in total show that the outer core is not flashed a
  // second time.
  ASSERT_EQ(updater_calls_.size(), 2u);
  EXPECT_EQ(updater_calls_[0], UpdaterArgs(dir + "cam_out.bin", "4.7"));
  EXPECT_EQ(updater_calls_[1], UpdaterArgs(dir + "cam_fpga.bin", "3.2"));
  EXPECT_EQ(updating_seen_, (std::vector<bool>{true, true}));
  EXPECT_FALSE(client().isUpdating());
  // A start message carries the installed version, a result message the wanted one. For the FPGA
  // that is 3 * 65536 + 1 = 196609 and then 196610; the outer core starts from 0 because of its
  // 0.0.
  const std::vector<Msg> expected = {
      {kMsgOuterUpdateStarted, 0x4, 0, 0},
      {kMsgOuterUpdated, 0x4, 0, static_cast<uint32_t>(VersionToNumber("4.7"))},
      {kMsgFpgaUpdateStarted, 0x4, 0, static_cast<uint32_t>(VersionToNumber("3.1"))},
      {kMsgFpgaUpdated, 0x4, 0, static_cast<uint32_t>(VersionToNumber("3.2"))},
  };
  EXPECT_EQ(Messages(), expected);
}

TEST_F(Update, UpdaterExitStatusDecides) {
  struct Case {
    const char* name;
    CommandResult result;
    bool ok;
  };
  CommandResult not_started;
  not_started.started = false;
  // Exit codes 0 and 3 are the successes. 128 + 9 = 137 is the shell's way of reporting a process
  // ended by signal 9, and it fails like any other code.
  const Case cases[] = {
      {"exit 0", Exit(0), true},          {"exit 3: already up to date", Exit(3), true},
      {"exit 13", Exit(13), false},       {"killed by a signal", Exit(128 + 9), false},
      {"cannot start", not_started, false},
  };
  WriteBundle(kProjectDir, Info("3.2", "4.6", "4712"));  // only the FPGA differs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture log;
    // One result is enough, as one image differs. A second updater call would get the default exit
    // 0, and the size check below would catch it.
    exits_ = {c.result};
    updater_calls_.clear();
    StepUpdate();
    ASSERT_EQ(updater_calls_.size(), 1u);
    EXPECT_EQ(updater_calls_[0], UpdaterArgs(Path(kProjectDir) + "cam_fpga.bin", "3.2"));
    EXPECT_FALSE(client().isUpdating());
    const std::vector<Msg> messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, kMsgFpgaUpdateStarted);
    const uint32_t v = static_cast<uint32_t>(VersionToNumber("3.2"));
    if (c.ok) {
      EXPECT_TRUE(In<CamStateOnline>());
      EXPECT_EQ(monitor_->period(), 0);
      // Success is sent with priority 0x4, failure with 0xA; both name the wanted version 3.2,
      // even when the flash did not take place.
      EXPECT_EQ(messages[1], (Msg{kMsgFpgaUpdated, 0x4, 0, v}));
      EXPECT_TRUE(log.Contains(Severity::info, "Camera 0: Updated Camera FPGA Software successful to: 3.2"));
    } else {
      EXPECT_TRUE(In<CamStateUpdate>());
      EXPECT_EQ(monitor_->period(), 250);
      EXPECT_EQ(messages[1], (Msg{kMsgFpgaUpdateFailed, 0xA, 0, v}));
      EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: Updating Camera FPGA Software failed! Update Version: 3.2; "
                                                "Update Status: " + std::to_string(c.result.exit_code)));
    }
  }
}

TEST_F(Update, OuterCoreFailureSendsItsOwnMessages) {
  WriteBundle(kProjectDir, Info("3.1", "4.7", "4712"));
  // The FPGA version matches the bundle, so this one result goes to the outer core's update.
  exits_ = {Exit(13)};
  StepUpdate();
  EXPECT_TRUE(In<CamStateUpdate>());
  const std::vector<Msg> expected = {
      {kMsgOuterUpdateStarted, 0x4, 0, static_cast<uint32_t>(VersionToNumber("4.6"))},
      {kMsgOuterUpdateFailed, 0xA, 0, static_cast<uint32_t>(VersionToNumber("4.7"))},
  };
  EXPECT_EQ(Messages(), expected);
}

TEST_F(Update, WithoutAConfiguredAddressNothingIsFlashed) {
  // An empty optional stands for a camera without an address. The update is given up before the
  // updater is launched, yet it ends with the same failure message as a failed flash.
  monitor_->setAddressLookup([](int) { return std::optional<camhub::CameraAddress>(); });
  WriteBundle(kProjectDir, Info("3.2", "4.6", "4712"));
  Capture log;
  StepUpdate();
  EXPECT_TRUE(updater_calls_.empty());
  EXPECT_TRUE(In<CamStateUpdate>());
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: No address configured for the camera!"));
  EXPECT_EQ(Messages().back().code, kMsgFpgaUpdateFailed);
}

TEST_F(Update, ArticleNotInLoadToGoesOnlineWithoutUpdate) {
  // 47120 begins with 4712 but is another article, so a search for part of the text would match
  // wrongly. The versions 9.9 differ from the camera's, so a skipped article check would show up
  // as updater calls.
  WriteBundle(kProjectDir, Info("9.9", "9.9", "4711  47120"));
  Capture log;
  StepUpdate();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(monitor_->period(), 250);
  EXPECT_TRUE(updater_calls_.empty());
  EXPECT_TRUE(log.Contains(Severity::warning, "Camera 0: No matching camera connected, wrong article code! 4712"));
  EXPECT_FALSE(client().isUpdating());
}

TEST_F(Update, ProjectBundleComesBeforeTheSystemBundle) {
  // The two bundles want different versions, so the recorded image path and version both tell
  // which one was used.
  WriteBundle(kSystemDir, Info("5.5", "5.5", "4712"));
  WriteBundle(kProjectDir, Info("3.2", "4.6", "4712"));
  StepUpdate();
  ASSERT_EQ(updater_calls_.size(), 1u);
  EXPECT_EQ(updater_calls_[0], UpdaterArgs(Path(kProjectDir) + "cam_fpga.bin", "3.2"));
  // Without the project's file the system's is taken, with its own images.
  std::filesystem::remove(Path(kProjectDir) + "camera_info.json");
  updater_calls_.clear();
  StepUpdate();
  // 5.5 differs from both installed versions, so both images are flashed, in the usual order: FPGA
  // first, then outer core.
  ASSERT_EQ(updater_calls_.size(), 2u);
  EXPECT_EQ(updater_calls_[0], UpdaterArgs(Path(kSystemDir) + "cam_fpga.bin", "5.5"));
  EXPECT_EQ(updater_calls_[1], UpdaterArgs(Path(kSystemDir) + "cam_out.bin", "5.5"));
}

TEST_F(Update, NoBundleAnywhereKeepsTheStateAndRetries) {
  Capture log;
  StepUpdate();
  auto* state = monitor_->state();
  EXPECT_TRUE(In<CamStateUpdate>());
  EXPECT_EQ(monitor_->period(), 250);
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: Could not find a camera software!"));
  monitor_->step();
  // Comparing the pointers shows that the very same state object stays in place, not a new one of
  // the same type.
  EXPECT_EQ(monitor_->state(), state);  // unchanged
  // The lock can be taken, so the failed steps have given the mutex back; kept, it would block
  // every other camera's update.
  EXPECT_TRUE(update_mutex_.try_lock());
  update_mutex_.unlock();
}

TEST_F(Update, FailedVersionQueryKeepsTheStateAndReleasesTheMutex) {
  WriteBundle(kProjectDir, Info("3.2", "4.6", "4712"));
  struct Case {
    InstrFlagType type;
    const char* log;
  };
  const Case cases[] = {{FPGA_VERSION, "Camera 0: Could not send FlagCommand FPGA_VERSION!"},
                        {APP_VERSION, "Camera 0: Could not send FlagCommand APP_VERSION!"},
                        {ARTICLE, "Camera 0: Could not send FlagCommand ARTICLE!"}};
  for (const Case& c : cases) {
    Capture log;
    // The key is the method name and the flag's number. Each entry scripts one answer, so just
    // this query fails, and the next round starts with a viewer that answers normally.
    viewer_.Script("Flag/" + std::to_string(c.type), Act::kCancelled);
    // StepUpdate is not used here because the state's address has to be noted between setting the
    // state and stepping it.
    monitor_->setState(std::make_unique<CamStateUpdate>(monitor_.get()));
    auto* state = monitor_->state();
    monitor_->step();
    EXPECT_EQ(monitor_->state(), state);
    EXPECT_EQ(monitor_->period(), 250);
    EXPECT_TRUE(log.Contains(Severity::warning, c.log));
    EXPECT_TRUE(update_mutex_.try_lock());
    update_mutex_.unlock();
  }
  EXPECT_TRUE(updater_calls_.empty());
}

TEST_F(Update, CameraThatDoesNotComeBackFailsAfter21TriesAnd20Waits) {
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4712"));
  viewer_.SetFlagText(IS_ONLINE, "no");
  const int64_t start = ElapsedMs();
  StepUpdate();
  EXPECT_EQ(FlagCalls(IS_ONLINE), 21u);
  // The first try comes at once and a wait lies between two tries, so 21 tries take 20 * 250 =
  // 5000 ms on the test's clock.
  EXPECT_EQ(ElapsedMs() - start, 20 * 250);
  EXPECT_TRUE(In<CamStateUpdate>());
  EXPECT_EQ(monitor_->period(), 250);
  EXPECT_FALSE(client().isUpdating());
  for (const auto& c : viewer_.Calls()) {
    if (c.instr_type == IS_ONLINE && c.method == "Flag") {
      EXPECT_TRUE(c.force);
    }
  }
  // Coming back on the 21st try is in time.
  viewer_.ClearCalls();
  viewer_.SetFlagText(IS_ONLINE, "yes");
  // These 20 entries are used up by the first 20 tries; the 21st gets the "yes" set above. The
  // calls were cleared before, so the count below starts from zero.
  for (int i = 0; i < 20; ++i) viewer_.Script("Flag/15", Act::kEcho, "no");
  StepUpdate();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(FlagCalls(IS_ONLINE), 22u);  // 21 in the first wait, 1 in the second
}

TEST_F(Update, OnlyOneCameraUpdatesAtATime) {
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4712"));
  monitor_->setState(std::make_unique<CamStateUpdate>(monitor_.get()));
  // The test holds the mutex in the place of another camera that is updating.
  update_mutex_.lock();
  std::atomic<bool> done{false};
  std::thread thread([&] {
    monitor_->step();
    done = true;
  });
  // Real time, to let the thread reach the mutex. The empty call list then shows that the step
  // waits before its first query to the viewer, not merely before flashing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  EXPECT_TRUE(viewer_.Calls().empty());
  update_mutex_.unlock();
  thread.join();
  EXPECT_TRUE(In<CamStateOnline>());
}

TEST_F(Update, InvalidInfoFileIsMovedAsideAndTheNextAttemptTakesTheSystemBundle) {
  WriteBundle(kSystemDir, Info("3.1", "4.6", "4712"));
  // The text is valid JSON but lacks "load_to", which is enough for the file to be refused.
  WriteBundle(kProjectDir, R"({"version": "1", "cam_out": "2", "cam_fpga": "3"})");
  const std::string project_info = Path(kProjectDir) + "camera_info.json";
  // An older rejected file is already there; the new one has to replace it, or moving it aside
  // would fail from the second time on.
  ASSERT_TRUE(vemtic::test::WriteFile(project_info + "_invalid", "older"));
  Capture log;
  StepUpdate();
  EXPECT_TRUE(log.Contains(Severity::error, "camera json config file missing or invalid!"));
  EXPECT_TRUE(log.Contains(Severity::error, "Camera 0: Could not read camera software config!"));
  EXPECT_FALSE(std::filesystem::exists(project_info));
  EXPECT_EQ(vemtic::test::ReadFile(project_info + "_invalid"), R"({"version": "1", "cam_out": "2", "cam_fpga": "3"})");
  // Without "load_to" nothing matches the article: online, no update.
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(monitor_->period(), 250);
  EXPECT_TRUE(updater_calls_.empty());
  log.Clear();
  // The project's file is gone now, so this step reads the system bundle. Its versions equal the
  // camera's, hence period 0 in place of 250.
  StepUpdate();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(monitor_->period(), 0);
  EXPECT_TRUE(log.Contains(Severity::info, "Camera 0: Camera FPGA Software is up-to-date: 3.1"));
}

TEST_F(Update, ReadConfigOfAMissingFileFailsSilently) {
  CamStateUpdate state(monitor_.get());
  Capture log;
  // A missing file is an ordinary case, as a bundle may lie in either folder, so it gives false
  // without a log line. An invalid file, by contrast, is reported at ERROR.
  EXPECT_FALSE(state.ReadConfig(Path("/nowhere/camera_info.json")));
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(state.loadTo(), "");
}

// Makes cam_sb.zip in dir with the given entries (name, content) through Python's zipfile.
void MakeZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names and contents are put into the script between single quotes, so they must hold no single
  // quote, backslash or line end. The archive's path goes in as an argument and is free of that
  // rule.
  std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, content] : entries) {
    script += "z.writestr('" + name + "', '" + content + "')\n";
  }
  script += "z.close()\n";
  vemtic::ProcessCommandRunner runner;
  ASSERT_TRUE(runner.Run({"/usr/bin/python3", "-c", script, zip}, std::chrono::seconds(20)).ok());
}

TEST_F(Update, DamagedProjectBundleIsUnpackedAgainAndEntriesStayInside) {
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4712"), "F", "");  // empty cam_out.bin
  const std::string dir = Path(kProjectDir);
  // The archive asks for outer core 4.7 while the file on disk says 4.6, so the updater call at
  // the end proves that the configuration is read after the repair.
  MakeZip(dir + "cam_sb.zip", {{"camera_info.json", Info("3.1", "4.7", "4712").c_str()},
                               {"cam_out.bin", "OUTER"},
                               {"cam_fpga.bin", "FPGA"},
                               {"../escaped.bin", "X"}});
  Capture log;
  StepUpdate();
  EXPECT_TRUE(log.Contains(Severity::warning, "file is empty: " + dir + "cam_out.bin"));
  EXPECT_TRUE(log.Contains(Severity::warning, "unpack '" + dir + "cam_sb.zip'"));
  // unzip unpacks into a private folder below the bundle's own; the files are moved from there.
  const auto calls = runner_.Calls();
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls[0].size(), 5u);
  // The first four arguments are compared exactly. The folder's name has a varying end, so only
  // its beginning is checked; rfind with position 0 is a test for a prefix.
  EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].end() - 1),
            (std::vector<std::string>{"unzip", "-o", dir + "cam_sb.zip", "-d"}));
  EXPECT_EQ(calls[0][4].rfind(dir + ".cam_sb_unpack.", 0), 0u) << calls[0][4];
  EXPECT_FALSE(std::filesystem::exists(calls[0][4]));
  EXPECT_EQ(vemtic::test::ReadFile(dir + "cam_out.bin"), "OUTER");
  // The entry "../escaped.bin" loses its leading "../" and lands in the bundle's folder instead of
  // the one above.
  EXPECT_FALSE(std::filesystem::exists(Path("/opt/postscript/escaped.bin")));
  EXPECT_TRUE(std::filesystem::exists(dir + "escaped.bin"));
  // The unpacked configuration is the one read: the outer core is updated to 4.7.
  ASSERT_EQ(updater_calls_.size(), 1u);
  EXPECT_EQ(updater_calls_[0], UpdaterArgs(dir + "cam_out.bin", "4.7"));
}

TEST_F(Update, SystemBundleIsNeverRepairedAndIntactBundleIsNotUnpacked) {
  // Both system images are empty and an archive lies beside them, so all that a repair would need
  // is there. The versions match the camera's, so the empty images are not flashed either.
  WriteBundle(kSystemDir, Info("3.1", "4.6", "4712"), "", "");
  MakeZip(Path(kSystemDir) + "cam_sb.zip", {{"cam_out.bin", "OUTER"}});
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4712"));
  MakeZip(Path(kProjectDir) + "cam_sb.zip", {{"cam_out.bin", "OUTER"}});
  Capture log;
  StepUpdate();
  EXPECT_TRUE(runner_.Calls().empty());
  EXPECT_EQ(log.Count(Severity::warning, "file is empty"), 0u);
  std::filesystem::remove_all(Path(kProjectDir));
  log.Clear();
  StepUpdate();
  EXPECT_TRUE(log.Contains(Severity::info, "camera download path does not exist - no configuration check necessary"));
  EXPECT_TRUE(runner_.Calls().empty());
}

TEST_F(Update, RepairChecksAllThreeFilesAndNeedsTheArchive) {
  CamStateUpdate state(monitor_.get());
  const std::string dir = Path(kProjectDir);
  // Just the configuration is created, and empty. The other two files do not exist, yet the second
  // check reports them as empty too: missing and empty are treated alike.
  ASSERT_TRUE(vemtic::test::WriteFile(root_.Prepare(std::string(kProjectDir) + "camera_info.json"), ""));
  Capture log;
  state.CheckDownloadConfigAndRepair(dir + "camera_info.json");
  EXPECT_TRUE(log.Contains(Severity::info, "camera download bundle does not exist - no configuration check necessary"));
  MakeZip(dir + "cam_sb.zip", {{"cam_fpga.bin", "FPGA"}});
  log.Clear();
  state.CheckDownloadConfigAndRepair(dir + "camera_info.json");
  EXPECT_TRUE(log.Contains(Severity::warning, "file is empty: " + dir + "camera_info.json"));
  EXPECT_TRUE(log.Contains(Severity::warning, "file is empty: " + dir + "cam_out.bin"));
  EXPECT_TRUE(log.Contains(Severity::warning, "file is empty: " + dir + "cam_fpga.bin"));
  EXPECT_EQ(vemtic::test::ReadFile(dir + "cam_fpga.bin"), "FPGA");
}

std::size_t UnzipRuns(const vemtic::RecordingCommandRunner& runner) {
  std::size_t n = 0;
  // The runner records the updater's calls as well, so the program name is compared; a match adds
  // 1.
  for (const auto& call : runner.Calls()) n += call[0] == "unzip";
  return n;
}

// A bundle whose archive lacks cam_out.bin cannot mend the empty one: each failing update starts
// the check over every 250 ms, and the archive is unpacked the first time only. A new archive
// is tried again.
TEST_F(Update, BundleThatDoesNotRepairIsUnpackedOnce) {
  WriteBundle(kProjectDir, Info("3.1", "4.7", "4712"), "F", "");
  const std::string dir = Path(kProjectDir);
  camhub::test::MakeBundle(dir + "cam_sb.zip", {{"camera_info.json", Info("3.1", "4.7", "4712")}, {"cam_fpga.bin", "F"}});
  // More results than the 32 steps use up. If the queue ran dry, the default exit 0 would let a
  // step succeed and leave the state.
  for (int i = 0; i < 64; ++i) exits_.push_back(Exit(4));  // the updater finds no image
  Capture log;
  monitor_->setState(std::make_unique<CamStateUpdate>(monitor_.get()));
  const int64_t start = ElapsedMs();
  for (int i = 0; i < 32; ++i) {
    monitor_->step();
    ASSERT_TRUE(In<CamStateUpdate>());
    ASSERT_EQ(monitor_->period(), 250);
    // Sleeps on the test's clock, so the 32 rounds cover at least 32 * 250 = 8000 ms without
    // taking that long.
    camhub::SleepMs(monitor_->period());
  }
  EXPECT_GE(ElapsedMs() - start, 32 * 250);  // on the test's clock
  EXPECT_EQ(updater_calls_.size(), 32u);
  EXPECT_EQ(UnzipRuns(runner_), 1u);
  EXPECT_EQ(log.Count(Severity::warning, "unpack '" + dir + "cam_sb.zip'"), 1u);
  EXPECT_EQ(log.Count(Severity::error, "camera download bundle '" + dir + "cam_sb.zip' does not repair the camera "
                                       "software (still missing or empty: " + dir + "cam_out.bin); it is not unpacked "
                                       "again until it changes"),
            1u);

  // The next download brings the image: that archive is unpacked and mends the bundle.
  camhub::test::MakeBundle(dir + "cam_sb.zip", {{"cam_out.bin", "OUTER"}});
  // Drops the 32 failures still queued, so that the updater succeeds with the mended image.
  exits_.clear();
  StepUpdate();
  EXPECT_EQ(UnzipRuns(runner_), 2u);
  EXPECT_EQ(vemtic::test::ReadFile(dir + "cam_out.bin"), "OUTER");
  EXPECT_TRUE(In<CamStateOnline>());
}

// The attack as it went: a bundle whose end record hides its link (unzip made zz -> /), then a
// bundle with a file below a link. The repair makes no link and writes nothing through one that
// stands in the folder.
TEST_F(Update, RepairNeverWritesOutsideTheBundlesFolder) {
  const std::string dir = Path(kProjectDir);
  vemtic::test::TempDir outside;
  WriteBundle(kProjectDir, Info("3.1", "4.6", "4712"), "F", "");
  // The third value marks an entry as a link, and the 1 after the list is the number of entries
  // the end record claims. The archive really holds three, and that mismatch gets it refused
  // before unzip is started.
  camhub::test::MakeBundle(dir + "cam_sb.zip", {{"cam_out.bin", "O"}, {"zz", "/", true}, {"sub", outside.path(), true}},
                           1);
  Capture log;
  StepUpdate();
  EXPECT_FALSE(std::filesystem::exists(dir + "zz"));
  EXPECT_FALSE(std::filesystem::exists(dir + "sub"));
  EXPECT_EQ(UnzipRuns(runner_), 0u);
  EXPECT_TRUE(log.Contains(Severity::error, "unpack of '" + dir + "cam_sb.zip' failed: the bundle " + dir +
                                                "cam_sb.zip has a directory of 3 entries while its end record claims 1"));

  // A link that an older reader let through stands in the folder.
  std::filesystem::create_directory_symlink(outside.path(), dir + "sub");
  camhub::test::MakeBundle(dir + "cam_sb.zip", {{"sub/evil.txt", "evil"}, {"cam_out.bin", "OUTER"}});
  log.Clear();
  StepUpdate();
  EXPECT_EQ(UnzipRuns(runner_), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  // The refused entry does not stop the others: cam_out.bin from the same archive is still put in
  // place.
  EXPECT_EQ(vemtic::test::ReadFile(dir + "cam_out.bin"), "OUTER");
  EXPECT_TRUE(log.Contains(Severity::error, "sub/evil.txt not placed: sub is a link: nothing is written through it"));
}

}  // namespace
