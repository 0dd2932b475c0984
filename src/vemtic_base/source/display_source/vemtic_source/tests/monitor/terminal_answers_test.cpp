// The real terminal controller inside the running monitor emulation: the master's scripted
// streams come through the terminal queue and the answers reach the master's data callback
// (cursor report, status, identify, with the answer suffix the modes ask for).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/rom_image.h"
#include "vemtic_source/tek_codec.h"
#include "vemtic_source/terminals.h"

using monitor_test::Emulation;
using monitor_test::Environment;
using monitor_test::SharedClock;

namespace {

struct UserConfigTexts {
  std::string serial, hw_id, spf;
};

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

TEST(TerminalAnswers, ScriptedStreams) {
  const std::string ESC = "\x1b";
  // The hardware texts (tuples 1, 80 and 81) of the user configuration, as numbers.
  auto& answers = monitor_test::Answers();
  const UserConfigTexts saved{answers.serial, answers.hw_id, answers.spf};
  answers.serial = "4711";
  answers.hw_id = "80";
  answers.spf = "1234";
  struct Case {
    const char* name;
    std::string stream;
    std::string answer;
  } const cases[] = {
      {"cursor report, column first, CR", ESC + "[2;7H" + ESC + "[6n", ESC + "[7;2R\r"},
      {"status", ESC + "[5n", ESC + "[0n\r"},
      {"identify", ESC + "Z", ESC + "/Z\r"},
      {"CR and EOT", ESC + "[23h" + ESC + "[3;4H" + ESC + "[6n", ESC + "[4;3R\r\x04"},
      {"EOT only", ESC + "[23h" + ESC + "[24l" + ESC + "[5n", ESC + "[0n\x04"},
      {"VT52 identify has no suffix", ESC + "%!3" + ESC + "Z", ESC + "/Z"},
      {"a cancelled switch stays ANSI", ESC + "%\x18" "3" + ESC + "Z", ESC + "/Z\r"},
      {"Tektronix terminal in mode 3", ESC + "%!0" + ESC + "IQ0", "b0q4\r"},
      {"download mode in mode 4", ESC + "%!4" + ESC + "$G;", ESC + "$goperator;"},
      {"Tektronix reports of the hardware numbers",
       ESC + "%!0" + ESC + "IQ" + tek_encode_int(13) + ESC + "IQ" + tek_encode_int(14),
       tek_encode_int(80) + tek_encode_int(1234) + "\r" + tek_encode_int(4711) + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env;
    env.terminals = MonitorTerminalFactory{};  // the real controller
    SharedClock clock;
    vemtic::ScopedClock use(clock);
    Emulation e(env);
    e.StartThread();
    SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(const_cast<char*>(c.stream.data())),
                               static_cast<uint32_t>(c.stream.size()));
    ASSERT_TRUE(e.sink.WaitFor(c.answer.size(), 3000)) << e.sink.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(e.sink.Text(), c.answer);
    EXPECT_NE(dynamic_cast<TermCtrl*>(e.Private().GetTerminalController()), nullptr);
    e.StopThread();
  }
  answers.serial = saved.serial;
  answers.hw_id = saved.hw_id;
  answers.spf = saved.spf;
}

// The monitor emulation's controller finds the vector, download and screen-dump terminals.
TEST(TerminalAnswers, ModesThreeFourAndSixHaveTerminals) {
  Environment env;
  env.terminals = MonitorTerminalFactory{};
  SharedClock clock;
  vemtic::ScopedClock use(clock);
  Emulation e(env);
  auto* ctrl = dynamic_cast<TermCtrl*>(e.Private().GetTerminalController());
  ASSERT_NE(ctrl, nullptr);
  env.messages->Records();
  struct Case {
    int32_t mode;
    const char* name;
  } const cases[] = {{3, "Tektronix Terminal"}, {4, "Download Mode"}, {6, nullptr}, {1, "Korvalde ANSI Terminal"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ctrl->select_terminal(c.mode), 0u) << c.mode;
    if (c.name) {
      EXPECT_STREQ(ctrl->current()->name(), c.name);
    }
  }
  for (const auto& r : env.messages->Records()) EXPECT_NE(r.code, kTermNoTerminal);
}

// A HEX file that does not parse among the project's files is reported, but the terminals still
// come up (with no image parts) and answer the master.
TEST(TerminalAnswers, BrokenImageFileStillGivesTerminals) {
  Environment env;
  env.terminals = MonitorTerminalFactory{};
  ASSERT_EQ(ffs_mkdir_path(env.project().c_str()), 0u);
  vemtic::test::WriteFile(env.project() + "/broken.s", ":0400000501020304EE\r\n");
  env.messages->Records();
  SharedClock clock;
  vemtic::ScopedClock use(clock);
  Emulation e(env);
  ASSERT_NE(dynamic_cast<TermCtrl*>(e.Private().GetTerminalController()), nullptr);
  bool reported = false;
  for (const auto& r : env.messages->Records()) {
    if (r.code == 0x410000a1 && vemtic::test::MessageStore::Info(r, 0) == kRomHexBadType) reported = true;
  }
  EXPECT_TRUE(reported);
  e.StartThread();
  const std::string stream = "\x1b[5n";
  SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(const_cast<char*>(stream.data())),
                             static_cast<uint32_t>(stream.size()));
  ASSERT_TRUE(e.sink.WaitFor(5, 3000)) << e.sink.Text();
  EXPECT_EQ(e.sink.Text(), "\x1b[0n\r");
  e.StopThread();
}

}  // namespace
