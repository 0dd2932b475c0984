// camhub's command language against fake viewers on loopback: the first-word rule, parse
// errors, help, version, keep-alive, the client list and the instruction dispatch.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_program.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/version.h"
#include "vemtic_test/temp_root.h"

namespace {

using camhub::Camhub;
using camhub::test::Act;
using camhub::test::FakeViewer;

// A first word of one letter gains one dash and a longer one two dashes, so "l" becomes "-l" and
// "help" becomes "--help". A two-letter word such as "ab" is left as typed, as is a word that
// already starts with a dash. Later words are not touched: "  p  l " gives "-p" and a bare "l".
// Blank input gives an empty list rather than one empty word.
TEST(SplitCommand, FirstWordRule) {
  const struct {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"l", {"-l"}},
      {"help", {"--help"}},
      {"stream 1", {"--stream", "1"}},
      {"ab 1", {"ab", "1"}},
      {"-c 0\t2\n--stream", {"-c", "0", "2", "--stream"}},
      {"  p  l ", {"-p", "l"}},
      {"", {}},
      {" \t\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(camhub::SplitCommand(c.text), c.words) << c.text;
}

// The selector is matched without regard to case. An unknown or empty selector is not an error: it
// gives the same four lines as "all", with no line break after the last one.
TEST(CamhubVersion, SingleValuesAndFourLinesForEverythingElse) {
  EXPECT_EQ(camhub::CamhubVersionInformation("Version"), "1.000");
  EXPECT_EQ(camhub::CamhubVersionInformation("REVISION"), GetVersionInformation("revision"));
  const std::string four = "Version: 1.000\nRevision: " + GetVersionInformation("revision") + "\nBuildTime: " +
                           GetVersionInformation("buildtime") + "\nBuildDate: " + GetVersionInformation("builddate");
  for (const char* selector : {"all", "All", "", "anything"}) {
    EXPECT_EQ(camhub::CamhubVersionInformation(selector), four) << selector;
  }
}

// Two fake viewers stand for cameras 0 and 1, and hub_ and keep_alive_ live across the commands of
// one test as they would in a session. root_ is declared first, so it exists before the
// configuration and the viewers are built and is destroyed after them.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camhub::SetLoggingInitialised(true);  // these tests keep the test's logging
    for (int i = 0; i < 2; ++i) {
      viewers_.push_back(std::make_unique<FakeViewer>());
      camhub::test::CreateReadyFlag(i);
      // Each port is put behind a space, so "-p" + ports_ reads as one option with two values, in
      // the order of the camera indices.
      ports_ += " " + std::to_string(viewers_.back()->port());
    }
    // Connect both channels once so that the first real call is not a connection set-up.
    Run("-p" + ports_ + " --temperature");
    for (auto& viewer : viewers_) viewer->ClearCalls();
  }

  // Result 1 is the normal outcome, even when a camera request fails; parse errors give 0. Each
  // call overwrites version_ and err_, while keep_alive_ and the hub carry over to the next call,
  // so a test has to reset them itself if it needs a fresh start.
  std::string Run(const std::string& command, int expected_result = 1) {
    std::ostringstream out;
    std::ostringstream err;
    const camhub::CommandOutcome outcome = camhub::ExecuteCommand(command, hub_, keep_alive_, *config_, out, err);
    EXPECT_EQ(outcome.result, expected_result) << command;
    version_ = outcome.version;
    err_ = err.str();
    return out.str();
  }
  std::string Description() {
    std::ostringstream out;
    camhub::camhub_print_description(out);
    return out.str();
  }
  std::string WithPorts(const std::string& options) { return "-p" + ports_ + " " + options; }
  // Returns a copy, so a result taken earlier does not grow with later requests. Requests pile up
  // over the commands of a test until ClearCalls is used.
  std::vector<camhub::test::Received> Calls(int viewer) { return viewers_[viewer]->Calls(); }

  vemtic::test::TempRoot root_;
  std::unique_ptr<CameraConfiguration> config_ = std::make_unique<CameraConfiguration>();
  std::vector<std::unique_ptr<FakeViewer>> viewers_;
  std::string ports_;
  Camhub hub_;
  unsigned int keep_alive_ = 0;
  bool version_ = false;
  std::string err_;  // what the last command wrote on standard error
};

TEST_F(CommandTest, ParseErrorsPrintTheErrorAndTheDescriptionAndDoNothingElse) {
  const struct {
    const char* command;
    const char* error;
  } cases[] = {
      {"--cam", "** Error: the required argument for option '--cam' is missing **"},
      {"--keep-alive", "** Error: the required argument for option '--keep-alive' is missing **"},
      {"--bogus", "** Error: unrecognised option '--bogus' **"},
      {"ab", "** Error: "},
      {"--stream maybe", "** Error: "},
      {"--image-size-x wide", "** Error: "},
      {"--shift-x -6", "** Error: unrecognised option '-6' **"},
      {"--keep-alive 5 --bogus", "** Error: "},
      // Words that hold the error text's own placeholders are shown, not substituted forever.
      {"-p%value%')", "** Error: the argument ('[%]value[%]')') for option '--port' is invalid **"},
      {"--%option%", "** Error: unrecognised option '--[%]option[%]' **"},
  };
  for (const auto& c : cases) {
    // Reset for every case so that "--keep-alive 5 --bogus" proves its point: the valid option
    // stands before the bad one and still must not be stored.
    keep_alive_ = 0;
    // The error on standard error, the description on standard output (the prompt goes on).
    const std::string out = Run(WithPorts(c.command) + " -l", 0);
    EXPECT_EQ(err_.rfind("\n** Error: ", 0), 0u) << c.command << "\n" << err_;
    EXPECT_NE(err_.find(c.error), std::string::npos) << c.command << "\n" << err_;
    // The 5 is the length of " **" plus two line breaks, so this compares what follows the first
    // message with nothing: one error per command. If the ending is not found, npos + 5 wraps
    // round to 4 and the rest of the text makes the check fail.
    EXPECT_EQ(err_.substr(err_.find(" **\n\n") + 5), "") << c.command;
    EXPECT_EQ(out, Description()) << c.command;
    EXPECT_EQ(keep_alive_, 0u);
    EXPECT_TRUE(Calls(0).empty());
  }
}

// Help wins over everything else on the line. The three ports after -p would change the number of
// clients from two to three if the list were rebuilt, and the keep-alive value would show if it
// were stored. Unlike a parse error, which prints the same description, help returns 1.
TEST_F(CommandTest, HelpPrintsOnlyTheDescription) {
  const size_t clients = hub_.clients().size();
  for (const char* command : {"help --keep-alive 5", "--help -p 1 2 3 -l --stream 1"}) {
    EXPECT_EQ(Run(command), Description());
    EXPECT_EQ(keep_alive_, 0u);
    EXPECT_EQ(hub_.clients().size(), clients);
  }
  EXPECT_TRUE(Calls(0).empty());
}

// The version request stops the command before its other options act: the 9 is not stored and -l
// prints nothing. The outcome carries a flag of its own for this, since the result is 1 as for
// other commands.
TEST_F(CommandTest, VersionIsAnsweredAndEndsTheCommand) {
  EXPECT_EQ(Run("-v version --keep-alive 9 -l"), "1.000\n");
  EXPECT_TRUE(version_);
  EXPECT_EQ(keep_alive_, 0u);
}

TEST_F(CommandTest, KeepAliveIsStoredOnlyWhenGiven) {
  // A bare -p selects an empty client list, which keeps the fake viewers out of tests that only
  // look at stored settings.
  Run("-p --keep-alive 53159");
  EXPECT_EQ(keep_alive_, 53159u);
  Run("-p -l");
  EXPECT_EQ(keep_alive_, 53159u);
}

TEST_F(CommandTest, ClientListComesFromTheConfigurationOrThePortsOnEveryCommand) {
  // Without -p the list comes from the configuration, so the two ports given in SetUp are gone and
  // four configured ones appear.
  const std::string listed = Run("l");
  EXPECT_EQ(listed,
            "--------------------------\n--  Saved gRPC cameras  --\n--------------------------\n\n"
            " 0) Port 53160\n 1) Port 53161\n 2) Port 53162\n 3) Port 53163\n"
            "\n--------------------------\n\n");
  Run("-p 7 8");
  ASSERT_EQ(hub_.clients().size(), 2u);
  EXPECT_EQ(hub_.clients()[1].port(), 8u);
  // A later command without -p starts again from the configuration.
  Run("--force");
  EXPECT_EQ(hub_.clients().size(), 4u);
  // The order of the options does not matter: -p empties the list before -l prints it, although -l
  // is written first.
  EXPECT_EQ(Run("-l -p"),
            "--------------------------\n--  Saved gRPC cameras  --\n--------------------------\n\n"
            "! No cameras available.\n! Use -p to specify some\n"
            "\n--------------------------\n\n");
  EXPECT_TRUE(hub_.clients().empty());
  // Nothing to send to: the instruction goes nowhere and writes nothing.
  EXPECT_EQ(Run("-p --stream 1"), "");
}

TEST_F(CommandTest, ReadsAndSetsGoToTheSelectedCamerasInOrder) {
  viewers_[0]->SetBoolValue(true);
  viewers_[1]->SetBoolValue(false);
  EXPECT_EQ(Run(WithPorts("--stream")), "[cam 0]  Camera is streaming...yes\n[cam 1]  Camera is streaming...no\n");
  // Only the first value after --stream counts; the extra 0 causes neither an error nor a second
  // request.
  EXPECT_EQ(Run(WithPorts("-c 1 --stream 1 0")), "[cam 1]  Enable camera stream...ok!\n");
  // Viewer 1 has received the read from the command before and then this set, so the set is at
  // index 1. The size is asserted because the lines below index into the list.
  ASSERT_EQ(Calls(1).size(), 2u);
  EXPECT_TRUE(Calls(1)[1].set);
  EXPECT_EQ(Calls(1)[1].value, "true");
  EXPECT_EQ(Calls(1)[1].camera_index, 1);
  EXPECT_FALSE(Calls(1)[1].force);
  // Out of range indices are dropped without a word, repeats stay.
  EXPECT_EQ(Run(WithPorts("-c 7 --stream 1")), "");
  viewers_[0]->SetNumValue(640);
  // Index 5 is dropped and camera 0 is served twice. Within each pass the pipeline comes before
  // the picture width, although the command names them the other way round: the order follows the
  // program's table. An option with a value sets, and one without a value reads.
  EXPECT_EQ(Run(WithPorts("-c 0 5 0 -f --image-size-x --pipe 0")),
            "[cam 0]  Disable pipeline...ok!\n[cam 0]  Picture width...640\n"
            "[cam 0]  Disable pipeline...ok!\n[cam 0]  Picture width...640\n");
  EXPECT_TRUE(Calls(0).back().force);
  EXPECT_EQ(Run(WithPorts("-c 1 --cam-debug DEBUG --image-quality 70")),
            "[cam 1]  Set image quality to 70...ok!\n[cam 1]  Set debug level of camera to DEBUG...ok!\n");
  EXPECT_EQ(Calls(1).back().method, "Str");
  EXPECT_EQ(Calls(1).back().value, "DEBUG");
}

TEST_F(CommandTest, FailuresGiveTheFailureWordOfTheirRow) {
  viewers_[0]->Script("Bool", Act::kTypeZero);
  viewers_[0]->Script("Bool", Act::kCancelled);
  viewers_[0]->Script("Num", Act::kWrongValue);
  viewers_[0]->Script("Num", Act::kWrongType);
  viewers_[0]->Script("Str", Act::kCancelled);
  viewers_[0]->Script("Str", Act::kTypeZero);
  viewers_[0]->Script("Flag", Act::kTypeZero);
  viewers_[0]->Script("Flag", Act::kCancelled);
  viewers_[0]->Script("Flag", Act::kTypeZero);
  // The scripted answers are used up per method in the order of the requests: --stream takes the
  // first "Bool" entry and --mirror the second, --image-size-y and --roi-size-x share "Num", and
  // so on. One failure does not stop the options after it. The ending depends on the row, so
  // "failed", "failed!" and "is not available" must not be unified.
  EXPECT_EQ(Run(WithPorts("-c 0 --stream --mirror 1 --image-size-y 480 --roi-size-x --mac-address --ip-address "
                          "1.2.3.4 --fpga-reset --save-sensor-shift --voltage")),
            "[cam 0]  Camera is streaming...failed\n"
            "[cam 0]  Enable camera mirror...failed!\n"
            "[cam 0]  Set image height to 480...failed!\n"
            "[cam 0]  ROI width...failed\n"
            "[cam 0]  Get MAC address...failed\n"
            "[cam 0]  Set IP address...failed\n"
            "[cam 0]  Restart fpga core...failed\n"
            "[cam 0]  Save sensor shift configuration...failed\n"
            "[cam 0]  Supply voltage is not available\n");
  // A camera without its ready flag: nothing reaches it.
  camhub::test::RemoveReadyFlag(1);
  viewers_[1]->ClearCalls();
  // A missing ready flag reads the same to the user as a failed request; only the empty call list
  // shows that nothing was sent.
  EXPECT_EQ(Run(WithPorts("-c 1 --temperature")), "[cam 1]  Temperature is not available\n");
  EXPECT_TRUE(Calls(1).empty());
}

TEST_F(CommandTest, AddressesAndUdpPortAreSetOnOneCameraOnly) {
  const std::string udp =
      "The same UDP address should not used for multiple cameras! Please specify one target (use -c) and try again!\n";
  const std::string mac =
      "The same MAC address should not used for multiple cameras! Please specify one target (use -c) and try again!\n";
  const std::string ip =
      "The same IP address should not used for multiple cameras! Please specify one target (use -c) and try again!\n";
  // The refusal is printed once for each selected camera, hence twice here.
  EXPECT_EQ(Run(WithPorts("--udp-port 5000")), udp + udp);
  // The rule counts selected entries, not different cameras: "-c 0 0" names one camera twice and
  // is still refused.
  EXPECT_EQ(Run(WithPorts("-c 0 0 --mac-address 00:11:22:33:44:55")), mac + mac);
  // Reading the MAC address from several cameras is allowed; only the IP address, which has a
  // value to set, is refused. The output is grouped by camera, not by option.
  EXPECT_EQ(Run(WithPorts("--ip-address 10.0.0.1 --mac-address")),
            "[cam 0]  Get MAC address...\n" + ip + "[cam 1]  Get MAC address...\n" + ip);
  // Three commands have run, but the MAC read is the only request that reached viewer 0, so the
  // refused sets were never sent.
  EXPECT_TRUE(Calls(0).size() == 1 && Calls(0)[0].set == false);
  viewers_[1]->ClearCalls();
  EXPECT_EQ(Run(WithPorts("-c 1 --udp-port 5000 --mac-address 00:11:22:33:44:55 --ip-address 10.0.0.1")),
            "[cam 1]  Set UDP port to 5000...ok!\n[cam 1]  Set MAC address...ok\n[cam 1]  Set IP address...ok\n");
  ASSERT_EQ(Calls(1).size(), 3u);
  EXPECT_EQ(Calls(1)[2].value, "10.0.0.1");
}

TEST_F(CommandTest, AllReadsEveryRowInTableOrderAndKeepsTheFlagRequests) {
  viewers_[0]->SetNumValue(7);
  viewers_[0]->SetStrValue("s");
  viewers_[0]->SetFlagText(TEMPERATURE, "42");
  // With --all, "--stream 1" becomes a plain read, while --fpga-reset and the new debug level are
  // still carried out.
  const std::string out = Run(WithPorts("-c 0 --all --stream 1 --fpga-reset --cam-debug INFO"));
  const std::vector<std::string> texts = {
      "Camera is streaming...",  "Pipeline is running...",  "Mirror is set...", "Flip is set...",
      "Live indicator is set...", "Heating is activated...", "QTP is activated...", "ROI is activated...",
      "Picture width...7",        "Picture height...7",     "Picture quality...7", "Picture contrast...7",
      "Video position x...7",     "Video position y...7",   "UDP port...7",        "TCP port...7",
      "FPS divisor...7",          "ROI width...7",          "ROI height...7",      "ROI width scale...7",
      "ROI height scale...7",     "ROI x start position...7", "ROI y start position...7",
      "Sensor shift x...7",       "Sensor shift y...7",     "Set debug level of camera to INFO...ok!",
      "Get MAC address...s",      "Get IP address...s",     "Restart fpga core...",
      "Temperature is 42",        "Supply voltage is ",     "Heating current is ", "Serialnumber is ",
      "Article code is ",         "RAV identification number is ", "Bootloader version is ",
      "Inner core version is ",   "Outer core version is ", "Application version is ", "FPGA version is "};
  std::istringstream lines(out);
  std::string line;
  for (const std::string& text : texts) {
    ASSERT_TRUE(std::getline(lines, line));
    // Only the start of each line is compared, since most rows have no scripted value to check.
    // The order of the texts is what matters.
    EXPECT_EQ(line.rfind("[cam 0]  " + text, 0), 0u) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "-----------------------------------");
  EXPECT_FALSE(std::getline(lines, line));
  // The check covers only the on/off and number requests, because the debug level is really set
  // and goes out as "Str".
  for (const auto& call : Calls(0)) {
    if (call.method == "Bool" || call.method == "Num") {
      EXPECT_FALSE(call.set) << call.instr_type;
    }
  }
}

TEST_F(CommandTest, FirstCommandFixesTheLogging) {
  using vemtic::log::Severity;
  vemtic::test::TempDir dir;
  // Lets the next command set up the logging; SetUp had marked it as done.
  camhub::SetLoggingInitialised(false);
  const Severity before = vemtic::log::Level();
  // The folders deep/logs are not made by the test, so the file can only be read back below if the
  // program creates them.
  Run("-p --loglevel none --logfile " + dir.path() + "/deep/logs/camhub.csv");
  EXPECT_EQ(vemtic::log::Level(), Severity::none);
  EXPECT_TRUE(camhub::LoggingInitialised());
  // The logging is already set up, so this level is ignored and the first one stays.
  Run("-p --loglevel DEBUG");
  EXPECT_EQ(vemtic::log::Level(), Severity::none);
  // The level none would swallow the line, so it is raised directly. That the line then lands in
  // the file shows that the first command chose the file too.
  vemtic::log::SetLevel(Severity::error);
  VLOG_ERROR << "into the file";
  vemtic::log::Flush();
  EXPECT_NE(vemtic::test::ReadFile(dir.path() + "/deep/logs/camhub.csv").find("into the file"), std::string::npos);
  // The logger is shared by the whole process, so it is set up afresh and given its old level
  // before dir goes out of scope.
  vemtic::log::Init(vemtic::log::Config{});
  vemtic::log::SetLevel(before);
}

// The letter is case-sensitive: "Info" gives info, but "debug" gives none, as does an unknown
// letter such as X.
TEST_F(CommandTest, LevelComesFromTheFirstLetter) {
  using vemtic::log::Severity;
  const struct {
    const char* level;
    Severity severity;
  } cases[] = {{"VERB", Severity::verbose}, {"X", Severity::none},    {"NONE", Severity::none},
               {"WARN", Severity::warning}, {"debug", Severity::none}, {"Info", Severity::info}};
  const Severity before = vemtic::log::Level();
  for (const auto& c : cases) {
    // Needed in every round, as otherwise the level of the first case would stay for all the
    // others.
    camhub::SetLoggingInitialised(false);
    Run(std::string("-p -d ") + c.level);
    EXPECT_EQ(vemtic::log::Level(), c.severity) << c.level;
  }
  vemtic::log::Init(vemtic::log::Config{});
  vemtic::log::SetLevel(before);
}

}  // namespace
