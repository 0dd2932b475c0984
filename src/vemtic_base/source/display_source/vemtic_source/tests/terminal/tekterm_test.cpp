// The Tektronix terminal as stream scripts through the controller: modes and addresses,
// incremental plot, command groups, status answers, page window, and the clock commands
// reaching a ZeroMQ peer.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "datetime/time_date.h"
#include "datetime/time_sender.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/settings.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "terminal_fixture.h"
#include "vemtic_source/dnldmode.h"
#include "vemtic_source/tek_codec.h"
#include "vemtic_source/tekterm.h"
#include "vemtic_test/temp_root.h"

namespace terminal_test {
namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

const std::string ESC = "\x1b";
// Makes a control byte without a \x escape, which in a literal would swallow any hex digits that
// follow it.
std::string B(int v) { return std::string(1, static_cast<char>(v)); }
// Values up to 15 take a single byte, larger ones put high bytes first: Int(5) is "5" and Int(20)
// is "A4".
std::string Int(int32_t v) { return tek_encode_int(v); }
// The address of HiY 1, LoY 0, HiX 0, LoX 20: x 20, y 53 with the construction ranges.
const std::string kAddress = "!` T";

// A controller on its own screen with the Tektronix terminal selected. The member order matters:
// ctrl is declared last and so destroyed first, while the screen and the output stream it uses
// still exist.
struct TekSession {
  TekSession() {
    TermCtrlTerminalFactory terminals;
    // Mode 3 is made through this factory; without it the controller would keep its ANSI terminal.
    terminals.make = make_download_terminal;
    ctrl = std::make_unique<TermCtrl>(nullptr, &out, nullptr, nullptr, nullptr, nullptr, s.container.get(), terminals);
    Feed(ESC + "%!0");
  }
  void Feed(const std::string& bytes) {
    for (char b : bytes) ctrl->put_char(static_cast<uint8_t>(b));
  }
  // Use it only while the Tektronix terminal is current: for any other terminal the cast gives
  // null and there is nothing to refer to.
  tekterm& tek() { return *dynamic_cast<tekterm*>(ctrl->current()); }
  // Empties the stream as well, so each call returns only what was sent since the last one.
  std::string Answer() {
    const std::string text = out.str();
    out.str("");
    return text;
  }
  // Takes a copy of the draw page; Changed() counts the pixels that differ from it.
  void Snapshot() { before.assign(s.page(0), s.page(0) + 640 * 480); }
  // Needs a Snapshot() first, as before is empty until then. A pixel drawn in the colour it
  // already had is not counted, and one drawn twice counts once.
  int Changed() {
    int n = 0;
    const uint8_t* page = s.page(0);
    for (int k = 0; k < 640 * 480; ++k) n += page[k] != before[k];
    return n;
  }
  std::vector<uint8_t> before;

  Screen s;
  std::ostringstream out;
  std::unique_ptr<TermCtrl> ctrl;
};

// Inherits the session, so each test starts with a fresh screen and terminal and can use the
// members directly.
struct Tek : ::testing::Test, TekSession {};

TEST_F(Tek, SelectedByTheMasterInAlphaModeAtHome) {
  ASSERT_NE(dynamic_cast<tekterm*>(ctrl->current()), nullptr);
  EXPECT_EQ(ctrl->get_mode(), 3);
  EXPECT_STREQ(tek().name(), "Tektronix Terminal");
  EXPECT_EQ(tek().mode(), tekterm::kAlpha);
  EXPECT_EQ(tek().graphics_cursor().x, 0);
  // The graphics y counts upwards from the bottom, so the home position lies near the top of the
  // page.
  EXPECT_EQ(tek().graphics_cursor().y, 480 - 20);
  EXPECT_EQ(tek().x_range(), 640);
  EXPECT_EQ(tek().y_range(), 288);
}

// kAddress holds y 1 * 32 + 0 = 32 and x 0 * 32 + 20 = 20. They are scaled to the 640 x 480 page
// with the fraction dropped: with ranges 640 x 288, y is 32 * 480 / 288 = 53; with 1024 x 768, x
// is 20 * 640 / 1024 = 12 and y is 32 * 480 / 768 = 20. The largest address, 1023 on both axes,
// would land outside and is limited to 639, 479.
TEST(TekTable, AddressesAndRanges) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t x, y;
  } const cases[] = {
      {"point plot address", B(0x1C) + kAddress, 20, 53},
      {"LoX alone repeats HiY, LoY, HiX", B(0x1C) + kAddress + "U", 21, 53},
      {"HiY then LoX", B(0x1C) + kAddress + "\"@", 0, 106},
      {"ranges 1024 x 768", ESC + "KR2" + B(0x1C) + kAddress, 12, 20},
      {"ranges back to 640 x 288", ESC + "KR2" + ESC + "KR3" + B(0x1C) + kAddress, 20, 53},
      {"ranges of the page", ESC + "KR4" + B(0x1C) + kAddress, 20, 32},
      {"points beyond the page are limited", ESC + "KR2" + ESC + "KR3" + B(0x1C) + "?" + "\x7f" + "?" + "_", 639, 479},
      {"L F moves", ESC + "LF" + kAddress, 20, 53},
  };
  for (const auto& c : cases) {
    // Ranges and address bytes persist within a terminal, so every row gets a session of its own.
    TekSession t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.tek().graphics_cursor().x, c.x) << c.name;
    EXPECT_EQ(t.tek().graphics_cursor().y, c.y) << c.name;
  }
}

TEST_F(Tek, VectorModeFirstAddressOnlyMoves) {
  Feed(B(0x1D));
  // Taken after the mode byte, so that only the effect of the addresses is counted.
  Snapshot();
  Feed(kAddress);
  EXPECT_EQ(Changed(), 0) << "the first address only moves";
  EXPECT_EQ(tek().graphics_cursor().x, 20);
  Feed("!`!@");  // x 32, y 53: a horizontal line of 13 pixels
  EXPECT_EQ(tek().graphics_cursor().x, 32);
  // The line covers x 20 to 32, both ends included; one pixel more or less is accepted.
  EXPECT_GE(Changed(), 12);
  EXPECT_LE(Changed(), 14);
}

TEST_F(Tek, IncrementalPlot) {
  Feed(B(0x1E));
  Snapshot();
  // P lowers the pen and each A steps one pixel to the right and draws it. Below, the space lifts
  // the pen, so the same step only moves.
  Feed("PAA");
  EXPECT_EQ(Changed(), 2);
  EXPECT_EQ(tek().graphics_cursor().x, 2);
  EXPECT_TRUE(tek().pen_down());
  Feed(" A");
  EXPECT_EQ(Changed(), 2) << "pen up only moves";
  EXPECT_EQ(tek().graphics_cursor().x, 3);
  // Directions with colours; the cursor ends where the steps lead.
  Feed("P" + B(0x38) + B(0x68) + "H" + "I" + "B");
  // The five bytes after P end one pixel left of x 3 and two below the home row.
  EXPECT_EQ(tek().graphics_cursor().x, 2);
  EXPECT_EQ(tek().graphics_cursor().y, 460 - 2);
}

TEST_F(Tek, RectanglesFill) {
  // The second address has y 2 * 32 = 64, which scales to 64 * 480 / 288 = 106. With its edges the
  // rectangle is 11 x 54 pixels, the upper limit below.
  const std::string corners = "!` @" "\"` J";  // (0, 53) and (10, 106)
  Feed(ESC + B(2));
  Snapshot();
  Feed(corners);
  EXPECT_EQ(tek().mode(), tekterm::kRectangle);
  const int filled = Changed();
  // The inside of the corners: 9 x 52 pixels, give or take the edges.
  EXPECT_GE(filled, 9 * 52);
  EXPECT_LE(filled, 11 * 54);
  EXPECT_EQ(tek().graphics_cursor().x, 10);
  EXPECT_EQ(tek().graphics_cursor().y, 106);
  // R R fills in its own colour and leaves the graphics cursor where it was.
  Feed(ESC + "RR" + "\"` @" + "#` J" + Int(3));
  EXPECT_GT(Changed(), filled);
  EXPECT_EQ(tek().graphics_cursor().y, 106);
  EXPECT_EQ(tek().escape_state(), 0);
}

TEST_F(Tek, ColouredPointPlot) {
  // The byte between the command and the address is the colour: # selects 3 for lines, fills and
  // text alike.
  Feed(ESC + B(0x1C) + "#" + kAddress);
  EXPECT_EQ(tek().mode(), tekterm::kColouredPoint);
  EXPECT_EQ(tek().line_colour(), 3);
  EXPECT_EQ(tek().fill_colour(), 3);
  EXPECT_EQ(ctrl->attributes().text_colour, 3);
  EXPECT_EQ(tek().graphics_cursor().x, 20);
}

TEST_F(Tek, AlphaTextStopsAtTheRightEdge) {
  // The width is read from the terminal, so the test does not depend on the size of the font.
  const int32_t w = tek().graphics_cursor().cell_width;
  Feed("AB");
  EXPECT_EQ(tek().graphics_cursor().x, 2 * w);
  Feed(std::string(200, '\t'));
  // Tabs stop at 640, one past the last column. A character there is dropped and the cursor stays
  // until CR.
  EXPECT_EQ(tek().graphics_cursor().x, 640);
  Feed("C");
  EXPECT_EQ(tek().graphics_cursor().x, 640) << "dropped, no wrap";
  Feed("\r");
  EXPECT_EQ(tek().graphics_cursor().x, 0);
  const int32_t y = tek().graphics_cursor().y;
  Feed("\n");
  EXPECT_EQ(tek().graphics_cursor().y, y - tek().graphics_cursor().cell_height);
  Feed(ESC + "\n");
  EXPECT_EQ(tek().graphics_cursor().y, y) << "ESC LF goes up";
  Feed(ESC + B(12));
  EXPECT_EQ(tek().graphics_cursor().y, 460);
}

TEST_F(Tek, StatusReports) {
  // The end of an answer as long as EOT after answers is off.
  auto suffix = std::string("\r");
  struct Case {
    std::string n;
    std::string answer;
  } const cases[] = {
      {"0", "b0q4\r"},
      {"1", Int(640) + Int(480) + suffix},
      {"3", Int(0) + Int(0) + suffix},
      {"4", Int(20) + Int(25) + suffix},
      {"5", ""},
      {"6", ""},
      {"7", ""},
      {"8", Int(640) + Int(480) + suffix},
      {"9", Int(5) + Int(522) + suffix},
      {"10", Int(5 * 256 + 255) + Int(0) + suffix},
      {"11", Int(0) + Int(0) + suffix},
      {"12", Int(0) + Int(99999) + suffix},
      {"13", Int(0) + Int(0) + suffix},
      {"14", Int(0) + suffix},
      {"15", ""},
  };
  // The rows share one session, so the answer, the system state and the input timer are cleared
  // before each. The timer must be running again afterwards, even for reports that answer nothing.
  // Each number is below 16 and takes one byte: 10 is sent as ":".
  for (const auto& c : cases) {
    Answer();
    sysstate_reset();
    base_terminal::set_input_timer(0);
    Feed(ESC + "IQ" + Int(std::stoi(c.n)));
    EXPECT_EQ(Answer(), c.answer) << c.n;
    EXPECT_NE(base_terminal::input_timer(), 0u) << c.n;
    EXPECT_EQ(tek().escape_state(), 0) << c.n;
  }
  // Report 2: columns and rows of the text cell.
  const auto& g = tek().graphics_cursor();
  Feed(ESC + "IQ2");
  // Depends on the cell size and is therefore computed from the cursor instead of standing in the
  // table.
  EXPECT_EQ(Answer(), Int(640 / g.cell_width) + Int(480 / g.cell_height) + suffix);
  // With EOT after answers (mode 23) both suffixes follow.
  Feed(ESC + "Mh" + Int(23) + ESC + "IQ4");
  EXPECT_EQ(Answer(), Int(20) + Int(25) + "\r\x04");
}

TEST_F(Tek, MachineAnswer) {
  Feed(ESC + "My!");
  // After ESC M x come 1 + 16 + 2 = 19 bytes, as many as the terminal itself skips after an
  // incoming ESC M x.
  EXPECT_EQ(Answer(), ESC + "Mx!" + std::string(16, '?') + "08");
  EXPECT_EQ(tek().escape_state(), 0);
}

// Each row reads one settings word after the bytes. Some letters leave the group open, so L1 works
// after KF1 without a new ESC K; after E the group is closed and F is plain text.
TEST(TekTable, KGroup) {
  struct Case {
    const char* name;
    std::string bytes;
    int word, value;
  } const cases[] = {
      {"echo on", ESC + "KE1", kSetEcho, 1},
      {"echo out of table", ESC + "KE3", kSetEcho, 0},
      {"CR moves down", ESC + "KF1", kSetCrLf, 1},
      {"keyboard locked", ESC + "KL1", kSetKeysToMaster, 0},
      {"keyboard unlocked", ESC + "KL1L0", kSetKeysToMaster, 1},
      {"F stays open for L", ESC + "KF1L1", kSetKeysToMaster, 0},
      {"E ends the group: F is drawn", ESC + "KE1F1", kSetCrLf, 0},
      {"R 1 is LF with CR", ESC + "KR1", kSetLfCr, 1},
      {"R 5 changes nothing", ESC + "KR5", kSetLfCr, 0},
      {"a high byte is no single low byte", ESC + "KE" + "A1", kSetEcho, 0},
  };
  for (const auto& c : cases) {
    TekSession t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.ctrl->settings().word[c.word], c.value) << c.name;
  }
  TekSession t;
  t.Feed(ESC + "KV");
  EXPECT_EQ(t.ctrl->get_request(), kTermRequestFinished);
  // Vector mode is entered first, so that the return to alpha mode can be seen.
  t.Feed(B(0x1D) + ESC + "KC");
  EXPECT_EQ(t.tek().mode(), tekterm::kAlpha);
}

TEST_F(Tek, MGroup) {
  Feed(ESC + "ML" + Int(5) + ESC + "ME" + Int(3) + ESC + "MT" + Int(6) + ESC + "Mb" + Int(10) + ESC + "MZ" + Int(1));
  EXPECT_EQ(tek().line_colour(), 5);
  EXPECT_EQ(tek().line_style(), 3);
  EXPECT_EQ(ctrl->attributes().text_colour, 6);
  // The argument is in steps of 20 ms: 10 gives 200.
  EXPECT_EQ(ctrl->settings().word[kSetBeepMs], 200);
  // MZ with 1 gives a divisor of 2, not 1.
  EXPECT_EQ(ctrl->attributes().line_divisor, 2);
  // The fill pattern goes by an array; raw bytes are taken and ignored.
  Feed(ESC + "MD" + Int(2) + Int(1) + Int(1));
  EXPECT_EQ(tek().fill_pattern()[0], 0);
  EXPECT_EQ(tek().fill_pattern()[1], 0);
  EXPECT_EQ(tek().array_count(), 2);
  EXPECT_EQ(tek().escape_state(), 0);
  const int32_t drawn_x = tek().graphics_cursor().x;
  // Exactly 19 raw bytes are swallowed, so the B after them is text again.
  Feed(ESC + "Mx" + std::string(19, 'A') + "B");
  EXPECT_EQ(tek().graphics_cursor().x, drawn_x + tek().graphics_cursor().cell_width) << "only B is drawn";
  // An integer with more high bytes than the collector holds stays bounded.
  Feed(ESC + "ML" + "\x7f\x7f\x7f\x7f\x7f" + "?");
  EXPECT_LE(tek().line_colour(), 32767);
  EXPECT_GE(tek().line_colour(), 0);
  // A line divisor of 0 or below steps by whole cells.
  Feed(ESC + "MZ" + Int(-1));
  EXPECT_EQ(ctrl->attributes().line_divisor, 0);
  const int32_t y = tek().graphics_cursor().y;
  Feed("\n");
  EXPECT_EQ(tek().graphics_cursor().y, y - tek().graphics_cursor().cell_height);
  // Unknown letters go on to the mode but the group stays open.
  const int32_t x = tek().graphics_cursor().x;
  // The exclamation mark is drawn and moves the cursor, yet the following L is still taken as a
  // letter of the group and sets the line colour.
  Feed(ESC + "M!" + "L" + Int(4));
  EXPECT_GT(tek().graphics_cursor().x, x);
  EXPECT_EQ(tek().line_colour(), 4);
}

TEST_F(Tek, ArraysWithNegativeOrLargeCounts) {
  // A negative count is kept as sent but no values are awaited, so the command ends at once with
  // the default page window.
  Feed(ESC + "RG" + Int(-5));
  EXPECT_EQ(tek().array_count(), -5);
  EXPECT_TRUE(tek().array_values().empty());
  EXPECT_FALSE(tek().last_page_window().viewport);
  EXPECT_EQ(tek().last_page_window().page, 0u);
  EXPECT_EQ(tek().escape_state(), 0);
  std::string many = Int(40);
  for (int k = 0; k < 40; ++k) many += Int(k);
  // All 40 values are consumed, though only the first kKeptValues are stored. Stopping early would
  // let the rest be drawn as text.
  Feed(ESC + "TF" + many);
  EXPECT_EQ(tek().array_count(), 40);
  EXPECT_EQ(static_cast<int32_t>(tek().array_values().size()), tekterm::kKeptValues);
  EXPECT_EQ(tek().escape_state(), 0);
  // A short array after the long one: its single value selects page 2.
  Feed(ESC + "RG" + Int(1) + Int(2));
  EXPECT_EQ(tek().last_page_window().page, 2u);
}

TEST(TekPageWindow, Table) {
  struct Case {
    std::vector<int32_t> a;
    int32_t count;
    bool viewport;
    uint32_t page;
    // Values are scaled by 480 / 288: 144 gives s 240, 72 gives t 120 and 200 gives u 333. A
    // fourth value of 200 would be 333, above 240, and then s is 80 and t is 0; a fifth value of
    // 10 puts s back to 80 and u to 0.
    int32_t s, t, u;
  } const cases[] = {
      {{}, 0, false, 0, 0, 0, 0},
      {{}, -3, false, 0, 0, 0, 0},
      {{2}, 1, false, 2, 0, 0, 0},
      {{1, 2}, 2, true, 0, 80, 0, 0},
      {{1, 2, 0}, 3, false, 1, 0, 0, 0},
      {{1, 2, 288}, 3, false, 2, 0, 0, 0},
      {{1, 2, 144}, 3, true, 0, 240, 0, 0},
      {{1, 2, 144, 72}, 4, true, 0, 240, 0, 120},
      {{1, 2, 144, 200}, 4, true, 0, 80, 0, 0},
      {{1, 2, 144, 72, 200}, 5, true, 0, 240, 333, 120},
      {{1, 2, 144, 72, 10}, 5, true, 0, 80, 0, 120},
      {{1, 2, 144, 72, 10}, 9, true, 0, 80, 0, 120},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> a = c.a;
    // The function gets a bare pointer, so five values are always provided. The row with count 9
    // shows that a larger count gives the same result as 5.
    a.resize(5, 0);
    const TekPageWindow w = tek_page_window(a.data(), c.count, 480, 288);
    SCOPED_TRACE(c.count);
    EXPECT_EQ(w.viewport, c.viewport);
    // The page number has a meaning only without a viewport, the other fields only with one.
    if (!c.viewport) {
      EXPECT_EQ(w.page, c.page);
      continue;
    }
    EXPECT_EQ(w.x, a[0]);
    EXPECT_EQ(w.y, a[1]);
    EXPECT_EQ(w.s, c.s);
    EXPECT_EQ(w.t, c.t);
    EXPECT_EQ(w.u, c.u);
  }
}

TEST_F(Tek, BelAbandonsADateAndLCTakesEverythingToEsc) {
  // BEL arrives after the year, while month and day are still awaited. It closes the whole group,
  // so g is text and not the time command.
  Feed(ESC + "Mf" + Int(2026) + "\x07" + "g");
  EXPECT_EQ(tek().escape_state(), 0);
  EXPECT_EQ(tek().graphics_cursor().x, tek().graphics_cursor().cell_width) << "g was drawn";
  // The text after L C includes the byte for vector mode and a CR. Neither has an effect; the next
  // ESC ends it and starts L F.
  Feed(ESC + "LC" + "abcdef" + B(0x1D) + "\r" + ESC + "LF" + kAddress);
  EXPECT_EQ(tek().mode(), tekterm::kAlpha);
  EXPECT_EQ(tek().graphics_cursor().x, 20);
}

TEST_F(Tek, UnfinishedAddressBlocksUntilAModeIsSelected) {
  // Six high bytes without a LoX fill the address collector, which then ignores even the T.
  // Selecting the mode again resets it.
  Feed(B(0x1C) + "!!!!!!" + "T");
  EXPECT_EQ(tek().graphics_cursor().x, 0);
  Feed(B(0x1C) + kAddress);
  EXPECT_EQ(tek().graphics_cursor().x, 20);
}

TEST_F(Tek, RejectedDateIsPutAsMessage) {
  time_sender_install(nullptr);
  s.messages->Records();
  // Month 13 is refused with one message. The command has still taken all three integers, so the
  // escape state is back to 0.
  Feed(ESC + "Mf" + Int(2026) + Int(13) + Int(1));
  const auto records = s.messages->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].code, 0u);
  EXPECT_EQ(tek().escape_state(), 0);
}

// The clock commands reach a real clock-service peer (a ZeroMQ PULL socket in Python).
TEST_F(Tek, DateAndTimeReachTheClockService) {
  const std::string port_file = s.root.path() + "/port";
  // The port is written to a temporary name and then renamed, so the test never reads a
  // half-written number. The peer accepts up to 50 messages, because the date may be sent
  // repeatedly, and stops at the time command. Ten seconds of silence give exit code 3.
  const std::string script =
      "import sys, os, zmq\n"
      "ctx = zmq.Context()\n"
      "s = ctx.socket(zmq.PULL)\n"
      "port = s.bind_to_random_port('tcp://127.0.0.1')\n"
      "open(sys.argv[1] + '.tmp', 'w').write(str(port))\n"
      "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
      "for _ in range(50):\n"
      "    if s.poll(10000) == 0: sys.exit(3)\n"
      "    m = s.recv()\n"
      "    print(m)\n"
      "    if b'T9:30:5' in m: break\n";
  // Written by the peer thread; read it only after join().
  vemtic::CommandResult result;
  std::thread peer([&] {
    result = vemtic::Commands().Run({"/usr/bin/python3", "-c", script, port_file}, std::chrono::milliseconds(20000));
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (vemtic::test::ReadFile(port_file).empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(vemtic::test::ReadFile(port_file).empty());
  // Directs the clock port to the peer before the sender is created.
  vemtic::settings::SetPort(62002, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_file))));
  {
    TimeSender sender;
    time_sender_install(&sender);
    // The connection is made in the background; until then a send is refused without waiting.
    const auto connect_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reading the records also takes them out, so each call judges only what was reported since
    // the last one.
    auto refused = [&] {
      for (const auto& r : s.messages->Records()) {
        if (r.code == TIME_ERR_NOT_SENT) return true;
      }
      return false;
    };
    for (;;) {
      // Drops older records, so that refused() sees the outcome of this attempt alone.
      s.messages->Records();
      Feed(ESC + "Mf" + Int(2026) + Int(12) + Int(17));
      if (!refused() || std::chrono::steady_clock::now() > connect_end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Sent last, because the peer stops at it. The numbers carry no leading zeros: 9, 30, 5 arrive
    // as T9:30:5.
    Feed(ESC + "Mg" + Int(9) + Int(30) + Int(5));
    // Joined while the sender still exists, so the message can be delivered. The sender is then
    // uninstalled before it is destroyed, so no pointer to it is left behind.
    peer.join();
    time_sender_install(nullptr);
  }
  vemtic::settings::SetPort(62002, 0);
  ASSERT_TRUE(result.ok()) << result.output;
  EXPECT_NE(result.output.find("2026-12-17T"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("T9:30:5"), std::string::npos) << result.output;
}

}  // namespace
}  // namespace terminal_test
