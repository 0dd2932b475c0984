// The terminal controller: its byte state machine, terminal selection with the mode
// bookkeeping, the hot keys on the tuples of the configuration stub, capture and ports on
// string streams, and the factory seam of the terminals that other libraries bring.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "graphic/lcd.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

const std::string ESC = "\x1b";

class Ctrl : public ::testing::Test {
 protected:
  Screen s;
  std::ostringstream out;
  // What the controller's terminals of modes 3, 4 and 6 are made by: nothing unless a case
  // sets it.
  std::function<base_terminal*(int32_t mode)> make;
  TermCtrl ctrl{nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get(), Terminals()};
  TermCtrlTerminalFactory Terminals() {
    TermCtrlTerminalFactory f;
    f.make = [this](int32_t mode, std::istream*, std::ostream*, const MonitorImageRecord*,
                    TermCtrl*) -> base_terminal* { return make ? make(mode) : nullptr; };
    return f;
  }
  void Run(const std::string& bytes) {
    for (char c : bytes) ctrl.put_char(static_cast<uint8_t>(c));
  }
  int32_t column() const { return ctrl.geometry().column; }
};

TEST_F(Ctrl, SelectionCommands) {
  struct Case {
    std::string bytes;
    int32_t mode;
    const char* name;
  } const cases[] = {
      {ESC + "%!3", 2, "VT52 Terminal"},   {ESC + "%!7", 9, "SCO ANSI Terminal"},
      {ESC + "%!9", 12, "WNX Terminal"},   {ESC + "%!1", 1, "Korvalde ANSI Terminal"},
      {ESC + "%!5", 5, "Korvalde ANSI Terminal"},  // recorded only
      {ESC + "%!6", 7, "Korvalde ANSI Terminal"},
  };
  for (const auto& c : cases) {
    Run(c.bytes);
    EXPECT_EQ(ctrl.get_mode(), c.mode) << c.bytes.substr(1);
    EXPECT_STREQ(ctrl.current()->name(), c.name) << c.bytes.substr(1);
    EXPECT_EQ(ctrl.escape_state(), 0);
    EXPECT_EQ(ctrl.current()->escape_state(), 0);
  }
  // Mode 8 returns to the previous mode (5 after 7) and clears it.
  EXPECT_EQ(ctrl.previous_mode(), 5);
  EXPECT_EQ(ctrl.select_terminal(8), 0);
  EXPECT_EQ(ctrl.get_mode(), 5);
  EXPECT_EQ(ctrl.previous_mode(), 7);
}

// The terminal thread hands the controller whole records: split anywhere, a stream with
// controller bytes (ESC, CAN, SUB, EOT), terminal switches and answers comes out as byte by byte.
TEST(CtrlBlocks, BlocksAsBytes) {
  const std::string ESC = "\x1b";
  const std::string script = "hello" + ESC + "[5;9H" + ESC + "[6n" + "ab\x18" + ESC + "[\x1a" + "cd\x04" + ESC +
                             "%!3" + ESC + "Y%%" + ESC + "Z" + "xyz" + ESC + "%!1" + ESC + "[23h" + ESC + "[6n" +
                             std::string(300, 'q') + ESC + "[2J" + ESC + "[6n";
  struct Result {
    std::string answer;
    int32_t column, row, mode;
  };
  auto run = [&](uint32_t step) {
    Screen s;
    std::ostringstream out;
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get());
    const auto* bytes = reinterpret_cast<const uint8_t*>(script.data());
    for (size_t k = 0; k < script.size(); k += step) {
      ctrl.put_block(bytes + k, static_cast<uint32_t>(std::min<size_t>(step, script.size() - k)));
    }
    return Result{out.str(), ctrl.geometry().column, ctrl.geometry().row, ctrl.get_mode()};
  };
  Result bytes;
  {
    Screen s;
    std::ostringstream out;
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get());
    for (char c : script) ctrl.put_char(static_cast<uint8_t>(c));
    bytes = Result{out.str(), ctrl.geometry().column, ctrl.geometry().row, ctrl.get_mode()};
  }
  ASSERT_FALSE(bytes.answer.empty());
  for (uint32_t step : {1u, 3u, 64u, 2048u}) {
    const Result blocks = run(step);
    EXPECT_EQ(blocks.answer, bytes.answer) << step;
    EXPECT_EQ(blocks.column, bytes.column) << step;
    EXPECT_EQ(blocks.row, bytes.row) << step;
    EXPECT_EQ(blocks.mode, bytes.mode) << step;
  }
}

TEST_F(Ctrl, SameModeChangesNothingButStates) {
  Run(ESC + "%!1");
  EXPECT_EQ(ctrl.get_mode(), 1);
  EXPECT_EQ(ctrl.previous_mode(), 0);
  EXPECT_EQ(ctrl.current()->escape_state(), 0);
}

TEST_F(Ctrl, StateMachineEdges) {
  // ESC % and any byte but "!": both consumed; the next byte is the terminal's escape letter
  // ("D" moves down without drawing).
  Run(ESC + "%xD");
  EXPECT_EQ(ctrl.geometry().row, 2);
  EXPECT_EQ(column(), 1);
  // ESC % ! 2 is no command: the terminal still holds ESC, "C" moves right.
  Run(ESC + "%!2C");
  EXPECT_EQ(column(), 2);
  EXPECT_EQ(ctrl.get_mode(), 1);
  // CAN inside ESC % ! cancels in both; the following bytes are drawn.
  Run(ESC + "%\x18!1");
  EXPECT_EQ(column(), 4);
  Run(ESC + "%!\x1a" "ab");
  EXPECT_EQ(column(), 6);
}

TEST_F(Ctrl, CaptureToSecondaryOutput) {
  std::ostringstream secondary;
  TermCtrl c(nullptr, &out, nullptr, &secondary, nullptr, nullptr, s.container.get());
  for (char b : ESC + "WAB\x04" + "C") c.put_char(static_cast<uint8_t>(b));
  EXPECT_EQ(secondary.str(), "AB\x04");
  EXPECT_FALSE(c.capturing());
  EXPECT_EQ(c.geometry().column, 4);  // A, B and C drawn
}

TEST_F(Ctrl, EscYRequestsSecondaryPortOutsideVt52) {
  std::istringstream pin("p"), sin("s");
  std::ostringstream pout, sout;
  TermCtrl c(&pin, &pout, &sin, &sout, nullptr, nullptr, s.container.get());
  for (char b : ESC + "Y") c.put_char(static_cast<uint8_t>(b));
  c.keyboard_input('k');
  EXPECT_EQ(sout.str(), "k");
  for (char b : ESC + "X") c.put_char(static_cast<uint8_t>(b));
  c.keyboard_input('j');
  EXPECT_EQ(pout.str(), "j");
  // The closed message ends the terminal for the active port only.
  c.secondary_closed(1);
  EXPECT_EQ(c.get_request(), kTermRequestNone);
  c.primary_closed(1);
  EXPECT_EQ(c.get_request(), kTermRequestFinished);
}

TEST_F(Ctrl, EscYIsACursorAddressInVt52) {
  Run(ESC + "%!3" + ESC + "Y" + std::string(1, 32 + 4) + std::string(1, 32 + 9));
  EXPECT_EQ(ctrl.geometry().row, 5);
  EXPECT_EQ(column(), 10);
}

TEST_F(Ctrl, DrainingWithoutStreamsConsumes) {
  Run(ESC + "U" + ESC + "V");
  EXPECT_EQ(column(), 1);
  std::stringstream second("xyz"), aux("123");
  TermCtrl c(nullptr, nullptr, &second, nullptr, &aux, nullptr, s.container.get());
  for (char b : ESC + "V") c.put_char(static_cast<uint8_t>(b));
  EXPECT_EQ(aux.get(), std::char_traits<char>::eof());
  c.settings().word[kSetNoDrain] = 0;
  for (char b : ESC + "U") c.put_char(static_cast<uint8_t>(b));
  // The first byte is put back, the rest is gone.
  EXPECT_EQ(second.get(), 'x');
  EXPECT_EQ(second.get(), std::char_traits<char>::eof());
}

TEST_F(Ctrl, RequestCommandStartsTimer) {
  base_terminal::set_input_timer(0);
  Run(ESC + "%!R");
  EXPECT_EQ(ctrl.get_request(), kTermRequestFinished);
  EXPECT_NE(base_terminal::input_timer(), 0u);
  base_terminal::set_input_timer(0);
}

TEST_F(Ctrl, PageCommands) {
  Run(ESC + "%!b");
  EXPECT_EQ(graph_get_draw_page(s.screen()), 2u);
  Run(ESC + "%!`");
  EXPECT_EQ(graph_get_draw_page(s.screen()), 0u);
  Run(ESC + "%!q");
  uint8_t* buffer = nullptr;
  EXPECT_EQ(graph_get_show_page(&buffer, s.screen()), 1u);
}

TEST_F(Ctrl, ModesWithoutTerminalKeepTheCurrent) {
  s.messages->Records();
  for (int32_t mode : {3, 4, 10}) {
    EXPECT_EQ(ctrl.select_terminal(mode), 0);
    EXPECT_STREQ(ctrl.current()->name(), "Korvalde ANSI Terminal");
    const auto records = s.messages->Records();
    ASSERT_EQ(records.size(), 1u) << mode;
    EXPECT_EQ(records[0].code, kTermNoTerminal);
  }
  // Mode 6 without a dump terminal leaves the bookkeeping alone.
  const int32_t mode = ctrl.get_mode();
  EXPECT_EQ(ctrl.select_terminal(6), 0);
  EXPECT_EQ(ctrl.get_mode(), mode);
}

TEST_F(Ctrl, BrightnessKeysCycle) {
  s.config.values["config_display_brightness"] = "20";
  const int32_t up[] = {40, 70, 100, 20, 40};
  for (int32_t level : up) {
    EXPECT_EQ(ctrl.keyboard_input('a'), 0);
    EXPECT_EQ(s.config.values["config_display_brightness"], std::to_string(level));
    EXPECT_EQ(lcd_get_brightness(), level);  // the display follows at once
  }
  // 100 -> 20 wrapped once: the alternate colour map is on.
  EXPECT_EQ(s.config.values["config_display_colorinversion"], "1");
  EXPECT_TRUE(out.str().empty());  // hot keys never reach the master
}

// One press from a stored value: brightness (up a/A, down e/E) and volume (down l/L, up f/F).
TEST_F(Ctrl, HotKeySteps) {
  const char* const kBrightness = "config_display_brightness";
  const char* const kVolume = "config_audio_mainvolume";
  struct Case {
    uint8_t key;
    const char* setting;
    const char* before;
    const char* after;
  } const cases[] = {
      {'A', kBrightness, "55", "20"}, {'e', kBrightness, "55", "100"}, {'E', kBrightness, "70", "40"},
      {'e', kBrightness, "100", "70"}, {'E', kBrightness, "40", "20"},  {'l', kVolume, "40", "35"},
      {'L', kVolume, "35", "35"},      {'l', kVolume, "20", "35"},      {'f', kVolume, "97", "100"},
      {'F', kVolume, "50", "55"},      {'f', kVolume, "100", "100"},
      // Down from just above the floor stops at the floor; a stored value above the top comes back in range.
      {'l', kVolume, "36", "35"},      {'L', kVolume, "39", "35"},      {'l', kVolume, "150", "100"},
  };
  for (const Case& c : cases) {
    s.config.values[c.setting] = c.before;
    EXPECT_EQ(ctrl.keyboard_input(c.key), 0);
    EXPECT_EQ(s.config.values[c.setting], c.after) << c.key << " from " << c.before;
  }
  // 20 or less going down wraps to 100 and switches the colour map back.
  s.config.values[kBrightness] = "20";
  s.config.values["config_display_colorinversion"] = "1";
  ctrl.keyboard_input('E');
  EXPECT_EQ(s.config.values[kBrightness], "100");
  EXPECT_EQ(s.config.values["config_display_colorinversion"], "0");
  EXPECT_TRUE(out.str().empty());
}

TEST_F(Ctrl, KeysToMasterAndEcho) {
  EXPECT_EQ(ctrl.keyboard_input('x'), 1);
  EXPECT_EQ(out.str(), "x");
  ctrl.settings().word[kSetEcho] = 1;
  ctrl.keyboard_input('y');
  EXPECT_EQ(column(), 2);  // echoed through the controller
  Run(ESC + "[2h");  // keyboard locked
  ctrl.keyboard_input('z');
  EXPECT_EQ(out.str(), "xy");
  EXPECT_EQ(ctrl.keyboard_input(0), 1);
}

// A stand-in dump terminal: finished at once or kept as the current terminal.
struct FakeDump : base_terminal {
  explicit FakeDump(uint32_t request) { request_ = static_cast<int32_t>(request); }
  errorcode_t process_input() override { return 0; }
  errorcode_t put_char(uint8_t) override { return 0; }
  errorcode_t update() override { return 0; }
};

TEST_F(Ctrl, DumpKeyAlternates) {
  ASSERT_EQ(ctrl.dump_key(), 0xF0);  // tuple 132 byte 2 on this display
  for (uint32_t request : {kTermRequestPrevious, kTermRequestNone}) {
    make = [request](int32_t mode) -> base_terminal* { return mode == 6 ? new FakeDump(request) : nullptr; };
    const int32_t mode = ctrl.get_mode();
    EXPECT_EQ(ctrl.keyboard_input(0xF0), 0);
    if (request == kTermRequestPrevious) {
      EXPECT_EQ(ctrl.get_mode(), mode);  // written at once: nothing changes
      EXPECT_STREQ(ctrl.current()->name(), "Korvalde ANSI Terminal");
    } else {
      EXPECT_EQ(ctrl.get_mode(), 6);
      EXPECT_STREQ(ctrl.current()->name(), "Standard Terminal");
      Run("abc");  // consumed while the dump is active
    }
    // The second press discards the dump; a current dump hands the screen back first.
    EXPECT_EQ(ctrl.keyboard_input(0xF0), 0);
    EXPECT_STREQ(ctrl.current()->name(), "Korvalde ANSI Terminal");
    EXPECT_EQ(ctrl.get_mode(), 1);
    Run("ab");
    EXPECT_EQ(column(), 3);
    Run("\r");
  }
}

TEST_F(Ctrl, EnterFailureKeepsTheBookkeeping) {
  struct Failing : FakeDump {
    Failing() : FakeDump(0) {}
    errorcode_t enter() override { return 0x44000999; }
  };
  make = [](int32_t) -> base_terminal* { return new Failing(); };
  EXPECT_EQ(ctrl.select_terminal(3), 0x44000999u);
  EXPECT_EQ(ctrl.get_mode(), 1);
}

}  // namespace
}  // namespace terminal_test

namespace terminal_test {
namespace {

TEST(CtrlWithoutRuntime, CommandsAreSwallowedUntilEscOrCancel) {
  TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (char b : std::string("\x1b%!3AB")) ctrl.put_char(static_cast<uint8_t>(b));
  EXPECT_EQ(ctrl.escape_state(), 4);
  // The ANSI terminal is current, but its enter failed without a runtime: mode 1 is not booked.
  EXPECT_STREQ(ctrl.current()->name(), "Korvalde ANSI Terminal");
  EXPECT_EQ(ctrl.get_mode(), 0);
  ctrl.put_char(0x18);
  EXPECT_EQ(ctrl.escape_state(), 0);
  EXPECT_EQ(ctrl.put_char('x'), 0);  // drawn (nowhere) by the ANSI terminal
  // Hot keys need the runtime: without it every key goes on to the master.
  EXPECT_EQ(ctrl.brightness_volume_key('a'), TermPass::kNext);
}

// A controller on a second container reads and writes that container's settings: the host of
// the first (registered) container sees nothing of its hot keys.
TEST(CtrlTwoContainers, HotKeysWorkOnTheControllersOwnContainer) {
  Screen first;
  first.config.values["config_display_brightness"] = "70";
  first.config.values["config_audio_mainvolume"] = "50";
  RuntimeContainer second(640, 480, PostScript::RenderingEngineType::KorvaldeFb, 0);
  ConfigStub second_config;
  second_config.values["config_display_brightness"] = "20";
  second_config.values["config_audio_mainvolume"] = "80";
  second.SetCallbackHandler(&second_config);
  std::ostringstream out;
  TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, &second);
  EXPECT_EQ(ctrl.keyboard_input('a'), 0);  // brightness up
  EXPECT_EQ(ctrl.keyboard_input('f'), 0);  // volume up
  EXPECT_EQ(second_config.values["config_display_brightness"], "40");
  EXPECT_EQ(second_config.values["config_audio_mainvolume"], "85");
  EXPECT_EQ(first.config.values["config_display_brightness"], "70");
  EXPECT_EQ(first.config.values["config_audio_mainvolume"], "50");
  second.RemoveCallbackHandler(PostScript::CallbackHandlerKind::Configuration);
}

}  // namespace
}  // namespace terminal_test
