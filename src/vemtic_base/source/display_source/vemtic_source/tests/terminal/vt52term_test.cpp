// The VT52 terminal as stream scripts through the controller.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "syscheck/sysstate.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

const std::string ESC = "\x1b";
std::string B(int v) { return std::string(1, static_cast<char>(v)); }

// Each script gets a fresh screen and terminal, so it starts at column 1, row 1. Address bytes
// carry the 1-based position plus 31, row first: 32 + 4 = 36 gives row 5 and 32 + 9 = 41 gives
// column 10. In the control character case the carriage return drops the half-read address, so the
// byte 41 is drawn as ")" and leaves the cursor in column 2.
TEST(Vt52, Scripts) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t column, row;
    std::string answer;
  } const cases[] = {
      {"address row 5 column 10", ESC + "Y" + B(32 + 4) + B(32 + 9), 10, 5, ""},
      {"address ! ! is 2,2", ESC + "Y!!", 2, 2, ""},
      {"address two spaces homes", ESC + "H" + "ab" + ESC + "Y  ", 1, 1, ""},
      {"moves", ESC + "Y%%" + ESC + "A" + ESC + "C" + ESC + "D" + ESC + "D" + ESC + "B", 5, 6, ""},
      {"H homes", "abc" + ESC + "H", 1, 1, ""},
      {"identify without suffix", ESC + "Z", 1, 1, ESC + "/Z"},
      {"control character ends the address", ESC + "Y" + B(32 + 4) + "\r" + B(32 + 9), 2, 1, ""},
      {"unknown letter is drawn", ESC + "Q", 2, 1, ""},
      {"save and restore", ESC + "Y$$" + ESC + "7" + ESC + "H" + ESC + "8", 5, 5, ""},
      {"I on row 1 stays", ESC + "I", 1, 1, ""},
  };
  for (const auto& c : cases) {
    Screen s;
    std::ostringstream out;
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get());
    // Mode 2 must be selected before the first byte, or another terminal would read the script.
    ASSERT_EQ(ctrl.select_terminal(2), 0);
    for (char b : c.bytes) ctrl.put_char(static_cast<uint8_t>(b));
    EXPECT_EQ(ctrl.geometry().column, c.column) << c.name;
    EXPECT_EQ(ctrl.geometry().row, c.row) << c.name;
    EXPECT_EQ(out.str(), c.answer) << c.name;
  }
}

// One terminal runs all the steps, so attributes, cursor and system state carry over from one
// check to the next.
TEST(Vt52, CommandsAndArguments) {
  Screen s;
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
  ctrl.select_terminal(2);
  auto run = [&](const std::string& bytes) {
    for (char b : bytes) ctrl.put_char(static_cast<uint8_t>(b));
  };
  run(ESC + "h" + B(32 + 20));
  EXPECT_EQ(ctrl.settings().word[kSetCrLf], 1);
  run(ESC + "l" + B(32 + 20));
  EXPECT_EQ(ctrl.settings().word[kSetCrLf], 0);
  // The argument 31 travels as byte 63 and is stored as foreground 2.
  run(ESC + "m" + B(32 + 31));
  EXPECT_EQ(ctrl.colours().foreground, 2);
  run(ESC + "p");
  EXPECT_EQ(ctrl.attributes().inverse, 1);
  run(ESC + "q");
  EXPECT_EQ(ctrl.attributes().inverse, 0);
  run(ESC + "F");
  EXPECT_EQ(ctrl.attributes().g0, '0');
  run(ESC + "G");
  EXPECT_EQ(ctrl.attributes().g0, 'B');
  run(ESC + "r");
  EXPECT_EQ(ctrl.attributes().script, 2);
  run(ESC + "s");
  EXPECT_EQ(ctrl.attributes().script, 0);
  // Four-argument commands wait for all four; pictograms without a table draw nothing.
  run(ESC + "t" + B(32 + 5) + B(32) + B(32) + B(32) + ESC + "v" + B(33) + B(33) + B(33) + B(32 + 9) + ESC + "z" +
      B(32 + 3));
  // An argument byte taken for text would have moved the cursor off column 1.
  EXPECT_EQ(ctrl.geometry().column, 1);
  // E erases and homes also where the state table refuses the clear-screen state.
  for (sysstate_t state : {SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_DATA_WAITING}) {
    // The states are entered one after another from the reset one, and each step has to be
    // accepted to reach the next.
    ASSERT_EQ(sysstate_set(state), 0u) << "to state " << state;
  }
  // The two letters move the cursor to column 3 first, so column 1 afterwards shows that E homed
  // it.
  run("ab" + ESC + "E");
  EXPECT_EQ(ctrl.geometry().column, 1);
  EXPECT_EQ(sysstate_get(), SYSSTATE_DATA_WAITING);
  run(ESC + "c");
  EXPECT_EQ(ctrl.get_request(), kTermRequestFinished);
}

}  // namespace
}  // namespace terminal_test
