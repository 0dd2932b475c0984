// The firmware updater: the block encoding, the command line, the kind of image and the numbers
// it reads; then the program against the fake camera over loopback with an independent
// python3-zmq subscriber checking the published progress, for a good transfer of each kind and
// for every fault of the camera. Long deadlines are shortened by the camera time divisor.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "fake_camera/fake_camera.h"
#include "qtx_camera_update/updater.h"
#include "vemtic_test/temp_root.h"
#include "zmtp_test/zmtp_raw_peer.h"

// Calls the updater's functions in this process where a result or a field can be checked directly,
// and spawns the built program where its exit code, its output streams or its published messages
// count. For a transfer, Prepare writes the image and sets up the fake camera, then Run starts the
// subscriber, waits for its ready line, spawns the program and ends the subscriber through a stop
// file. Ports are free ones chosen by the test: a spawned program gets them through its
// environment, this process through the settings, which the publisher tests reset at their end.
extern char** environ;

namespace {

using fakecam::FakeCamera;
using fakecam::UpdateFault;

// Reads an image to its end the way a transfer does. An empty block ends the loop, whether the
// image is used up or the size leaves no room for a byte.
std::vector<std::string> Blocks(const std::string& image, int size) {
  ProgramData data;
  data.file_content = image;
  data.file_size = static_cast<int32_t>(image.size());
  std::vector<std::string> blocks;
  for (;;) {
    // The reader overwrites n with the length of the block, so the limit is given anew for each
    // call.
    int n = size;
    const std::string block = ReadUpdateBlock(data, n);
    EXPECT_EQ(static_cast<std::size_t>(n), block.size());
    if (block.empty()) break;
    blocks.push_back(block);
  }
  return blocks;
}

TEST(UpdateBlockTest, Encoding) {
  struct Case {
    std::string image;
    int size;
    std::vector<std::string> blocks;
  };
  // A byte is taken while the block holds fewer than size - 1 bytes, and an escaped pair is never
  // split. With size 4, "A\0B" stops at 3 bytes (A and the pair), while "AB\0" still takes the
  // pair at 2 bytes and ends with 4. Sizes of 1 and below therefore give no block at all. Images
  // with a zero byte need an explicit length, as a plain literal would end there.
  const Case cases[] = {
      {std::string("A\0B", 3), 4, {std::string("A\x10\x40", 3), "B"}},
      {std::string("AB\0", 3), 4, {std::string("AB\x10\x40", 4)}},
      {"ABCDE", 4, {"ABC", "DE"}},
      {std::string("\r\t\x1B\x10\x1F", 5), 100, {std::string("\x10\x4D\x10\x49\x10\x5B\x10\x50\x10\x5F", 10)}},
      {"\xFF\x20\x7F", 3, {"\xFF\x20", "\x7F"}},
      {"ABC", INT32_MAX, {"ABC"}},  // the camera's largest block size holds the whole image
      {"ABC", 1, {}},
      {"ABC", 0, {}},
      {"ABC", -5, {}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.image.size()));
    EXPECT_EQ(Blocks(c.image, c.size), c.blocks);
  }
}

TEST(UpdateBlockTest, ProgressPercent) {
  ProgramData data;
  data.file_size = 300;
  // Rounded down, but never below 1: position 2 of 300 is 0.67 percent and gives 1, position 100
  // is 33.3 and gives 33.
  for (auto [position, percent] : std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {3, 1}, {100, 33}, {300, 100}}) {
    data.read_position = position;
    EXPECT_EQ(UpdateProgressPercent(data), percent) << position;
  }
  // An empty file gives the lowest value instead of a division by zero.
  data.file_size = 0;
  EXPECT_EQ(UpdateProgressPercent(data), 1);
}

TEST(UpdaterNumbersTest, CrcAndBlockSize) {
  // The prefix chooses the base: hexadecimal 0x1234 and octal 011064 are both 4660. Leading space
  // is skipped.
  for (const char* text : {"0x1234", "4660", "011064", " 0X1234"}) EXPECT_EQ(ParseCrc(text), 4660) << text;
  // Values beyond 32 bits stop at the nearest limit, and text without a number counts as 0 rather
  // than as an error.
  EXPECT_EQ(ParseCrc("0xFFFFFFFFFF"), INT32_MAX);
  EXPECT_EQ(ParseCrc("-99999999999"), INT32_MIN);
  EXPECT_EQ(ParseCrc("abc"), 0);

  struct Case {
    const char* reply;
    bool ok;
    int32_t size;
  };
  // Unlike the CRC, a block size out of range is refused, not clamped. The smallest good one is 2,
  // since a size of 1 leaves no room for a byte of the image. Text after the digits is ignored.
  const Case cases[] = {{"1024", true, 1024},       {" 512ok", true, 512},    {"2", true, 2},
                        {"2147483647", true, INT32_MAX}, {"1", false, 0},   {"0", false, 0},
                        {"-4", false, 0},           {"ok", false, 0},         {"", false, 0},
                        {"2147483648", false, 0},   {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a refusal that left the size untouched would show: it
    // has to be set to 0.
    int32_t size = -1;
    EXPECT_EQ(ParseBlockSize(c.reply, size), c.ok) << c.reply;
    EXPECT_EQ(size, c.size) << c.reply;
  }
}

TEST(UpdaterNumbersTest, KindFromThePath) {
  vemtic::test::TempDir dir;
  struct Case {
    const char* name;
    UpdateFileType type;
    const char* kind_name;
  };
  // The match is case-sensitive, and cam_out wins where both names occur. An unknown kind is no
  // failure at this point: the file is still loaded and the call returns true.
  const Case cases[] = {{"cam_fpga.ps", FPGA, "CAM_FPGA"},
                        {"cam_out.ps", OUTER, "CAM_OUT"},
                        {"cam_fpga_cam_out.ps", OUTER, "CAM_OUT"},
                        {"CAM_FPGA.ps", FILE_UNDEF, ""},
                        {"image.ps", FILE_UNDEF, ""}};
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_TRUE(vemtic::test::WriteFile(path, "xyz"));
    ProgramData data;
    ASSERT_TRUE(GetUpdateFileType(data, path));
    EXPECT_EQ(data.file_type, c.type) << c.name;
    EXPECT_EQ(data.kind_name, c.kind_name) << c.name;
    EXPECT_EQ(data.file_content, "xyz");
    EXPECT_EQ(data.file_size, 3);
  }
  ProgramData data;
  // Only a file that cannot be read makes the call fail, even though its name gives a kind.
  EXPECT_FALSE(GetUpdateFileType(data, dir / "cam_fpga_missing.ps"));
}

// Gives each test three files: a good image, an empty one whose name has a kind, and one with
// content but no kind in its name. Parse leaves its results in data_ and err_ for the test to look
// at, and both are replaced by the next call.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() {
    vemtic::test::WriteFile(fpga_, "image");
    vemtic::test::WriteFile(empty_, "");
    vemtic::test::WriteFile(plain_, "image");
  }
  // out: what went to standard output, then (after a blank line) what went to standard error.
  int Parse(std::vector<std::string> args, std::string& out) {
    // Takes the place of argv[0]. It has to go in before the pointers are taken, because an
    // insertion moves the strings they point to.
    args.insert(args.begin(), "qtx_camera_update");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream text;
    std::ostringstream errors;
    data_ = std::make_unique<ProgramData>();  // every run starts from a fresh one
    const int code = ParseUpdaterOptions(static_cast<int>(argv.size()), argv.data(), *data_, text, errors);
    out = text.str();
    err_ = errors.str();
    return code;
  }
  // A complete, valid command line. Tests change it by position: element 3 is the port's value,
  // element 7 the file, and the last two are --time and its value.
  std::vector<std::string> Full(const std::string& file) {
    return {"--ip", "127.0.0.1", "--port", "53252", "--index", "3", "--updatefile", file, "--updatever", "1.5",
            "--crc", "0x1234", "--time", "1546214400"};
  }

  // Declared before the three paths, whose initialisers use it: members are built in the order of
  // their declaration.
  vemtic::test::TempDir dir_;
  std::string fpga_ = dir_ / "cam_fpga.ps";
  std::string empty_ = dir_ / "cam_out_empty.ps";
  std::string plain_ = dir_ / "image.ps";
  std::unique_ptr<ProgramData> data_;
  std::string err_;  // standard error of the last Parse
};

TEST_F(CommandLineTest, ExitCodesBeforeConnecting) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;
    bool on_stderr;  // a fault goes to standard error, help and the version to standard output
  };
  std::vector<std::string> no_time = Full(fpga_);
  // Cuts off --time and its value.
  no_time.resize(no_time.size() - 2);
  std::vector<std::string> bad_port = Full(fpga_);
  bad_port[3] = "abc";
  // Code 1 stands for help and version, 2 for a fault in the command line, 4 for a file that is
  // missing or empty. A bad option beside --help wins over the help, and an image of unknown kind
  // counts as a command-line fault although the file itself can be read.
  const Case cases[] = {
      {{"--help"}, 1, "return values:\n", false},
      {{"--help", "--port", "x"}, 2, "** Error: ", true},
      {{"-v", "all"}, 1, "Version: ", false},
      {{"-v"}, 2, "** Error: ", true},
      {no_time, 2, "** One or more required options are missing **\nqtx_camera_update\n", true},
      {bad_port, 2, "** Error: ", true},
      {{"--unknown"}, 2, "** Error: ", true},
      {Full(dir_ / "cam_fpga_missing.ps"), 4,
       "** Error: file open failed: " + (dir_ / "cam_fpga_missing.ps") + ": No such file or directory **\n", true},
      {Full(plain_), 2, "neither a cam_fpga nor a cam_out image", true},
      {Full(empty_), 4, "the update file is empty", true},
  };
  for (const Case& c : cases) {
    std::string out;
    // The label is the file name for a full command line and the first argument for a short one.
    EXPECT_EQ(Parse(c.args, out), c.code) << c.args[c.args.size() > 7 ? 7 : 0];
    EXPECT_NE((c.on_stderr ? err_ : out).find(c.text), std::string::npos) << out << err_;
    // The stream that is not meant must stay empty, so a message sent to both would fail here.
    EXPECT_EQ(c.on_stderr ? out : err_, "") << c.text;
  }
}

// The time stamp is an unsigned 32-bit number: a minus sign is a command-line error, not a
// stamp wrapped round to near 2^32.
TEST_F(CommandLineTest, TimeStampRange) {
  struct Case {
    const char* time;
    int code;
    uint32_t stamp;
  };
  // The sign itself is refused, not just the value: "-0" fails although it is 0, and
  // "-4294967295", which would wrap round to 1, fails as well. A space in front does not hide the
  // sign. 4294967296 is one past the largest stamp.
  const Case cases[] = {
      {"0", 0, 0u},           {"4294967295", 0, 4294967295u}, {"-1", 2, 0u}, {" -1", 2, 0u},
      {"-0", 2, 0u},          {"-4294967295", 2, 0u},         {"4294967296", 2, 0u},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = Full(fpga_);
    args.back() = c.time;
    std::string out;
    EXPECT_EQ(Parse(args, out), c.code) << c.time;
    if (c.code == 0) {
      EXPECT_EQ(data_->time_stamp, c.stamp) << c.time;
    } else {
      EXPECT_NE(err_.find("** Error: the argument ('" + std::string(c.time) + "') for option '--time' is invalid **"),
                std::string::npos)
          << err_;
      EXPECT_NE(err_.find("return values:\n"), std::string::npos);
    }
  }
}

// Help and version are the program's whole output, standard error included: the camera client
// built at start (whose settings cache has no camera name) puts no warning in front of them.
TEST_F(CommandLineTest, HelpAndVersionPrintNothingElse) {
  struct Case {
    std::vector<std::string> args;
    const char* start;
  };
  const Case cases[] = {
      {{"--help"}, "qtx_camera_update\nVersion: 1.000\n"},
      {{"-v", "all"}, "Version: 1.000\nRevision: "},
  };
  const std::string output = dir_ / "output";
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // posix_spawn makes no search through PATH, so this has to be the path of the built program.
    args.insert(args.begin(), QTX_CAMERA_UPDATE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order matters: descriptor 1 already is the file when 2 is made a copy of it, so both
    // streams share one file and one offset. The other way round, standard error would go to the
    // test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string text = vemtic::test::ReadFile(output);
    // Searching backwards from position 0 can match only at the very start, so a single character
    // in front of the expected text fails the test.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.args[0] << ":\n" << text;
    EXPECT_EQ(text.find("Failed to convert camera name"), std::string::npos) << text;
  }
}

TEST_F(CommandLineTest, ValuesOfAGoodCommandLine) {
  std::string out;
  ASSERT_EQ(Parse(Full(fpga_), out), 0) << out;
  EXPECT_EQ(data_->ip, "127.0.0.1");
  EXPECT_EQ(data_->port, 53252);
  EXPECT_EQ(data_->index, 3);
  // 0x1234 on the command line.
  EXPECT_EQ(data_->crc, 4660);
  EXPECT_EQ(data_->time_stamp, 1546214400u);
  EXPECT_EQ(data_->update_version, "1.5");
  // The command line names neither a log level nor a log file, so these two values are the
  // defaults.
  EXPECT_EQ(data_->log_level, "DEBUG");
  EXPECT_EQ(data_->log_file, "/var/log/camhub/qtx_camera2_update.log");
  EXPECT_EQ(data_->kind_name, "CAM_FPGA");
  EXPECT_EQ(data_->file_size, 5);
}

TEST(PublisherTest, MessagesAndFailedSends) {
  vemtic::test::TempRoot root;
  // Sends the fixed port number to a free one, so that the test does not meet a running updater or
  // another test.
  vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
  ProgramData data;
  vemtic::log::Capture log;
  // Not bound: the send fails, is logged and reported with 18.
  data.index = 2;
  data.file_type = FPGA;
  EXPECT_EQ(data.ZmqSendCameraUpdateInformation(RUNNING, 5), updater::kPublish);
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error,
                           "zmq_send: cam2-FPGA; UpdateLevel=RUNNING; UpdateProgress=5 - failed (bytes sent: -1)"));
  // Level and progress are stored even though the send failed.
  EXPECT_EQ(data.update_level, RUNNING);
  EXPECT_EQ(data.progress, 5);
  // Bound: the message's bytes; camera 0 at INIT with progress 0 and no kind is two bytes.
  ASSERT_EQ(ZmqBindPublisher(data), 0);
  data.index = 0;
  data.file_type = FILE_UNDEF;
  // A send that works returns the number of bytes sent.
  EXPECT_EQ(data.ZmqSendCameraUpdateInformation(INIT, 0), 2);
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "zmq_send: cam0-UNDEF; UpdateLevel=INIT; UpdateProgress=0"));
  // A second publisher cannot take the address.
  ProgramData second;
  EXPECT_EQ(ZmqBindPublisher(second), updater::kPublish);
  EXPECT_EQ(ZmqClosePublisher(data), 0);
  // Closing a publisher that is already closed is allowed and also returns 0.
  EXPECT_EQ(ZmqClosePublisher(data), 0);
  vemtic::settings::Reset();
}

// The publisher hears only subscriptions: a subscriber that sends one beyond any topic is cut
// off at the frame's header, and the others go on hearing the progress.
TEST(PublisherTest, AnOversizeSubscriptionCutsOnlyItsSubscriber) {
  vemtic::test::TempRoot root;
  const uint16_t port = vemtic::test::FreeTcpPort();
  vemtic::settings::SetPort(53158, port);
  ProgramData data;
  ASSERT_EQ(ZmqBindPublisher(data), 0);
  const std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  // One byte over the limit is the smallest frame that has to be cut off.
  EXPECT_TRUE(zmtp_test::SubscriptionIsCut(address, kMaxSubscriberFrame + 1, 5000));

  void* context = zmq_ctx_new();
  const int linger = 0;
  void* sub = zmq_socket(context, ZMQ_SUB);
  // With no linger time, ending the context does not wait for unsent messages.
  zmq_setsockopt(sub, ZMQ_LINGER, &linger, sizeof linger);
  // An empty filter subscribes to every message.
  zmq_setsockopt(sub, ZMQ_SUBSCRIBE, "", 0);
  ASSERT_EQ(zmq_connect(sub, address.c_str()), 0);
  // A publisher drops what no subscription has reached yet: send until one arrives.
  bool heard = false;
  zmq_pollitem_t incoming{sub, 0, ZMQ_POLLIN, 0};
  // Each round waits up to 50 ms for a message, so the loop gives up after about 10 seconds.
  for (int i = 0; i < 200 && !heard; ++i) {
    data.ZmqSendCameraUpdateInformation(RUNNING, 7);
    heard = zmq_poll(&incoming, 1, 50) == 1;
  }
  EXPECT_TRUE(heard);
  // The socket has to be closed first: zmq_ctx_term blocks while one is open in its context.
  zmq_close(sub);
  zmq_ctx_term(context);
  ZmqClosePublisher(data);
  vemtic::settings::Reset();
}

TEST(PublisherTest, LogNamesOfTheEnums) {
  // Goes through the stream operators, the same way a log line gets these names.
  const auto text = [](auto value) {
    std::ostringstream out;
    out << value;
    return out.str();
  };
  EXPECT_EQ(text(LEVEL_UNDEF), "UNDEF");
  EXPECT_EQ(text(FINISHED), "FINISHED");
  // A number outside the enum gives a fixed text.
  EXPECT_EQ(text(static_cast<UpdateLevelType>(7)), "Unknown control command");
  EXPECT_EQ(text(OUTER), "OUTER");
  EXPECT_EQ(text(static_cast<UpdateFileType>(3)), "Unknown control command");
}

// ---- The program against the fake camera, with the subscriber ----

struct ProgramCase {
  const char* name;
  const char* file;        // the image's file name: gives its kind
  std::size_t size;        // random image bytes (0: 300 bytes of 'A')
  int block_size;
  UpdateFault fault;
  // The block at which the fault strikes; 0 for faults that belong to no block.
  int fault_block;
  int expected_code;
  std::vector<std::string> messages;  // empty: only the first and the last are checked
  const char* failed_step = "";        // what the log names as the step that failed
};

// Lets a failed test print the name of its case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ProgramCase& c) { return out << c.name; }

// Camera index, kind, level and percent. With block size 101 the 300 plain bytes go out as three
// blocks of 100, hence 33, 66 and 100; the first RUNNING is position 0, raised to 1 percent. The
// second INIT is missing when the camera cannot be reached, and FINISHED goes back to 0.
const std::vector<std::string> kThreeHundred = {"2 FPGA INIT 0",      "2 FPGA INIT 0",      "2 FPGA CONNECTED 1",
                                               "2 FPGA RUNNING 1",   "2 FPGA RUNNING 33",  "2 FPGA RUNNING 66",
                                               "2 FPGA RUNNING 100", "2 FPGA FINISHED 0"};

// Holds one fake camera, one image and the two ports for a test. Prepare must come before Run or
// Spawn, which use the path it sets. Run gives the published messages as well, Spawn the exit code
// alone.
class UpdaterRunFixture : public ::testing::Test {
 protected:
  void Prepare(const ProgramCase& c) {
    // The letter A is never escaped, so the block lengths and percentages of this image can be
    // worked out by hand.
    image_ = c.size ? RandomImage(c.size) : std::string(300, 'A');
    path_ = dir_ / c.file;
    ASSERT_TRUE(vemtic::test::WriteFile(path_, image_));
    camera_.UseGeneration2();
    camera_.SetBlockSize(c.block_size);
    // The spawned program is given the same port through its environment, so both sides agree on
    // where the call back goes.
    camera_.SetCallbackPort(callback_port_);
    // The decimal value of the 0x1234 that Spawn passes as --crc.
    camera_.ExpectCrc(4660);
    camera_.SetUpdateFault(c.fault, c.fault_block, 2000);
  }

  static std::string RandomImage(std::size_t size) {
    // The fixed seed gives the same image in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string image(size, '\0');
    for (char& c : image) c = static_cast<char>(random() & 0xFF);
    return image;
  }

  // Runs the updater with the subscriber listening; the exit code, the messages in `messages`.
  int Run(std::vector<std::string>& messages) {
    const std::string stop = dir_ / "stop";
    // A test may run the updater twice. A stop file left from the first run would end the second
    // subscriber too early.
    std::remove(stop.c_str());
    const std::string command = std::string("/usr/bin/python3 ") + PROGRESS_SUB_SCRIPT + " " + CAMERA_UPDATE_PY_DIR +
                                " " + std::to_string(publish_port_) + " " + stop;
    FILE* sub = popen(command.c_str(), "r");
    if (!sub) return -1;
    char line[256];
    // A message published before the subscriber is up would be lost, so the updater starts only
    // after this line. The -1 returned on failure matches no expected exit code.
    if (!fgets(line, sizeof line, sub) || std::string(line) != "ready\n") {
      pclose(sub);
      return -1;
    }
    const int code = Spawn();
    vemtic::test::WriteFile(stop, "");
    messages.clear();
    // The subscriber's lines wait in the pipe while the updater runs. They are read from here on,
    // until the subscriber closes its output.
    while (fgets(line, sizeof line, sub)) {
      std::string text = line;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      messages.push_back(text);
    }
    pclose(sub);
    return code;
  }

  // Runs the program to its end and returns its exit code, or -1 if it could not be started or was
  // ended by a signal.
  int Spawn() {
    std::vector<std::string> args = {QTX_CAMERA_UPDATE, "--ip", camera_.address(), "--port",
                                     std::to_string(camera_.port()), "--index", "2", "--updatefile", path_,
                                     "--updatever", "1.5", "--crc", "0x1234", "--time", "1546214400",
                                     "--logfile", dir_ / "log/update.log", "--loglevel", "VERB"};
    // These entries stand before the inherited ones because getenv takes the first match: a value
    // of the same name in the caller's environment does not override the test.
    std::vector<std::string> env = {"VEMTIC_PORT_53158=" + std::to_string(publish_port_),
                                    "VEMTIC_PORT_53252=" + std::to_string(callback_port_),
                                    "VEMTIC_CAMERA_TIME_DIVISOR=20"};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The pointers lead into the strings of env, so nothing may be added to it from here on.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Kept in a file because ExpectFailedStep compares the whole of standard error.
    const std::string errors = dir_ / "stderr";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The run's log names the step that failed and the exit code, once; standard error as well.
  void ExpectFailedStep(const std::string& step, int code) const {
    const std::string log = vemtic::test::ReadFile(dir_ / "log/update.log");
    const std::string line = "The update of camera 2 failed at " + step + "; exit code " + std::to_string(code) + "!";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // Searches on from the end of the first match, so a second report of a failure is found even
    // if it names another step.
    EXPECT_EQ(log.find("failed at ", at + line.size()), std::string::npos) << log;
    EXPECT_EQ(vemtic::test::ReadFile(dir_ / "stderr"), "qtx_camera_update: the update of camera 2 (" + path_ +
                                                           ") failed at " + step + "; exit code " +
                                                           std::to_string(code) + "\n");
  }

  vemtic::test::TempDir dir_;
  FakeCamera camera_{"127.0.0.81"};
  uint16_t callback_port_ = vemtic::test::FreeTcpPort();
  uint16_t publish_port_ = vemtic::test::FreeTcpPort();
  std::string image_;
  std::string path_;
};

class UpdaterProgramTest : public UpdaterRunFixture, public ::testing::WithParamInterface<ProgramCase> {
 protected:
  void SetUp() override { Prepare(GetParam()); }
};

// For tests in which the start itself goes wrong: the camera is prepared without a fault, and each
// test then takes away one thing the program needs.
class UpdaterStartTest : public UpdaterRunFixture {
 protected:
  void SetUp() override { Prepare({"Start", "cam_fpga.ps", 0, 101, UpdateFault::none, 0, 0, {}}); }
};

TEST_P(UpdaterProgramTest, Transfer) {
  const ProgramCase& c = GetParam();
  // The fake camera keeps its installed images by the same kind names that the program derives
  // from the path.
  const std::string kind = std::string(c.file).find("cam_out") != std::string::npos ? "CAM_OUT" : "CAM_FPGA";
  // Taken before the run, so that a failed transfer can be shown to have left this image in place.
  const std::string before = camera_.InstalledImage(kind);
  std::vector<std::string> messages;
  ASSERT_EQ(Run(messages), c.expected_code);
  ASSERT_FALSE(messages.empty());
  if (!c.messages.empty()) {
    EXPECT_EQ(messages, c.messages);
  } else {
    // Skips the camera index and the space after it, "2 ".
    EXPECT_EQ(messages.front().substr(2), kind == "CAM_OUT" ? "OUTER INIT 0" : "FPGA INIT 0");
  }
  if (c.expected_code == 0) {
    EXPECT_EQ(camera_.InstalledImage(kind), image_);
    // Leaves out index and kind: in "2 FPGA FINISHED 0" the first space from position 2 on is the
    // one after FPGA.
    EXPECT_EQ(messages.back().substr(messages.back().find(' ', 2)), " FINISHED 0");
    // The finish command carries the CRC in decimal, the time stamp and the length of the raw
    // image, without the bytes added by escaping.
    EXPECT_EQ(camera_.Frames().back(), "\x1BTE4660\t1546214400\t" + std::to_string(image_.size()) + "\r");
    return;
  }
  // Nothing is bricked: the camera runs its old image, and the next run sends it all again.
  EXPECT_EQ(camera_.InstalledImage(kind), before);
  ExpectFailedStep(c.failed_step, c.expected_code);
  EXPECT_EQ(messages.back().find("FINISHED"), std::string::npos);
  // Code 16 is that of a failed block. The program is run again without a new Prepare, so the same
  // camera has to take a complete transfer after its fault.
  if (c.expected_code == 16) {
    camera_.ClearFrames();
    ASSERT_EQ(Run(messages), 0);
    EXPECT_EQ(camera_.InstalledImage(kind), image_);
  }
}

// The expected code tells the stage: 13 for the update request, 16 for a block, 17 for the finish
// command. A request that fails stops after CONNECTED, before the first RUNNING. The last argument
// makes the case names part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Runs, UpdaterProgramTest,
    ::testing::Values(
        ProgramCase{"ThreeHundredBytes", "cam_fpga.ps", 0, 101, UpdateFault::none, 0, 0, kThreeHundred},
        ProgramCase{"OuterCoreMebibyte", "cam_out.ps", 1 << 20, 1024, UpdateFault::none, 0, 0, {}},
        ProgramCase{"FpgaRandom", "cam_fpga.ps", 100000, 4096, UpdateFault::none, 0, 0, {}},
        ProgramCase{"ClosedAtBlock3", "cam_fpga.ps", 20000, 1024, UpdateFault::close_at_block, 3, 16, {},
                    "block 3 (TB)"},
        ProgramCase{"SilentAtBlock2", "cam_out.ps", 20000, 1024, UpdateFault::silent_at_block, 2, 16, {},
                    "block 2 (TB)"},
        ProgramCase{"LateAtBlock2", "cam_fpga.ps", 20000, 1024, UpdateFault::late_at_block, 2, 16, {},
                    "block 2 (TB)"},
        ProgramCase{"NoDigits", "cam_fpga.ps", 0, 101, UpdateFault::no_digits, 0, 13,
                    {"2 FPGA INIT 0", "2 FPGA INIT 0", "2 FPGA CONNECTED 1"}, "the update request (TU)"},
        ProgramCase{"NoCallBack", "cam_out.ps", 0, 101, UpdateFault::no_callback, 0, 13, {},
                    "the update request (TU)"},
        ProgramCase{"ForeignCallBack", "cam_out.ps", 0, 101, UpdateFault::foreign_callback, 0, 13, {},
                    "the update request (TU)"},
        ProgramCase{"MuteCallBack", "cam_out.ps", 0, 101, UpdateFault::mute_callback, 0, 13,
                    {"2 OUTER INIT 0", "2 OUTER INIT 0", "2 OUTER CONNECTED 1"}, "the update request (TU)"},
        ProgramCase{"BadFinish", "cam_fpga.ps", 0, 101, UpdateFault::bad_te, 0, 17, {},
                    "the finish command (TE)"}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterStartTest, UnreachableCameraPublishesOneInit) {
  camera_.Vanish();
  std::vector<std::string> messages;
  EXPECT_EQ(Run(messages), 10);
  // The second INIT of a normal run is absent, since it comes only when the camera has been
  // reached.
  EXPECT_EQ(messages, std::vector<std::string>{"2 FPGA INIT 0"});
  ExpectFailedStep("the camera connection", 10);
}

TEST_F(UpdaterStartTest, TakenPublisherAddressLeavesTheCameraAlone) {
  // Another process holds the progress address.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(publish_port_);
  // Loopback is enough to make the updater's own bind to this port fail.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  // Spawn alone, since a subscriber could hear nothing on a port held by a foreign socket.
  EXPECT_EQ(Spawn(), 18);
  // The publisher is bound before the camera is contacted, so this failure must leave no trace on
  // the camera.
  EXPECT_EQ(camera_.Connects(), 0);
  ExpectFailedStep("the progress publisher", 18);
  close(holder);
}

}  // namespace
