// The service manager against the transmission control unit on the test bus: segmented requests
// and responses, response pending, P2 and P2 extended, bounded stalls, and the telegram helpers.
#include <algorithm>
#include <sstream>

#include "display_std_lib/command_runner.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

// Drives the service manager directly, with no engine above it. Exchange plays the engine's part
// and leaves behind the states it met and the start and end times, which the tests compare with
// the supervision times.
class ServiceManager : public UdsTest {
 protected:
  void SetUp() override {
    UdsTest::SetUp();
    diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);  // period 1 ms, the clock measured each cycle
  }
  // One request to its end, cycle by cycle as the diagnosis engine would; the states met on the
  // way are kept.
  uint32_t Exchange(const Bytes& request, Bytes* response = nullptr) {
    rt().ArmWatchdog();
    uds_Scheduler__SetSchedulerMode(UDS_SCHED_SYNC);  // as the engines do before their exchanges
    states.clear();
    // Requests that fit a telegram go in as one; longer ones go in as pointer and length. The
    // telegram is kept in a member, so it lives on after this statement.
    uint32_t r = request.size() <= UDS_TELEGRAM_MAX
                     ? uds_ServMan__PutTelegram(&(telegram = Telegram(request)))
                     : uds_ServMan__PutRequest(request.data(), static_cast<uint16_t>(request.size()));
    start_us = rt().NowUs();
    // Ends on the first error or when a response is ready. A request refused at the start skips
    // the loop and leaves the list of states empty.
    while (r == UDS_OK && uds_ServMan__GetState() != SM_READY) {
      // Repeats are folded: sending, sending, waiting is kept as sending, waiting. The state is
      // taken before the cycle runs and the loop stops at ready, so ready itself is not in the
      // list.
      if (states.empty() || states.back() != uds_ServMan__GetState()) states.push_back(uds_ServMan__GetState());
      uds_Scheduler__WaitForNextCycle();
      // The manager is given the time slice the scheduler has just measured, so its timers follow
      // the clock and not the number of calls.
      r = uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice());
    }
    end_us = rt().NowUs();
    if (r == UDS_OK) {
      T_TELEGRAM answer;
      // Fetched even when the caller wants no response, because taking the answer leads the
      // manager from ready back to idle, where it can accept the next request.
      uds_ServMan__GetTelegram(&answer);
      if (response != nullptr) *response = BytesOf(answer);
    }
    return r;
  }
  double ElapsedMs() const { return static_cast<double>(end_us - start_us) / 1000.0; }

  T_TELEGRAM telegram;
  std::vector<eServManState> states;
  uint64_t start_us = 0, end_us = 0;
};

TEST_F(ServiceManager, ReadsADataIdentifierThroughTheDirectPoll) {
  tcu.dids[0x2103] = {0x12, 0x34};
  Bytes response;
  ASSERT_EQ(Exchange({0x22, 0x21, 0x03}, &response), UDS_OK);
  EXPECT_EQ(response, (Bytes{0x62, 0x21, 0x03, 0x12, 0x34}));
  EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE);
  ASSERT_FALSE(Sent().empty());
  // Normal fixed addressing: after 18DA come the target address 03 and the source address F2. The
  // peer's frames have the two swapped.
  EXPECT_EQ(Sent()[0].id, 0x18DA03F2u);
  // A single frame: the first byte 03 is the payload length, and the unused bytes up to eight are
  // filled with 0x55.
  EXPECT_EQ(DataOf(Sent()[0]), (Bytes{0x03, 0x22, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55}));
  EXPECT_EQ(Sent()[0].message.flags, 17u);
}

TEST_F(ServiceManager, LongestRequestAndResponseCrossWhole) {
  // 4095 is 0xFFF, the largest length the 12 bits of a first frame can hold.
  Bytes request(4095);
  // The value changes from byte to byte, so a lost, doubled or swapped frame shows in the
  // comparison. It wraps at 256: index 37 gives 259, stored as 3.
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i * 7);
  request[0] = 0x2E;
  tcu.response_override = Bytes(768);
  for (size_t i = 0; i < 768; ++i) tcu.response_override[i] = static_cast<uint8_t>(i * 3);
  // 0x2E + 0x40, the positive answer to the service set above.
  tcu.response_override[0] = 0x6E;
  Bytes response;
  ASSERT_EQ(Exchange(request, &response), UDS_OK);
  ASSERT_EQ(tcu.requests.size(), 1u);
  EXPECT_EQ(tcu.requests[0], request);
  EXPECT_EQ(response, tcu.response_override);
}

TEST_F(ServiceManager, ResponsePendingChainsRestartTheExtendedTimer) {
  // Three pending answers 3 s apart: 9 s in all, each wait within P2 extended.
  tcu.dids[0x2201] = {0, 0, 1, 0};
  // The peer sends three pending answers before the real one.
  tcu.pending_count = 3;
  tcu.pending_gap_us = 3000 * kMs;
  Bytes response;
  ASSERT_EQ(Exchange({0x22, 0x22, 0x01}, &response), UDS_OK);
  EXPECT_EQ(response, (Bytes{0x62, 0x22, 0x01, 0, 0, 1, 0}));
  // Three pending answers in a row stay in one state and so appear once.
  EXPECT_EQ(states, (std::vector<eServManState>{SM_SENDING, SM_WAITING, SM_PENDING}));
  // Nine seconds is well over the limit of about five seconds that the next test shows, so this
  // passes only if each pending answer starts the timer anew.
  EXPECT_GT(ElapsedMs(), 9000);
}

TEST_F(ServiceManager, ExtendedTimeOutEndsAPendingResponse) {
  tcu.dids[0x2201] = {0, 0, 1, 0};
  tcu.pending_count = 1;
  // Six seconds is longer than the extended time allows, so the real answer comes too late.
  tcu.pending_gap_us = 6000 * kMs;
  EXPECT_EQ(Exchange({0x22, 0x22, 0x01}), UDS_ERR_TIMEOUT);
  // Five seconds plus a few cycles of 1 ms for sending the request and taking the pending answer.
  EXPECT_NEAR(ElapsedMs(), 5002, 3);
  EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE);
  EXPECT_TRUE(Events().empty()) << "the extended time-out raises no event";
}

TEST_F(ServiceManager, LateAnswerEndsByP2AfterTwoHundredMilliseconds) {
  tcu.dids[0x2201] = {0, 0, 1, 0};
  // 50 ms later than P2 allows, and with no pending answer to extend the wait.
  tcu.answer_delay_us = 250 * kMs;
  EXPECT_EQ(Exchange({0x22, 0x22, 0x01}), UDS_ERR_TIMEOUT);
  EXPECT_NEAR(ElapsedMs(), 200, 2);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0][0], UDS_ERR_TIMEOUT);
  // The second value of the event is the time waited, in microseconds.
  EXPECT_GT(Events()[0][1], 200000u);
  // The late answer left on the line does not disturb the next exchange.
  tcu.answer_delay_us = 2 * kMs;
  // About 200 ms have passed since the request, so another 100 bring the answer that was due at
  // 250 onto the line before the next exchange begins.
  rt().AdvanceMs(100);
  Bytes response;
  ASSERT_EQ(Exchange({0x22, 0x22, 0x01}, &response), UDS_OK);
  EXPECT_EQ(response[0], 0x62);
}

struct StallCase {
  const char* name;
  TcuPeer::Fault fault;
  Bytes request;
  int waits;
  double ms;  // from the request to the time-out, within 5 ms
};

TEST_F(ServiceManager, BrokenTransfersEndInIdleWithATimeOut) {
  // 40 bytes do not fit a single frame, so the request needs the peer's flow control, which the
  // faults on our own request act on.
  const Bytes long_write(40, 0x2E);
  // Reading F18C gives 3 + 18 = 21 bytes, so that response is segmented too. The expected times
  // fall into groups: about 200 ms when nothing usable arrives, about 1000 when a response breaks
  // off, and 1100 or more when our own request is held up.
  const StallCase cases[] = {
      {"lost consecutive frame of the response", TcuPeer::Fault::kLostConsecutive, {0x22, 0xF1, 0x8C}, 0, 1004},
      {"misnumbered consecutive frame", TcuPeer::Fault::kWrongSequence, {0x22, 0xF1, 0x8C}, 0, 1004},
      {"response stops after its first frame", TcuPeer::Fault::kStopAfterFirstFrame, {0x22, 0xF1, 0x8C}, 0, 1003},
      {"800-byte first frame", TcuPeer::Fault::kLongFirstFrame, {0x22, 0xF1, 0x8C}, 0, 1003},
      {"overflow flow control to our request", TcuPeer::Fault::kOverflowFlowControl, long_write, 0, 1102},
      {"invalid flow control to our request", TcuPeer::Fault::kBadFlowControl, long_write, 0, 1102},
      // Each wait the transport took counts as movement; the peer's continue after its sixteenth
      // wait comes when the transport has given up and does not.
      {"sixteen wait frames", TcuPeer::Fault::kWaits, long_write, 16, 1252},
      // A frame of the peer that the transport cannot use leaves the P2 supervision on.
      {"single frame shorter than it says", TcuPeer::Fault::kShortSingleFrame, {0x22, 0x21, 0x03}, 0, 201},
      {"silence", TcuPeer::Fault::kSilence, {0x22, 0x21, 0x03}, 0, 201},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh manager and a fresh peer, so no fault carries over. Replacing
    // the peer also empties its identifiers, which is why they are filled in again.
    uds_ServMan__Init();
    uds_ServMan__PutNormCycle(1);
    tcu = TcuPeer();
    tcu.dids[0xF18C] = Bytes(18, 'S');
    tcu.dids[0x2103] = {1, 2};
    tcu.fault = c.fault;
    tcu.waits = c.waits;
    EXPECT_EQ(Exchange(c.request), UDS_ERR_TIMEOUT) << c.name;
    EXPECT_NEAR(ElapsedMs(), c.ms, 5) << c.name;
    EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE) << c.name;
    // The transport has to be idle as well as the manager, or a half-finished transfer would
    // remain behind the time-out.
    EXPECT_EQ(TP_eCanState(), TP_IDLE) << c.name;
    rt().AdvanceMs(2000);  // whatever the peer still sends
    // Empties the receive ring, so that late frames of this case are not read as answers in the
    // next one.
    while (raroda_diag_buf_len(&ring_) > 0) {
      uint32_t id;
      can_message_t f;
      kcg_int status;
      raroda_diag_buf_read(&ring_, &id, &f, &status);
    }
  }
}

TEST_F(ServiceManager, FailedTransmissionStillWaitsForTheResponseUntilP2) {
  rt().Program(112, [](const ctl_host::Call&) -> std::optional<int64_t> { return -2; });  // the line refuses
  rt().SetRecording(true);
  EXPECT_EQ(Exchange({0x22, 0x21, 0x03}), UDS_ERR_TIMEOUT);
  // 100 ms for the confirmation that never comes, then 200 ms of P2.
  EXPECT_NEAR(ElapsedMs(), 302, 3);
  // The manager goes on to wait for a response although the sending was never confirmed; a failed
  // transmission does not end the exchange at once.
  EXPECT_EQ(states, (std::vector<eServManState>{SM_SENDING, SM_WAITING}));
  EXPECT_TRUE(tcu.requests.empty());
}

TEST_F(ServiceManager, FifteenWaitFramesAreStillAccepted) {
  tcu.fault = TcuPeer::Fault::kWaits;
  // The last count that is accepted; the table above has sixteen, the first that fails.
  tcu.waits = 15;
  Bytes request(40, 0x2E);
  Bytes response;
  ASSERT_EQ(Exchange(request, &response), UDS_OK);
  EXPECT_EQ(tcu.requests.size(), 1u);
}

TEST_F(ServiceManager, RequestsRefusedWhileBusyOrWithoutTelegram) {
  tcu.answer_delay_us = 50 * kMs;
  T_TELEGRAM t = Telegram({0x22, 0x21, 0x03});
  ASSERT_EQ(uds_ServMan__PutTelegram(&t), UDS_OK);
  // The first request is still under way, so the second is refused and not queued.
  EXPECT_EQ(uds_ServMan__PutTelegram(&t), UDS_ERR_BUSY);
  // Drops the running request. The refusals that follow are then due to the arguments and not to a
  // busy manager.
  uds_ServMan__Init();
  EXPECT_EQ(uds_ServMan__PutTelegram(nullptr), UDS_ERR_INV_PTR);
  t.length = UDS_TELEGRAM_MAX + 1;
  EXPECT_EQ(uds_ServMan__PutTelegram(&t), UDS_ERR_TP_REFUSED);
  t.length = 0;
  EXPECT_EQ(uds_ServMan__PutTelegram(&t), UDS_ERR_TP_REFUSED);
  // A value outside the known states. The cycle must report it and fall back to idle, so that the
  // manager does not stay stuck.
  z_ServManState = static_cast<eServManState>(7);
  EXPECT_EQ(uds_ServMan__Cyclic(1000), UDS_ERR_BUSY);
  EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE);
}

// One call of Hlp_CreateTel: the data is appended behind whatever the service makes of the
// parameter, and telegram is the expected result, empty for a refused service.
struct CreateCase {
  uint8_t sid;
  uint16_t parameter;
  Bytes data;
  uint32_t result;
  Bytes telegram;
};

TEST_F(ServiceManager, CreateTel) {
  // The service decides how much of the parameter is sent: 0x22 and 0x2E send both bytes, high
  // byte first; 0x31 and the session, reset and similar services send the low byte, so 0x0203
  // becomes 03; 0x34, 0x37 and 0x23 send none, so the FFFF vanishes.
  const CreateCase cases[] = {
      {0x22, 0xF18C, {}, UDS_OK, {0x22, 0xF1, 0x8C}},
      {0x31, 0x0001, {0xFF, 0x01}, UDS_OK, {0x31, 0x01, 0xFF, 0x01}},
      {0x2E, 0x0102, {9}, UDS_OK, {0x2E, 0x01, 0x02, 9}},
      {0x34, 0xFFFF, {0x00, 0x44}, UDS_OK, {0x34, 0x00, 0x44}},
      {0x37, 0, {}, UDS_OK, {0x37}},
      {0x23, 0, {}, UDS_OK, {0x23}},
      {0x10, 0x0203, {}, UDS_OK, {0x10, 0x03}},
      {0x11, 1, {}, UDS_OK, {0x11, 0x01}},
      {0x27, 2, {}, UDS_OK, {0x27, 0x02}},
      {0x28, 3, {}, UDS_OK, {0x28, 0x03}},
      {0x85, 2, {}, UDS_OK, {0x85, 0x02}},
      {0x87, 1, {}, UDS_OK, {0x87, 0x01}},
      {0x36, 1, {1, 2}, UDS_ERR_SERVICE, {}},
      {0x3E, 0, {}, UDS_ERR_SERVICE, {}},
  };
  for (const auto& c : cases) {
    // Filled beforehand with five other bytes, so that an old length or old content left in place
    // would show.
    T_TELEGRAM t = Telegram({0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
    EXPECT_EQ(Hlp_CreateTel(c.sid, c.parameter, &t, static_cast<uint8_t>(c.data.size()), c.data.data()), c.result)
        << std::hex << int{c.sid};
    EXPECT_EQ(BytesOf(t), c.telegram) << std::hex << int{c.sid};
    // Holds for the refused services too: their telegram has length zero, yet its first byte
    // carries the service.
    EXPECT_EQ(t.data[0], c.sid);
  }
  T_TELEGRAM t;
  // A null data pointer is refused when two bytes are asked for. With a size of zero it does no
  // harm, as an empty vector in the table may hand over null as well.
  EXPECT_EQ(Hlp_CreateTel(0x22, 1, &t, 2, nullptr), UDS_ERR_INV_PTR);
  EXPECT_EQ(Hlp_CreateTel(0x22, 1, nullptr, 0, nullptr), UDS_ERR_INV_PTR);
}

// result is what the check returns, and code is the refusal code expected in its event, 0 when the
// response carries none.
struct CheckCase {
  Bytes request, response;
  uint32_t result;
  uint32_t code;
};

TEST_F(ServiceManager, CheckResponse) {
  // A positive answer repeats the service plus 0x40: 0x22 gives 0x62, and 0x10 would have to give
  // 0x50, so 0x51 fails. A refusal cut off before its code and an empty response count as negative
  // with code 0.
  const CheckCase cases[] = {
      {{0x22, 0xF1, 0x8C}, {0x62, 0xF1, 0x8C, 1}, UDS_OK, 0},
      {{0x27, 0x02}, {0x7F, 0x27, 0x35}, UDS_ERR_NEGATIVE, 0x35},
      {{0x10, 0x02}, {0x7F, 0x10, 0x22}, UDS_ERR_CONDITIONS, 0x22},
      {{0x10, 0x02}, {0x7F, 0x10}, UDS_ERR_NEGATIVE, 0},
      {{0x10, 0x02}, {}, UDS_ERR_NEGATIVE, 0},
      {{0x10, 0x02}, {0x51, 0x02}, UDS_ERR_NEGATIVE, 0},
  };
  for (const auto& c : cases) {
    // Cleared for each case, because exactly one event is expected for a failure and none for
    // success.
    rt().Messages().puts.clear();
    T_TELEGRAM request = Telegram(c.request), response = Telegram(c.response);
    EXPECT_EQ(Hlp_CheckResponse(&request, &response), c.result);
    if (c.result == UDS_OK) {
      EXPECT_TRUE(Events().empty());
    } else {
      ASSERT_EQ(Events().size(), 1u);
      EXPECT_EQ(Events()[0], (std::vector<uint32_t>{c.result, c.request[0], c.code}));
    }
  }
  T_TELEGRAM t{};
  EXPECT_EQ(Hlp_CheckResponse(nullptr, &t), UDS_ERR_INV_PTR);
  EXPECT_EQ(Hlp_CheckResponse(&t, nullptr), UDS_ERR_INV_PTR);
  rt().Messages().puts.clear();
  EXPECT_EQ(Hlp_IsValidPtr(nullptr), UDS_ERR_INV_PTR);
  EXPECT_EQ(Events(), (std::vector<std::vector<uint32_t>>{{UDS_ERR_INV_PTR, 4, 0}}));
  uint32_t v = 0;
  const uint8_t four[4] = {0x7F, 0x27, 0x35, 0x01};
  Hlp_FormatBufToAddInfo(four, &v);
  // The first byte of the buffer ends up in the highest byte of the number.
  EXPECT_EQ(v, 0x7F273501u);
}

// tshark's ISO-TP and UDS fields for every frame of a capture.
std::vector<std::string> Decode(const std::string& pcap) {
  // Both identifiers are named as ISO-TP so that tshark reassembles the transfers, and the payload
  // is then passed to its UDS decoder. Each field becomes one column, with tabs in between.
  const auto result = vemtic::Commands().Run(
      {"tshark", "-r", pcap, "-o", "iso15765.can.extended_ids:0x18DA03F2,0x18DAF203", "-d", "iso15765.subdissector,uds",
       "-T", "fields", "-e", "can.id", "-e", "iso15765.message_type", "-e", "iso15765.flow_control.stmin",
       "-e", "uds.sid", "-e", "uds.reply", "-e", "uds.rdbi.data_identifier", "-e", "uds.err.code"},
      std::chrono::milliseconds(30000));
  std::vector<std::string> lines;
  if (std::getenv("UDS_SHOW_TSHARK") != nullptr) std::fprintf(stderr, "%s\n", result.output.c_str());
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    // Seven fields are joined by six tabs. Lines with another count, such as messages of tshark
    // itself, are left out.
    if (std::count(line.begin(), line.end(), '\t') == 6) lines.push_back(line);
  }
  return lines;
}

TEST_F(ServiceManager, CaptureDecodesAsIsoTpAndUdsOutside) {
  const std::string pcap = Dir() + "/uds.pcap";
  ASSERT_TRUE(bus().StartCapture(pcap));
  tcu.dids[0xF18C] = Bytes(18, 'S');
  tcu.negative[0x11] = 0x22;
  // Applies to both exchanges, so a pending answer comes before the positive response and before
  // the refusal.
  tcu.pending_count = 1;
  tcu.pending_gap_us = 20 * kMs;
  ASSERT_EQ(Exchange({0x22, 0xF1, 0x8C}), UDS_OK);
  EXPECT_EQ(Exchange({0x11, 0x01}), UDS_OK);  // the negative answer is judged above the manager
  // Stopped before decoding, so that tshark is given a finished file.
  bus().StopCapture();
  const auto lines = Decode(pcap);
  // Identifier (0x18DA03F2 = 416941042 out, 0x18DAF203 = 417001987 in), frame type, separation
  // time, service, reply flag, data identifier, negative response code.
  const std::vector<std::string> expected = {
      "416941042\t0x00\t\t0x22\t0x00\t0xf18c\t",  // ReadDataByIdentifier F18C
      "417001987\t0x00\t\t0x3f\t0x01\t\t0x78",    // response pending
      "417001987\t0x01\t\t\t\t\t",                // first frame of the 21-byte answer
      "416941042\t0x03\t1\t\t\t\t",               // our flow control: separation time 1 ms
      "417001987\t0x02\t\t\t\t\t",
      "417001987\t0x02\t\t\t\t\t",
      "417001987\t0x02\t\t0x22\t0x01\t0xf18c\t",  // reassembled positive answer
      "416941042\t0x00\t\t0x11\t0x00\t\t",        // ECUReset
      "417001987\t0x00\t\t0x3f\t0x01\t\t0x78",
      "417001987\t0x00\t\t0x3f\t0x01\t\t0x22",    // conditions not correct
  };
  // tshark takes the reply bit 0x40 out of the service, so 0x62 shows as 0x22 and the negative
  // 0x7F as 0x3f, both with reply flag 1. The 21-byte answer takes a first frame with 6 bytes and
  // consecutive frames with 7, 7 and 1; its service shows on the last one, where reassembly is
  // complete.
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace uds_test
