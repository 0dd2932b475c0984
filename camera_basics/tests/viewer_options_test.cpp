// The viewer's command line against the fake camera: help and version before any camera,
// options and positional words, -c with the configuration file, the log set-up with its line
// mark, and the one-shot read-outs and sets.
#include <gtest/gtest.h>

#include <boost/program_options/variables_map.hpp>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camera_basics/viewer_options.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/version.h"
#include "fake_camera/fake_camera.h"
#include "vemtic_test/temp_root.h"

namespace {

using fakecam::FakeCamera;
using vemtic::log::Capture;
using vemtic::log::Severity;

// The byte that opens a frame of the camera's text protocol. SetFrame puts "MS" and the name
// straight behind it.
const std::string kEsc = "\x1B";
// Builds a set command as it should appear among the frames the fake camera has recorded: escape
// byte, "MS", name, tab, value, carriage return. For CONFIG_PORT and 50000 that is ESC, then
// MSCONFIG_PORT, a tab, 50000 and the carriage return.
std::string SetFrame(const std::string& name, const std::string& value) { return kEsc + "MS" + name + "\t" + value + "\r"; }

// Gives each test its own temporary root, manual clock and fake camera. A test sets values or
// faults on camera_, calls Parse, and then looks at status_, out_, err_, values_ and client_,
// which hold the results of the latest Parse only.
class ViewerOptionsTest : public ::testing::Test {
 protected:
  // Line prefix and log set-up belong to the whole process, so a test that changed them would leak
  // them into the next one. The body runs before the members are destroyed, so root_ still exists
  // while logging is reset.
  ~ViewerOptionsTest() override {
    vemtic::log::SetLinePrefix("");
    vemtic::log::Init({});
  }

  // Runs parseOptions as a program start would, with the program name as first argument. It
  // returns true only for kCommandDone; a test that expects another outcome reads status_. The
  // arguments come by value because argv needs writable characters that live until the call
  // returns.
  bool Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "qtx_camera3");
    // The pointers lead into the strings of args, so the program name has to be inserted before
    // this loop; a later insert could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // A C++ program finds a null pointer at argv[argc]. The count passed below is args.size(),
    // which leaves this entry out.
    argv.push_back(nullptr);
    out_.str("");
    err_.str("");
    // Back to the defaults, so that a value from an earlier Parse in the same test can't pass for
    // one of this call.
    values_ = ViewerStartup{};
    client_ = std::make_unique<QTXCamera3>();  // a fresh program: nothing cached yet
    status_ = parseOptions(static_cast<int>(args.size()), argv.data(), *client_, values_, out_, err_);
    return status_ == kCommandDone;
  }
  // The positional address and port of the fake camera.
  std::vector<std::string> Camera(std::vector<std::string> rest) {
    // The two positional words go in front, where no option with an optional argument can take
    // them for its own value: {"-s"} becomes address, port, -n, 0, -s.
    rest.insert(rest.begin(), {camera_.address(), std::to_string(camera_.port()), "-n", "0"});
    return rest;
  }
  // The text that usage errors must end with, taken from printUsage so that the error tests
  // compare against the same source as the program.
  std::string Usage() {
    std::ostringstream usage;
    printUsage(usage);
    return usage.str();
  }

  // Declared first and so destroyed last: configuration and log files of the tests lie below this
  // folder.
  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_{1'000'000'000};
  // Takes clock_, so the clock must be declared before it. Destruction runs in reverse order and
  // ends this one first.
  vemtic::ScopedClock scoped_{clock_};
  FakeCamera camera_{"127.0.0.73"};
  std::unique_ptr<QTXCamera3> client_;
  ViewerStartup values_;
  std::ostringstream out_;
  std::ostringstream err_;
  int status_ = kCommandDone;
};

// Help and version requests are complete without address, port or number, and the connect count
// stays at 0 through every case, the two usage errors included.
TEST_F(ViewerOptionsTest, HelpAndVersionAnswerBeforeAnyCamera) {
  ASSERT_TRUE(Parse({"--help"}));
  // Kept as a copy because each Parse empties out_; the error cases in the table below expect the
  // same text on standard error.
  const std::string usage = out_.str();
  EXPECT_EQ(values_.keep_alive_port, 0u);
  EXPECT_EQ(camera_.Connects(), 0);
  // rfind with position 0 can match only at the very start, so this checks that the text begins
  // with these words.
  EXPECT_EQ(usage.rfind("Description:\n  This camera utility is the entry point to handle a Korvalde camera2. The main "
                        "core functionalities are\n\n    1) Establish",
                        0),
            0u);
  // Samples from the different sections of the help. The newlines at their ends pin down the
  // layout, so a changed column or a wrapped line shows up here.
  for (const char* line : {"\nUsage:\n  qtx_camera3 <IP ADDRESS> <TCP PORT> -n [NUM] [-op [ARG]] [--flag]\n\nMain options:\n",
                           "\n  -h [ --heat ] [0/1]   De-/Activate or read heating.\n",
                           "\n  --keep-alive [PORT]       Start a gRPC server",
                           "\nString options:\n  --mac-address [MAC]   Get/Set the MAC address\n",
                           "\n  -d [ --loglevel ] arg (=ERROR) Set the current log level - mind: case \n",
                           "\nBad Examples:\n  qtx_camera3 -s -m 192.168.2.70 53252 -n 0          -->  The IP address"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(usage.substr(usage.size() - 3), "!\n\n");

  const std::string all = GetVersionInformation("all") + "\n";
  EXPECT_EQ(all.substr(0, 9), "Version: ");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // "All" and "all" give the same answer, so the case of that word doesn't count. An unknown word
  // is no error: it prints an empty line and the status stays kCommandDone. A missing word is a
  // usage error.
  const Case cases[] = {
      {{"--version", "All"}, kCommandDone, all, ""},
      {{"--version", "all"}, kCommandDone, all, ""},
      {{"-v", "revision"}, kCommandDone, GetVersionInformation("revision") + "\n", ""},
      {{"--version", "nonsense"}, kCommandDone, "\n", ""},
      {{"-v"}, kUsageError, "", "** Error: the required argument for option '--version' is missing **\n" + usage},
      // heat, not help: address, port and number missing
      {{"-h"}, kUsageError, "", "** Error: IP address and/or current TCP port is missing **\n" + usage},
  };
  for (const Case& c : cases) {
    // The return value is left aside since the table mixes successes and errors; status_ is
    // compared with each row instead.
    Parse(c.args);
    EXPECT_EQ(status_, c.status) << c.args[0];
    EXPECT_EQ(out_.str(), c.out) << c.args[0];
    EXPECT_EQ(err_.str(), c.err) << c.args[0];
  }
  EXPECT_EQ(camera_.Connects(), 0);
}

// Each of these command lines must be turned down before a connection is made, which the connect
// count at the end confirms.
TEST_F(ViewerOptionsTest, CommandLineErrorsPrintTheUsage) {
  const std::string usage = Usage();
  // The cases cover an unknown option, missing values, ports outside the range (-1, and 65536, one
  // more than 16 bits hold), options given twice, a third positional word and text in place of a
  // number.
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      Camera({"--keep-alive"}),
      Camera({"--keep-alive=-1"}),
      Camera({"--keep-alive", "65536"}),
      Camera({"--image-pos-x"}),
      Camera({"--wait", "--wait"}),
      Camera({"--single", "--single"}),
      Camera({"extra"}),
      Camera({"--image-size-x", "wide"}),
      {"--stream", camera_.address(), std::to_string(camera_.port()), "-n", "0"},  // the address is no boolean
  };
  // One error line, then the usage, all on standard error; nothing on standard output.
  for (const auto& args : cases) {
    EXPECT_FALSE(Parse(args)) << args.back();
    EXPECT_EQ(status_, kUsageError) << args.back();
    EXPECT_EQ(out_.str(), "") << args.back();
    const std::string err = err_.str();
    EXPECT_EQ(err.rfind("** Error: ", 0), 0u) << args.back() << "\n" << err;
    // The error line closes with a space, two asterisks and a newline. Skipping these four
    // characters leaves the rest, which has to be the usage and nothing more.
    EXPECT_EQ(err.substr(err.find(" **\n") + 4), usage) << args.back();
  }
  // One positional word is taken as the address, so the port is still missing.
  EXPECT_FALSE(Parse({camera_.address(), "-n", "0"}));
  EXPECT_EQ(status_, kUsageError);
  EXPECT_EQ(err_.str(), "** Error: IP address and/or current TCP port is missing **\n" + usage);
  EXPECT_EQ(camera_.Connects(), 0);
}

TEST_F(ViewerOptionsTest, NormalModeValuesAndOneShotRead) {
  // Set before the call: "-s" without a value reads the setting, and the 1 stored here comes back
  // as "yes".
  camera_.SetValue("CAMERA_STREAMING", "1");
  ASSERT_TRUE(Parse(Camera({"-s", "--udp-port", "53270", "-w", "--screen-width", "1024"})));
  EXPECT_EQ(out_.str(), "Camera is streaming......yes\n");
  EXPECT_EQ(values_.ip_address, camera_.address());
  EXPECT_EQ(values_.tcp_port, camera_.port());
  EXPECT_EQ(values_.udp_port, 53270);
  EXPECT_TRUE(values_.wait);
  EXPECT_EQ(values_.screen_width, 1024);
  // Not on the command line, so this is the default, while the width given next to it is taken
  // over.
  EXPECT_EQ(values_.screen_height, 480);
  EXPECT_EQ(values_.log_level, "ERROR");
  EXPECT_EQ(values_.keep_alive_port, 0u);
  EXPECT_FALSE(values_.from_config);

  // The explicit form, and a list option given twice: its first value is sent.
  ASSERT_TRUE(Parse({"-i", camera_.address(), "-t", std::to_string(camera_.port()), "-n0", "--stream", "0", "--stream",
                     "1", "--keep-alive", "50123", "-m"}));
  // Only the read of -m prints a line. The successful set of --stream in the same call leaves no
  // output.
  EXPECT_EQ(out_.str(), "Mirror is set............no\n");
  // The call gave --stream 0 and then --stream 1; the 0 is what reached the camera.
  EXPECT_EQ(camera_.Value("CAMERA_STREAMING"), "0");
  EXPECT_EQ(values_.keep_alive_port, 50123u);
}

// Without a connection no one-shot command is carried out: -s is requested, yet standard output
// stays empty.
TEST_F(ViewerOptionsTest, UnreachableCameraStops) {
  ASSERT_FALSE(Parse({"127.0.0.74", std::to_string(vemtic::test::FreeTcpPort()), "-n", "1", "-s"}));
  EXPECT_EQ(status_, kCameraUnreachable);
  EXPECT_EQ(out_.str(), "");
  // The port was drawn inside the call above, so the expected message takes it from values_, which
  // is filled in although the connection fails.
  EXPECT_EQ(err_.str(),
            "qtx_camera3: The camera connection [127.0.0.74, " + std::to_string(values_.tcp_port) + "] is not working!\n");
}

// Every failed one-shot command is named on standard error with its reason, and the status
// says that one failed; the others are still carried out.
TEST_F(ViewerOptionsTest, FailedOneShotCommandsAreNamedWithTheirReason) {
  // Makes the contrast set fail in the exchange with the camera. The quality, ROI width and MAC
  // address in the same call fail for another reason, namely their values.
  camera_.SetFault("CONTRAST", fakecam::Fault::wrong_echo);
  EXPECT_FALSE(Parse(Camera({"--image-quality", "150", "--image-contrast", "40", "--roi-size-x", "328", "--fps-divisor",
                             "2", "--mac-address", "00-1a", "--temperature"})));
  EXPECT_EQ(status_, kCommandFailed);
  // There is no line for --fps-divisor 2, which succeeds in the midst of the failing commands.
  EXPECT_EQ(err_.str(),
            "qtx_camera3: --image-quality 150: The value 150 is not supported for the image quality!\n"
            "qtx_camera3: --image-contrast 40: Set image contrast to 40...failed!\n"
            "qtx_camera3: --roi-size-x 328: The value 328 is not supported for the ROI width!\n"
            "qtx_camera3: --mac-address 00-1a: The value 00-1a is not a valid MAC address!\n");
  // The divisor stands behind three failing options on the command line, so its arrival shows that
  // a failure doesn't end the run.
  EXPECT_EQ(camera_.Value("FRAME_RATE_DIVISOR"), "2");
  EXPECT_EQ(out_.str().rfind("Temperature is...........", 0), 0u) << out_.str();

  camera_.SetFault("TEMPERATURE", fakecam::Fault::non_number);
  camera_.SetFault("SERIAL_NUMBER", fakecam::Fault::no_reply);
  EXPECT_FALSE(Parse(Camera({"--serialnr"})));
  EXPECT_EQ(status_, kCommandFailed);
  // A failed read shows up twice: its usual line on standard output says "not readable", and
  // standard error gives the reason.
  EXPECT_EQ(out_.str(), "Serialnumber is..........not readable\n");
  EXPECT_EQ(err_.str(), "qtx_camera3: Serialnumber is: the camera's answer could not be read\n");
}

// Covers -c in four forms: with the record alone, with values given beside it, without a camera
// number, and with a number the file lacks.
TEST_F(ViewerOptionsTest, ConfigurationModeTakesTheCameraRecord) {
  {
    CameraConfiguration config;
    ASSERT_TRUE(config.setIP(1, camera_.address()));
    // A port below 49152 is replaced by 49152. With the fake camera on 40000, say, the record
    // holds 49152 and the first Parse can't reach the camera.
    ASSERT_TRUE(config.setTCPPort(1, camera_.port() >= 49152 ? camera_.port() : 49152));
    ASSERT_TRUE(config.setLoglevel(1, "WARN"));
    ASSERT_TRUE(config.setLogfile(1, "/var/log/camhub/front"));
    ASSERT_TRUE(config.setScreenResolution(1280, 720));
    ASSERT_TRUE(config.setIsPortrait(true));
  }
  // The fake camera's port may lie below the configurable range: read what the record holds.
  const int port = CameraConfiguration().getTCPPort(1);
  Capture log(Severity::info);
  // Log level, screen width and UDP port contradict the record on purpose. The checks below expect
  // the record's WARN and 1280, and 53261 in place of 50000.
  const bool result = Parse({"-c", "-n", "1", "--loglevel", "VERB", "--screen-width", "10", "--udp-port", "50000"});
  // The connection succeeds exactly when the record could hold the fake camera's real port.
  EXPECT_EQ(result, port == camera_.port());
  EXPECT_TRUE(log.Contains(Severity::info, "Positional args irrelevant while running from config."));
  EXPECT_EQ(values_.ip_address, camera_.address());
  EXPECT_EQ(values_.tcp_port, port);
  // The block above sets neither this port nor the keep-alive port, so both checks show what
  // camera 1 gets without such settings.
  EXPECT_EQ(values_.udp_port, 53261);
  EXPECT_EQ(values_.keep_alive_port, 53161u);
  EXPECT_EQ(values_.log_level, "WARN");
  EXPECT_EQ(values_.log_file, root_.path() + "/var/log/camhub/front");
  EXPECT_EQ(values_.screen_width, 1280);
  EXPECT_EQ(values_.screen_height, 720);
  EXPECT_TRUE(values_.portrait);
  // No -w was given; running from the configuration turns waiting on.
  EXPECT_TRUE(values_.wait);
  EXPECT_TRUE(values_.from_config);
  EXPECT_FALSE(values_.keep_alive_given);

  // The result is ignored because the recorded port may not be the fake camera's. What counts is
  // that 5000 replaces 53161 and that keep_alive_given tells the two origins apart.
  Parse({"-c", "-n", "1", "--keep-alive", "5000"});
  EXPECT_EQ(values_.keep_alive_port, 5000u);
  EXPECT_TRUE(values_.keep_alive_given);

  // Given beside -c, the command line's address, port and values stand.
  ASSERT_TRUE(Parse({"-c", camera_.address(), std::to_string(camera_.port()), "-n", "1", "--udp-port", "50001"}));
  EXPECT_EQ(values_.tcp_port, camera_.port());
  EXPECT_EQ(values_.udp_port, 50001);
  // Whatever the command line leaves out still comes from the record, here the keep-alive port and
  // the portrait setting.
  EXPECT_EQ(values_.keep_alive_port, 53161u);
  EXPECT_TRUE(values_.portrait);

  // This usage error has a text of its own and, unlike the others, no usage behind it.
  EXPECT_FALSE(Parse({"-c"}));
  EXPECT_EQ(status_, kUsageError);
  EXPECT_EQ(err_.str(), "Camera app launched with use of config file, camera number missing.\nAdd parameter <number,n><int>\n");
  // A number the file does not hold: no camera to show, and the viewer says so.
  const int connects = camera_.Connects();
  EXPECT_FALSE(Parse({"-c", "-n", "7"}));
  EXPECT_EQ(status_, kConfigurationUnusable);
  EXPECT_EQ(err_.str(), "qtx_camera3: camera 7 is not in the camera configuration " + CameraConfiguration::defaultPath() + "\n");
  // Compared with the count taken just before, since the earlier calls in this test may have
  // connected.
  EXPECT_EQ(camera_.Connects(), connects);
}

// The file is edited as text, so the path gets into the record without passing through a setter of
// CameraConfiguration.
TEST_F(ViewerOptionsTest, ConfiguredLogFileOutsideTheLogFolderFallsBack) {
  const std::string path = root_.Prepare("/etc/korvalde/camera_config.json");
  { CameraConfiguration config; }
  std::string text = vemtic::test::ReadFile(path);
  // The record's log file (the writer may escape its slashes): the only text naming qtx_camera2.
  const std::size_t name = text.find("qtx_camera2");
  // The last quote before the name opens the value, and one further is its first character. The
  // next quote after the name closes it, so the whole path between the two is replaced.
  const std::size_t start = text.rfind('"', name) + 1;
  text.replace(start, text.find('"', name) - start, "/etc/shadow");
  ASSERT_TRUE(vemtic::test::WriteFile(path, text));
  Capture log(Severity::error);
  // The status isn't checked: the test never gave record 2 the fake camera's address, and only the
  // log file matters.
  Parse({"-c", "-n", "2"});
  // The fallback is a file in the log folder below the temporary root, and the refused path is
  // named in an error line.
  EXPECT_EQ(values_.log_file, root_.path() + "/var/log/camhub/qtx_camera2");
  EXPECT_TRUE(log.Contains(Severity::error, "/etc/shadow"));
}

TEST_F(ViewerOptionsTest, LogLinesCarryTheCameraMark) {
  vemtic::log::Write(Severity::error, "before", 1, nullptr, "unmarked");
  EXPECT_EQ(vemtic::log::LinePrefix(), "");
  // The test doesn't create these two nested folders; setting up the log has to do it.
  const std::string file = root_.path() + "/var/log/deep/er/cam.log";
  ASSERT_TRUE(Parse({camera_.address(), std::to_string(camera_.port()), "-n", "2", "--logfile", file, "-d", "INFO"}));
  VLOG_INFO << "Exit program!";
  VLOG_DEBUG << "not at INFO";
  // Lines still held back by the logger would be absent from the file read next.
  vemtic::log::Flush();
  std::ifstream in(file);
  std::string line, last;
  int lines = 0;
  // Keeps just the last line, as Parse may have logged lines of its own before it.
  while (std::getline(in, line)) {
    last = line;
    ++lines;
  }
  // Time stamp with milliseconds, the mark from -n 2, the level padded to five characters, a
  // number, function and line, then the text. TestBody is the function that GoogleTest makes of a
  // TEST_F.
  EXPECT_TRUE(std::regex_match(last, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[cam2\] INFO  \[\d+\] \[TestBody@\d+\] Exit program!)")))
      << last;
  EXPECT_EQ(last.find("not at INFO"), std::string::npos);
  // The time stamp takes 23 characters and a space follows, so dropping 24 makes the check
  // independent of how time 0 is printed.
  EXPECT_EQ(vemtic::log::FormatText(0, Severity::warning, 5, "f", 1, "m").substr(24), "WARN  [5] [f@1] m");

  struct Level {
    const char* text;
    Severity level;
  };
  // "Eh" and "V" are enough for error and verbose, whereas "error" in lower case switches logging
  // off, just as NONE does.
  for (const Level l : {Level{"WARN", Severity::warning}, Level{"error", Severity::none}, Level{"NONE", Severity::none},
                        Level{"Eh", Severity::error}, Level{"V", Severity::verbose}, Level{"", Severity::none}}) {
    setupViewerLogging(l.text, "");
    EXPECT_EQ(vemtic::log::Level(), l.level) << l.text;
  }
}

TEST_F(ViewerOptionsTest, LogFolderThatCannotBeMadeLogsToTheConsole) {
  // The complaint about the folder goes to standard error, so the capture has to be in place
  // before the set-up runs.
  testing::internal::CaptureStderr();
  // Linux lets nobody create folders in /proc, not even root, so this fails for whichever user
  // runs the test.
  setupViewerLogging("INFO", "/proc/no-such-folder/cam.log");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot create the folder of the log file /proc/no-such-folder/cam.log"), std::string::npos) << err;
  EXPECT_EQ(vemtic::log::Level(), Severity::info);
  Capture log(Severity::info);
  VLOG_INFO << "still logged";
  EXPECT_TRUE(log.Contains(Severity::info, "still logged"));
  // Nothing is checked after this call; the test needs it only to return normally.
  setupViewerLogging("INFO", "relative.log");  // no folder part: the console as well
}

TEST_F(ViewerOptionsTest, AllReadsEveryTableWithBlankLines) {
  camera_.SetValue("ARTICLE_CODE", "4711-0815");
  camera_.SetValue("CAMERA_STREAMING", "0");
  ASSERT_TRUE(Parse(Camera({"-a", "--mirror", "1", "--image-pos-x", "12"})));
  const std::string out = out_.str();
  EXPECT_EQ(camera_.Value("PICTURE_MIRROR"), "0");  // --all reads, it sends nothing
  EXPECT_EQ(client_->getCache().image_pos_x.camera_value, 12);
  // Each line is a label of 25 characters, "no" and a newline, 28 in all, so 56 characters are
  // exactly the first two lines.
  EXPECT_EQ(out.substr(0, 56), "Camera is streaming......no\nMirror is set............no\n") << out;
  EXPECT_NE(out.find("ROI is activated........."), std::string::npos);
  // Two newlines in a row are the blank line that separates one table from the next.
  EXPECT_NE(out.find("\n\nPicture width............"), std::string::npos) << out;
  EXPECT_NE(out.find("ROI y start position.....0\n\nMAC address.............."), std::string::npos) << out;
  EXPECT_NE(out.find("\nIP address..............." + camera_.address() + "\n\nTemperature is..........."), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nArticle code is..........4711-0815\n"), std::string::npos) << out;
  // A single shot is an action with no value to read, so --all has no line for it.
  EXPECT_EQ(out.find("Single shot"), std::string::npos);
  // Labels are filled up with dots to 25 characters. This one has 25 already and gets none; the
  // one below has 18 and gets seven.
  EXPECT_EQ(readoutLine("A label of twenty-five ch", "x"), "A label of twenty-five chx");
  EXPECT_EQ(readoutLine("Article code is...", "x"), "Article code is..........x");
}

TEST_F(ViewerOptionsTest, FlagsIdentityAndVersionsLine) {
  camera_.SetValue("SERIAL_NUMBER", "S1");
  camera_.SetValue("ARTICLE_CODE", "A2");
  camera_.SetValue("FPGA_VERSION", "F0");
  ASSERT_TRUE(Parse(Camera({"--article", "--single", "--all-versions"})));
  const std::string out = out_.str();
  // The shot comes first in the output although --article stands before --single on the command
  // line.
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Single shot was fired....yes\n");
  EXPECT_NE(out.find("Article code is..........A2\n"), std::string::npos) << out;
  // The versions share one line, separated by semicolons; the newline in front shows that it
  // starts a line of its own.
  EXPECT_NE(out.find("\nF0;S1;A2;"), std::string::npos) << out;

  camera_.SetFault("SERIAL_NUMBER", fakecam::Fault::no_reply);
  camera_.SetFault("CAMERA_SINGLE_SHOT", fakecam::Fault::no_reply);
  ASSERT_FALSE(Parse(Camera({"--serialnr", "--single", "--all-versions"})));
  EXPECT_EQ(status_, kCommandFailed);
  // One unreadable value, here the serial number, is enough to replace the whole versions line by
  // "failed".
  EXPECT_EQ(out_.str(), "Single shot was fired....failed\nSerialnumber is..........not readable\nfailed\n");
  EXPECT_EQ(err_.str(),
            "qtx_camera3: --single: the camera did not acknowledge the single shot\n"
            "qtx_camera3: Serialnumber is: the camera's answer could not be read\n"
            "qtx_camera3: --all-versions: not every one of the seven values could be read\n");
}

// The new port is given first but must be sent last, since the settings sent after it would still
// go to the old port.
TEST_F(ViewerOptionsTest, AddressAndPortChangeLast) {
  const uint16_t new_port = vemtic::test::FreeTcpPort();
  ASSERT_TRUE(Parse(Camera({"--tcp-port", std::to_string(new_port), "--ip-address", camera_.address(), "--mirror", "1",
                            "--fps-divisor", "2"})));
  std::vector<std::string> frames = camera_.Frames();
  // Mirror, divisor and port make at least three frames. The assertion also stops the test before
  // back() could be called on an empty list.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames.back(), SetFrame("CONFIG_PORT", std::to_string(new_port)));
  EXPECT_EQ(camera_.Value("PICTURE_MIRROR"), "1");
  // The client has switched to the new port as well, so it matches what the camera was told.
  EXPECT_EQ(client_->getPort(), new_port);
}

}  // namespace
