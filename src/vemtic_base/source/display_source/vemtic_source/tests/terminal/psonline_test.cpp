// The PS-online frame layer: the codec in both directions in every checksum mode, sequence
// numbers, the command table's dispatcher and the link start, against fed frames and against a
// master peer that speaks PS online over loopback.
#include "vemtic_source/psonline.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>

#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/errorcode.h"
#include "terminal_fixture.h"
#include "vemtic_crc/crc.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_test/temp_root.h"

using terminal_test::Feed;
using terminal_test::Screen;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// A master frame: ESC, code, fields joined by TAB, the checksum of the mode when asked, CR.
std::string Frame(int32_t mode, const std::string& code, const std::vector<std::string>& fields,
                  bool negative = false) {
  std::string body = code;
  for (size_t i = 0; i < fields.size(); ++i) body += (i ? "\t" : "") + fields[i];
  if (mode != kPsoChecksumNone && !fields.empty()) {
    body += "\t";
    PsoChecksums sums;
    sums.add(body.data(), body.size());
    body += Hex(sums.value(mode), psonline_checksum_digits(mode));
  }
  return "\x1b" + body + (negative ? "\x07" : "\r");
}

std::vector<uint32_t> Codes(const std::vector<msg_record_t>& records) {
  std::vector<uint32_t> codes;
  for (const auto& r : records) codes.push_back(r.code);
  return codes;
}

class PsOnlineTest : public ::testing::Test {
 protected:
  std::string Take() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  Screen screen_;
  std::istringstream in_;
  std::ostringstream out_;
  psonline term_{&in_, &out_, nullptr, screen_.container.get()};
};

TEST_F(PsOnlineTest, FramesWithoutFieldsPassInEveryModeAndOneFieldAloneIsRefused) {
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    term_.clear_request();
    term_.set_checksum_mode(mode);
    Feed(term_, "\x1b" "ex\r");
    EXPECT_EQ(term_.get_request(), 1u);
    term_.clear_request();
    screen_.messages->Records();
    Feed(term_, "\x1b" "ex00\r");
    EXPECT_EQ(term_.get_request(), mode == 0 ? 1u : 0u);
    const auto codes = Codes(screen_.messages->Records());
    EXPECT_EQ(codes, mode == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{kPsoChecksum});
  }
}

TEST_F(PsOnlineTest, SumChecksumOfThePartsExampleInEitherCase) {
  // 'l' + 'p' + TAB + '4' + '2' + TAB = 340, mod 256 = 0x54.
  for (const char* digits : {"54", "5a"}) {
    term_.set_checksum_mode(kPsoChecksumSum);
    term_.txreq_login();
    Take();
    Feed(term_, std::string("\x1b" "lp\t42\t") + digits + "\r");
    EXPECT_EQ(Take(), digits == std::string("54") ? "\x1bLS\r" : "") << digits;
  }
  term_.txreq_login();
  Take();
  Feed(term_, "\x1b" "lp\t42\t54\x07");  // negative answers are checked alike
  EXPECT_EQ(Take(), "\x1bLS\r");
}

TEST_F(PsOnlineTest, HexAndDecimalReadingStopsAtTheFirstOtherCharacter) {
  const struct {
    const char* text;
    uint32_t hex, dec;
  } cases[] = {{"0000000g", 0, 0}, {"00A1b2C3", 0xA1B2C3, 0}, {"12x9", 0x12, 12}, {"", 0, 0},
               {"99999999999", 0x99999999, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    EXPECT_EQ(psonline_hex(c.text), c.hex) << c.text;
    EXPECT_EQ(psonline_decimal(c.text), c.dec) << c.text;
  }
}

TEST_F(PsOnlineTest, LoginFrameInEachModeAndSequenceWrap) {
  for (int32_t mode : {0, 1, 2, 3}) {
    term_.set_checksum_mode(mode);
    term_.set_sequence_mode(false);
    term_.txreq_login();
    EXPECT_EQ(Take(), "\x1bLP\r") << mode;
  }
  term_.set_sequence_mode(true);
  term_.set_checksum_mode(kPsoChecksumCrc32);
  term_.set_sequence_counter(9999);
  term_.txreq_login();
  const std::string covered = "LP\t9999\t";
  const uint32_t crc = crc32_memory(reinterpret_cast<const uint8_t*>(covered.data()), 8, crc32_init());
  EXPECT_EQ(Take(), "\x1b" + covered + Hex(crc, 8) + "\r");
  EXPECT_EQ(term_.sequence_sent(kRowLP), 9999u);
  EXPECT_EQ(term_.sequence_counter(), 1u);
  term_.set_checksum_mode(kPsoChecksumNone);
  term_.txreq_login();
  EXPECT_EQ(Take(), "\x1bLP\t1\r");
}

// The display's own frames read back as the master's: a CF answer written through the row
// that transmits "cf" configures the link, in every mode, with and without sequence numbers.
TEST_F(PsOnlineTest, OwnFramesDecodeInEveryMode) {
  for (int32_t mode : {0, 1, 2, 3}) {
    for (bool sequence : {false, true}) {
      SCOPED_TRACE(mode * 10 + sequence);
      psonline term(&in_, &out_, nullptr, screen_.container.get());
      term.set_checksum_mode(mode);
      term.set_sequence_mode(sequence);
      term.txreq_config();
      Take();
      const std::string_view fields[] = {"oversize", "123"};
      ASSERT_EQ(term.send_frame(9, fields, 2), 0);
      Feed(term, Take());
      EXPECT_TRUE(term.configured());
      EXPECT_EQ(term.oversize(), 123);
      EXPECT_EQ(term.request_time(kRowCF), 0u);
      EXPECT_TRUE(Codes(screen_.messages->Records()).empty());
    }
  }
}

TEST_F(PsOnlineTest, FieldsThatWouldBreakTheFramingAreNotSent) {
  for (const char* bad : {"a\tb", "a\rb", "a\x07", "\x1b", "x\x10I"}) {
    const std::string_view fields[] = {"name", bad};
    EXPECT_NE(term_.send_frame(kRowMS, fields, 2), 0);
    EXPECT_EQ(Take(), "");
  }
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>(5, kPsoHandlerResult));
}

TEST_F(PsOnlineTest, ChecksumFailureOnceConfiguredNamesTheFrame) {
  term_.set_checksum_mode(kPsoChecksumSum);
  Feed(term_, "\x1b" "mw\tab\t00\r");
  auto records = screen_.messages->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags & 0xF000u, MSG_PRIORITY_WARNING);
  term_.txreq_config();
  Feed(term_, Frame(kPsoChecksumSum, "cf", {"oversize", "0"}));
  ASSERT_TRUE(term_.configured());
  Feed(term_, "\x1b" "mw" "Q1\tabc\t00\r");
  records = screen_.messages->Records();
  ASSERT_EQ(Codes(records), (std::vector<uint32_t>{kPsoChecksum, kPsoChecksumDetail}));
  EXPECT_EQ(records[0].flags & 0xF000u, MSG_PRIORITY_ERROR);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[1], 0), 0x5100776Du);  // 'm' 'w' 0 'Q'
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[1], 1), 0x00303009u);  // TAB '0' '0' 0
}

TEST_F(PsOnlineTest, UnknownCodesAndHandlerResultsAreReported) {
  term_.set_checksum_mode(kPsoChecksumNone);
  Feed(term_, "\x1b" "zz\r");
  Feed(term_, "\x1b" "MStouch.q\t1\r");
  // A cf of one field while CF is outstanding configures nothing.
  term_.txreq_config();
  Feed(term_, "\x1b" "cfoversize\r");
  EXPECT_FALSE(term_.configured());
  const auto records = screen_.messages->Records();
  ASSERT_EQ(Codes(records), (std::vector<uint32_t>{kPsoUnknownCode, kPsoHandlerResult, kPsoHandlerResult}));
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[1], 0), kPsoTouchName);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[1], 1), 0x4D530000u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[2], 0), kPsoFieldCount);
}

TEST_F(PsOnlineTest, SequenceNumbersOfAnswersAreCheckedPerRow) {
  vemtic::ManualClock clock(5'000'000'000);
  vemtic::ScopedClock scoped(clock);
  term_.set_checksum_mode(kPsoChecksumNone);
  term_.set_sequence_mode(true);
  term_.set_sequence_counter(41);
  term_.txreq_login();
  EXPECT_EQ(term_.request_time(kRowLP), 5000u);
  Take();
  // The lp answer carries the sequence number; the row's handler runs and its time clears.
  Feed(term_, "\x1b" "lp\t41\r");
  EXPECT_EQ(Take(), "\x1bLS\t42\r");
  EXPECT_EQ(term_.request_time(kRowLP), 0u);
  EXPECT_EQ(base_terminal::input_timer(), 5000u);
  // A second lp is no longer expected: nothing is sent.
  Feed(term_, "\x1b" "lp\t41\r");
  EXPECT_EQ(Take(), "");
}

// The receiver takes field text eight bytes at a time where it can: frames cut at every
// point, fed whole and byte by byte, give the same fields, in plain mode and with CRC-32.
TEST_F(PsOnlineTest, FieldsAreTheSameHoweverTheFrameArrives) {
  const std::vector<std::vector<std::string>> frames = {
      {"a"},
      {"", ""},
      {"1234567", "89"},
      {"abcdefghijklmnopqrst", "", "x"},
      {"x", "", "yyyyyyyyy", ""},
      {"!1", "!22", "!333", "!4444", "!55555", "!666666", "!7777777", "!88888888", "!999999999", "0"},
      {std::string(37, 'q'), "\x10" "I", "\x08\x0a\x0b\x08"},
  };
  for (int32_t mode : {kPsoChecksumNone, kPsoChecksumCrc32}) {
    for (const auto& fields : frames) {
      std::string body = "zz";
      for (size_t i = 0; i < fields.size(); ++i) body += (i ? "\t" : "") + fields[i];
      std::vector<std::string> expected = fields;
      if (mode == kPsoChecksumCrc32) {
        body += "\t";
        PsoChecksums sums;
        sums.restart();
        sums.add(body.data(), body.size());
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", sums.value(kPsoChecksumCrc32));
        body += digits;
      } else if (expected.back().empty()) {
        expected.pop_back();  // an empty last field is not counted
      }
      const std::string frame = "\x1b" + body + "\r";
      for (size_t cut = 0; cut <= frame.size() + 1; ++cut) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << " frame " << body << " cut " << cut);
        psonline term(&in_, &out_, nullptr, screen_.container.get());
        term.set_checksum_mode(mode);
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
        if (cut > frame.size()) {
          for (char c : frame) term.put_char(static_cast<uint8_t>(c));
        } else {
          term.put_block(bytes, static_cast<uint32_t>(cut));
          term.put_block(bytes + cut, static_cast<uint32_t>(frame.size() - cut));
        }
        std::vector<std::string> got;
        for (uint32_t i = 0; i < term.field_count(); ++i) got.emplace_back(term.field(i));
        ASSERT_EQ(got, expected);
        EXPECT_EQ(term.received_characters(), frame.size());
      }
    }
  }
}

TEST_F(PsOnlineTest, FieldAndDataLimits) {
  term_.set_checksum_mode(kPsoChecksumNone);
  std::string frame = "\x1b" "mw";
  for (int i = 0; i < 5999; ++i) frame += "v\t";
  Feed(term_, frame + "v\r");
  EXPECT_TRUE(Codes(screen_.messages->Records()).empty());
  Feed(term_, frame + "v\tv\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoTooManyFields});
  // Data beyond the area: the characters are dropped with one report, the TAB that would
  // start a field outside the area ends the frame.
  Feed(term_, "\x1b" "mw" + std::string(60005, 'x') + "\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoDataFull});
  Feed(term_, "\x1b" "mw" + std::string(59999, 'x') + "\tx\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoDataFull});
}

TEST_F(PsOnlineTest, TouchesIgnoredWhileTheLinkModeIsOutstanding) {
  term_.set_checksum_mode(kPsoChecksumNone);
  term_.txreq_linkmode();
  Take();
  Feed(term_, "\x1b" "MStouch.pressed\t1\r");
  EXPECT_EQ(Take(), "");
  bool_t valid = 0;
  int x = 0, y = 0;
  screen_.container->GetMouseDown(&valid, &x, &y);
  EXPECT_FALSE(valid);
}

// Each container has a PS-online terminal of its own: a touch the master sends through one
// lands in that terminal's container only, at that terminal's coordinates.
TEST_F(PsOnlineTest, TouchesOfTwoContainersDoNotMix) {
  RuntimeContainer other(640, 480, PostScript::RenderingEngineType::KorvaldeFb, 0);
  std::istringstream other_in;
  std::ostringstream other_out;
  psonline second(&other_in, &other_out);
  term_.set_container(screen_.container.get());
  second.set_container(&other);
  for (psonline* t : {&term_, &second}) t->set_checksum_mode(kPsoChecksumNone);
  // The master's frames for the two arrive interleaved.
  Feed(term_, "\x1b" "MStouch.x\t10\r");
  Feed(second, "\x1b" "MStouch.x\t200\r");
  Feed(term_, "\x1b" "MStouch.y\t20\r");
  Feed(second, "\x1b" "MStouch.y\t300\r");
  Feed(term_, "\x1b" "MStouch.pressed\t1\r");
  Feed(second, "\x1b" "MStouch.pressed\t0\r");  // not down there: nothing happens
  Feed(second, "\x1b" "MStouch.x\t210\r");
  Feed(second, "\x1b" "MStouch.pressed\t1\r");
  Feed(term_, "\x1b" "MStouch.pressed\t0\r");

  bool_t valid = 0;
  int x = 0, y = 0;
  screen_.container->GetMouseDown(&valid, &x, &y);
  EXPECT_TRUE(valid);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  screen_.container->GetMouseDown(&valid, &x, &y);
  EXPECT_FALSE(valid);
  screen_.container->GetMouseUp(&valid, &x, &y);
  EXPECT_TRUE(valid);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  other.GetMouseDown(&valid, &x, &y);
  EXPECT_TRUE(valid);
  EXPECT_EQ(x, 210);
  EXPECT_EQ(y, 300);
  other.GetMouseDown(&valid, &x, &y);
  EXPECT_FALSE(valid);
  other.GetMouseUp(&valid, &x, &y);
  EXPECT_FALSE(valid);
}

TEST_F(PsOnlineTest, ErrorReportAndLogoutFrames) {
  term_.set_checksum_mode(kPsoChecksumNone);
  ASSERT_EQ(term_.txreq_error(0x4400013d, 0, MSG_PRIORITY_ERROR, 0x1FF, 7, 4294967295u), 0);
  const std::string frame = Take();
  ASSERT_GE(frame.size(), 4u);
  EXPECT_EQ(frame.substr(0, 3), "\x1b" "ER");
  std::vector<std::string> fields;
  std::stringstream split(frame.substr(3, frame.size() - 4));
  for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[0], "1140851005");
  EXPECT_EQ(fields[4], "255");
  EXPECT_EQ(fields[5], "7");
  EXPECT_EQ(fields[6], "4294967295");
  EXPECT_EQ(frame.back(), '\r');
  term_.txreq_logout();
  EXPECT_EQ(Take(), "\x1bLO\r");
  EXPECT_NE(term_.request_time(kRowLO), 0u);
}

// ---- Against the master peer ---------------------------------------------------------

struct PeerOutcome {
  vemtic::CommandResult result;
  std::vector<uint32_t> codes;
};

// Runs a peer scenario against the terminal. With each_pass the terminal's cycle runs as well:
// enter starts the link and each_pass is called on every pass of the loop (every 20 ms and after
// every block received).
PeerOutcome RunPeer(Screen& screen, psonline& term, std::ostringstream& out, const std::string& scenario,
                    const std::function<void()>& each_pass = nullptr) {
  const std::string port_file = screen.root.path() + "/port";
  const std::string log_file = screen.root.path() + "/peer.log";
  std::remove(port_file.c_str());
  PeerOutcome outcome;
  std::thread master([&] {
    outcome.result = vemtic::Commands().Run(
        {"/usr/bin/python3", std::string(TERMINAL_TEST_DIR) + "/psonline_peer.py", scenario, port_file, log_file},
        std::chrono::milliseconds(30000));
  });
  std::string port;
  for (int i = 0; i < 1500 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port = vemtic::test::ReadFile(port_file);
  }
  if (!port.empty()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      auto flush = [&] {
        const std::string bytes = out.str();
        out.str("");
        if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      };
      if (each_pass) {
        EXPECT_EQ(term.enter(), 0u);
      } else {
        term.txreq_login();
      }
      flush();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
      char buffer[65536];
      while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          term.put_block(reinterpret_cast<const uint8_t*>(buffer), static_cast<uint32_t>(n));
        } else if (!each_pass) {
          continue;
        }
        if (each_pass) each_pass();
        flush();
      }
    }
    ::close(fd);
  }
  master.join();
  outcome.codes = Codes(screen.messages->Records());
  return outcome;
}

TEST_F(PsOnlineTest, MasterPeerLinkStartTouchesFaultsAndExit) {
  const struct {
    const char* scenario;
    int32_t start_mode, protocol_option, mode;
    bool sequence;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"crc32", 1, 0, 3, true,
       {kPsoHandlerResult, kPsoChecksum, kPsoChecksumDetail, kPsoChecksum, kPsoChecksumDetail, kPsoUnknownCode,
        kPsoTooManyFields}},
      {"sum", 1, 0, 1, false,
       {kPsoHandlerResult, kPsoChecksum, kPsoChecksumDetail, kPsoChecksum, kPsoChecksumDetail, kPsoUnknownCode,
        kPsoTooManyFields}},
      {"crc16", 2, 1, 2, false,
       {kPsoHandlerResult, kPsoChecksum, kPsoChecksumDetail, kPsoChecksum, kPsoChecksumDetail, kPsoUnknownCode,
        kPsoTooManyFields}},
      {"none", 0, 1, 0, false, {kPsoHandlerResult, kPsoUnknownCode, kPsoTooManyFields}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    psonline term(&in_, &out_, nullptr, screen_.container.get());
    term.set_checksum_mode(c.start_mode);
    term.set_protocol_option(c.protocol_option);
    const PeerOutcome outcome = RunPeer(screen_, term, out_, c.scenario);
    EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
    EXPECT_EQ(term.checksum_mode(), c.mode);
    EXPECT_EQ(term.sequence_mode(), c.sequence);
    EXPECT_TRUE(term.configured());
    EXPECT_EQ(term.oversize(), 7);
    EXPECT_EQ(term.get_request(), 1u);
    EXPECT_EQ(outcome.codes, c.codes);
    // One press at (120, 45), one release at (130, 45).
    bool_t valid = 0;
    int x = 0, y = 0;
    screen_.container->GetMouseDown(&valid, &x, &y);
    EXPECT_TRUE(valid);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 45);
    screen_.container->GetMouseDown(&valid, &x, &y);
    EXPECT_FALSE(valid);
    screen_.container->GetMouseUp(&valid, &x, &y);
    EXPECT_TRUE(valid);
    EXPECT_EQ(x, 130);
  }
}

std::vector<int32_t> g_peer_pauses;

// The master leaves an MC unanswered past its time-out, refuses eleven in a row, sends an mc
// nobody asked for, answers MR and one MV and leaves the next MV unanswered; the display's
// cycle runs on the settable clock, which the master moves.
TEST_F(PsOnlineTest, MasterPeerSilenceRefusalsUnsolicitedAnswersAndPollingOfTheList) {
  vemtic::ManualClock clock{10'000'000'000};
  vemtic::ScopedClock scoped{clock};
  PsOnlineProject project;
  project.prepare = [](RuntimeContainer*) -> errorcode_t { return 0; };
  project.stop = [](RuntimeContainer*) {};
  project.stop_cameras = [] {};
  psonline_set_project(project);
  g_peer_pauses.clear();
  psonline::set_pause([](int32_t ms) { g_peer_pauses.push_back(ms); });
  CPSTab table{1024};
  ASSERT_EQ(screen_.container->SetPSTab(&table), 0u);
  CPSVars* vars = screen_.container->GetRuntimeVariables();
  int index = -1;
  vars->Add("speed", &index);
  vars->SetScope(index, PSVAR_SCOPE_GLOBAL, false);
  vars->DeclareType(index, PSVAR_INTEGER);
  {
    psonline term(&in_, &out_, nullptr, screen_.container.get());
    term.set_checksum_mode(kPsoChecksumNone);
    term.set_protocol_option(1);
    const std::string advance = screen_.root.path() + "/port.advance";
    const std::string draw = screen_.root.path() + "/port.draw";
    int32_t rpm = 0;
    const PeerOutcome outcome = RunPeer(screen_, term, out_, "list", [&] {
      const std::string ms = vemtic::test::ReadFile(advance);
      if (!ms.empty()) clock.AdvanceMs(std::stoll(ms));
      // No interpreter draws here: the master says when the project's first page is done.
      const bool drawn = !vemtic::test::ReadFile(draw).empty();
      if (drawn && term.deferred_read()) {
        term.txreq_readlist();
        EXPECT_EQ(term.add_query("engine.rpm", kPsOnlineInteger, &rpm, nullptr, 0), 0u);
      }
      term.update();
      if (!ms.empty()) std::remove(advance.c_str());
      if (drawn) std::remove(draw.c_str());
    });
    EXPECT_TRUE(outcome.result.ok()) << outcome.result.output;
    // Ten refusals pause a second each, the eleventh logs in on the test system instead; the
    // polled values pause 50 and 5 ms while the project draws nothing new.
    std::vector<int32_t> pauses(10, 1000);
    pauses.insert(pauses.end(), {50, 5});
    EXPECT_EQ(g_peer_pauses, pauses);
    EXPECT_EQ(vars->GetInteger(index), 14);
    EXPECT_EQ(rpm, 1500);
    EXPECT_EQ(screen_.container->GetCommFaultMarker(), 1u);  // the MV that timed out
    EXPECT_EQ(term.mc_refusals(), 0u);
    EXPECT_EQ(term.get_request(), 1u);
  }
  screen_.container->SetPSTab(nullptr);
  psonline_set_project(PsOnlineProject{});
  psonline::set_pause(nullptr);
}

}  // namespace
