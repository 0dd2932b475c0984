// The transport alone: frames cut and reassembled, flow control, timers in task periods, the
// five addressing modes.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "uds/isotp.h"

namespace uds_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Drives the transport with no runtime around it. A test hands over a request, Run plays the task
// and the CAN driver, and Receive plays the peer. The tester's own address is 0xF2 and the peer's
// is 0x03.
class Transport : public ::testing::Test {
 protected:
  // With a task period of 1 ms, the number of task runs equals the time in milliseconds.
  void SetUp() override { Configure(TP_ADDR_NORMAL_FIXED_29, 1); }
  // The parameters given to TP_vInit point to members of this fixture, which end with the test.
  // Handing over a set of null pointers takes those addresses back from the transport.
  void TearDown() override {
    const t_TP_Parameters none{};
    TP_vInit(&none);
  }
  // The structures are members and not locals because params refers to them by pointer. A test may
  // call this again to restart the transport in another mode or with another period.
  void Configure(int32_t mode, uint16_t period) {
    // The tests rely on several of these numbers: 0x55 is the fill byte, 1000 the wait for a flow
    // control in ms, 15 the number of wait frames put up with, and 768 the receive capacity, which
    // must match the size of rx.
    cfg = strPTCfg{period, 1, 0x55, 0, 1, 1, 1000, 100, 15, 768, rx, 0};
    addressing = strAdressing{mode, 0xF2, 0x03, 0x33, 0x44};
    ext = strCANExt{0x18DA0000u, 0x18DB0000u, 0x18CE0000u, 0x18CD0000u};
    standard = strCANStandard{0x7DF, 0x7E8};
    params = t_TP_Parameters{&cfg, &addressing, &ext, &standard};
    TP_vInit(&params);
  }
  // Runs the task n times; every frame it builds is sent and confirmed at once.
  std::vector<Bytes> Run(int n) {
    std::vector<Bytes> sent;
    for (int i = 0; i < n; ++i) {
      TP_vTask();
      uint8_t frame[8];
      const uint8_t len = TP_ubXmtByPolling(frame);
      // A length of 0 means that this run of the task had no frame to send. The run still counts
      // as elapsed time.
      if (len == 0) continue;
      sent.emplace_back(frame, frame + len);
      // The confirmation reports the frame as sent. It is given in the same run, so bus time adds
      // nothing to the periods the tests count.
      TP_vCanDataCon(frame);
    }
    return sent;
  }
  void Receive(const Bytes& data, uint32_t id = 0x18DAF203) {
    TP_vCanDataInd(id, data.data(), static_cast<uint8_t>(data.size()));
  }
  // The bytes count up from 1, so a frame's content shows which part of the request it carries.
  // Beyond 255 the count wraps to 0.
  Bytes Request(size_t n) {
    Bytes r(n);
    std::iota(r.begin(), r.end(), uint8_t{1});
    return r;
  }

  uint8_t rx[768] = {};
  strPTCfg cfg;
  strAdressing addressing;
  strCANExt ext;
  strCANStandard standard;
  t_TP_Parameters params;
};

// One length byte and seven data bytes fill a CAN frame, so eight bytes have to be split: six go
// with the first frame and two with a consecutive frame, padded with 0x55.
TEST_F(Transport, SevenBytesGoAsOneSingleFrameEightAsFirstAndConsecutiveFrame) {
  const Bytes seven = Request(7);
  ASSERT_EQ(TP_ubApplDataReq(seven.data(), 7, 1), 1);
  EXPECT_EQ(Run(2), (std::vector<Bytes>{{0x07, 1, 2, 3, 4, 5, 6, 7}}));
  // Fetching the confirmation returns the application state to TP_APP_NONE and clears the way for
  // the next request.
  EXPECT_EQ(TP_ubApplDataCon(1), 1);
  EXPECT_EQ(TP_eAppState(), TP_APP_NONE);

  const Bytes eight = Request(8);
  ASSERT_EQ(TP_ubApplDataReq(eight.data(), 8, 1), 1);
  // Three runs yield just the first frame. The rest waits for the peer's flow control, however
  // often the task runs.
  EXPECT_EQ(Run(3), (std::vector<Bytes>{{0x10, 0x08, 1, 2, 3, 4, 5, 6}}));
  EXPECT_EQ(TP_eCanState(), TP_WAIT_FC);
  Receive({0x30, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55});
  EXPECT_EQ(Run(3), (std::vector<Bytes>{{0x21, 7, 8, 0x55, 0x55, 0x55, 0x55, 0x55}}));
  EXPECT_EQ(TP_eAppState(), TP_APP_TRANSMITTED);
  EXPECT_EQ(TP_ubApplDataReq(eight.data(), 0, 1), 0) << "an empty request is refused";
}

// The length field of a first frame has twelve bits, so 4095 is the largest request and appears as
// 0x1F 0xFF. The request refused in between must not disturb the pending one, whose frame is sent
// afterwards.
TEST_F(Transport, RequestWhileBusyOrBeyondTwelveBitsIsRefused) {
  const Bytes big = Request(4096);
  EXPECT_EQ(TP_ubApplDataReq(big.data(), 4096, 1), 0);
  ASSERT_EQ(TP_ubApplDataReq(big.data(), 4095, 1), 1);
  EXPECT_EQ(TP_ubApplDataReq(big.data(), 10, 1), 0);
  EXPECT_EQ(Run(1), (std::vector<Bytes>{{0x1F, 0xFF, 1, 2, 3, 4, 5, 6}}));
}

struct SeparationCase {
  uint8_t raw;
  uint8_t ms;
};

// Values up to 0x7F are milliseconds. 0xF1 to 0xF9 stand for 100 to 900 us and are rounded up to 1
// ms. The reserved values tried here, 0x80, 0x85 and 0xFA, count as the longest time, 127 ms.
TEST_F(Transport, SeparationTimeOfTheFlowControl) {
  const SeparationCase cases[] = {{0x00, 0}, {0x14, 20}, {0x7F, 127}, {0xF1, 1}, {0xF3, 1},
                                  {0xF9, 1}, {0x85, 127}, {0xFA, 127}, {0x80, 127}};
  for (const auto& c : cases) {
    // The case before leaves its transfer unfinished, and a new request would be refused as busy.
    // The transport is therefore restarted for each value.
    TearDown();
    SetUp();
    const Bytes r = Request(20);
    ASSERT_EQ(TP_ubApplDataReq(r.data(), 20, 1), 1);
    Run(2);
    Receive({0x30, 0x00, c.raw, 0, 0, 0, 0, 0});
    EXPECT_EQ(rub_SepTime, c.ms) << std::hex << int{c.raw};
  }
}

TEST_F(Transport, TimersCountInTaskPeriods) {
  // Period 10 ms, the peer's separation time 20 ms: each consecutive frame waits 21 ms, which
  // the task sees on its third run.
  Configure(TP_ADDR_NORMAL_FIXED_29, 10);
  // 27 bytes are 6 in the first frame and 3 times 7 behind it.
  const Bytes r = Request(27);  // first frame and three consecutive frames
  ASSERT_EQ(TP_ubApplDataReq(r.data(), 27, 1), 1);
  Run(1);
  Receive({0x30, 0x00, 20, 0, 0, 0, 0, 0});
  EXPECT_EQ(Run(1).size(), 1u) << "the flow-control delay of 1 ms is below one period";
  // Two runs amount to 20 ms, still short of the 21 ms to wait, so the frame comes with the next
  // run.
  EXPECT_EQ(Run(2).size(), 0u);
  EXPECT_EQ(Run(1).size(), 1u);
  EXPECT_EQ(Run(2).size(), 0u);
  EXPECT_EQ(Run(1).size(), 1u);
  EXPECT_EQ(TP_eAppState(), TP_APP_TRANSMITTED);
}

TEST_F(Transport, BlockSizeOfTheFirstFlowControlHoldsForTheTransfer) {
  // 41 bytes make a first frame and five consecutive frames. With a block size of 2 they go out as
  // two, two and one, each group after a flow control of its own.
  const Bytes r = Request(6 + 7 * 5);
  ASSERT_EQ(TP_ubApplDataReq(r.data(), static_cast<uint16_t>(r.size()), 1), 1);
  Run(1);
  Receive({0x30, 0x02, 0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(Run(10).size(), 2u);
  EXPECT_EQ(TP_eCanState(), TP_WAIT_FC);
  Receive({0x30, 0x05, 0x30, 0, 0, 0, 0, 0});  // only the first flow control's values count
  EXPECT_EQ(rub_SepTime, 0);
  EXPECT_EQ(Run(10).size(), 2u);
  EXPECT_EQ(TP_eCanState(), TP_WAIT_FC);
}

TEST_F(Transport, SequenceNumbersRunOneToFifteenThenZero) {
  // 125 bytes need 17 consecutive frames, enough to pass the wrap: the 15th starts with 0x2F, the
  // 16th with 0x20 and the 17th with 0x21.
  const Bytes r = Request(6 + 7 * 17);
  ASSERT_EQ(TP_ubApplDataReq(r.data(), static_cast<uint16_t>(r.size()), 1), 1);
  Run(1);
  Receive({0x30, 0x00, 0x00, 0, 0, 0, 0, 0});
  const auto frames = Run(60);
  ASSERT_EQ(frames.size(), 17u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i][0], 0x20 | ((i + 1) & 0x0F)) << i;
  EXPECT_EQ(TP_eAppState(), TP_APP_TRANSMITTED);
}

TEST_F(Transport, SixteenthWaitFrameEndsTheTransfer) {
  const Bytes r = Request(20);
  ASSERT_EQ(TP_ubApplDataReq(r.data(), 20, 1), 1);
  Run(1);
  // 0x31 asks the sender to keep waiting. Fifteen such frames, the configured limit, leave the
  // transfer alive, and the next one drops it without a failure state for the application.
  for (int i = 0; i < 15; ++i) Receive({0x31, 0x00, 0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(TP_eCanState(), TP_WAIT_FC);
  EXPECT_EQ(TP_eAppState(), TP_APP_SENDING);
  Receive({0x31, 0x00, 0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(TP_eCanState(), TP_IDLE);
  EXPECT_EQ(TP_eAppState(), TP_APP_NONE);
}

// The low four bits hold the flow status: 2 is overflow, 3 and 15 have no meaning. The transfer
// ends and no confirmation follows, unlike the time-out in the next test, which is reported.
TEST_F(Transport, OverflowOrInvalidFlowStatusEndsTheTransferUnreported) {
  for (uint8_t status : {0x32, 0x33, 0x3F}) {
    TearDown();
    SetUp();
    const Bytes r = Request(20);
    ASSERT_EQ(TP_ubApplDataReq(r.data(), 20, 1), 1);
    Run(1);
    Receive({status, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(TP_eCanState(), TP_IDLE);
    EXPECT_EQ(TP_ubApplDataCon(1), 0);
  }
}

TEST_F(Transport, MissingFlowControlFailsTheTransmissionAfterTheWaitTimeOut) {
  const Bytes r = Request(20);
  ASSERT_EQ(TP_ubApplDataReq(r.data(), 20, 1), 1);
  Run(1);
  // The first run sent the first frame. After 999 more periods of 1 ms the transport is still
  // waiting, and the 1000th fails the transfer.
  Run(999);
  EXPECT_EQ(TP_eAppState(), TP_APP_SENDING);
  Run(1);
  EXPECT_EQ(TP_eAppState(), TP_APP_FAILED);
  // The confirmation returns 1 after a failure as well as after a success. The caller has to read
  // TP_eAppState before fetching it to tell the two apart.
  EXPECT_EQ(TP_ubApplDataCon(1), 1);
}

// 0x10 0x0A announces ten bytes. Six arrive with the first frame, four with the consecutive frame,
// and its last three bytes are padding that must not be counted. Our flow control asks for no
// further stops and a separation time of 1 ms.
TEST_F(Transport, SegmentedResponseIsReassembledBehindOurFlowControl) {
  Receive({0x10, 0x0A, 0x62, 0xF1, 0x8C, 'A', 'B', 'C'});
  EXPECT_EQ(TP_eCanState(), TP_SEND_FC);
  EXPECT_EQ(Run(2), (std::vector<Bytes>{{0x30, 0x00, 0x01, 0x55, 0x55, 0x55, 0x55, 0x55}}));
  EXPECT_EQ(TP_eCanState(), TP_WAIT_CF);
  Receive({0x21, 'D', 'E', 'F', 'G', 0x55, 0x55, 0x55});
  uint8_t kind = 0;
  EXPECT_EQ(TP_ubApplDataInd(&kind), 10);
  EXPECT_EQ(kind, TP_IDENT_PHYSICAL);
  EXPECT_EQ(Bytes(rx, rx + 10), (Bytes{0x62, 0xF1, 0x8C, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}));
}

// 0x13 0x20 gives a length of 0x320, or 800, which is more than the 768 bytes of rx. The answer
// has flow status 2, and the consecutive frame that comes anyway finds no reception to join.
TEST_F(Transport, FirstFrameBeyondTheCapacityIsAnsweredWithOverflow) {
  Receive({0x13, 0x20, 0x62, 0xF1, 0x95, 1, 2, 3});  // 800 bytes
  EXPECT_EQ(Run(2), (std::vector<Bytes>{{0x32, 0x00, 0x01, 0x55, 0x55, 0x55, 0x55, 0x55}}));
  EXPECT_EQ(TP_eCanState(), TP_IDLE);
  Receive({0x21, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(TP_ubApplDataInd(nullptr), 0);
}

TEST_F(Transport, WrongSequenceNumberDropsTheReception) {
  Receive({0x10, 0x14, 1, 2, 3, 4, 5, 6});
  Run(2);
  Receive({0x21, 7, 8, 9, 10, 11, 12, 13});
  // Number 3 arrives where 2 is due. The message is given up as a whole, and the 13 bytes received
  // so far are not delivered.
  Receive({0x23, 14, 15, 16, 17, 18, 19, 20});
  EXPECT_EQ(TP_eCanState(), TP_IDLE);
  EXPECT_EQ(TP_ubApplDataInd(nullptr), 0);
}

// A delivered length of 0 means that the application gets no indication for the frame.
struct SingleCase {
  const char* name;
  Bytes frame;
  uint16_t delivered;
};

// The length in the first byte must be above zero and covered by the bytes that really arrived.
// Padding is optional. A frame of nine bytes, more than classic CAN carries, is refused even
// though its stated length would fit.
TEST_F(Transport, SingleFrameChecks) {
  const SingleCase cases[] = {
      {"complete", {0x03, 0x62, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55}, 3},
      {"unpadded", {0x02, 0x51, 0x01}, 2},
      {"length 0", {0x00, 0x62, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55}, 0},
      {"holds less than it says", {0x07, 0x62, 0x21}, 0},
      {"more than nine bytes", {0x03, 0x62, 0x21, 0x03, 0, 0, 0, 0, 0}, 0},
      {"one byte", {0x01}, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Receive(c.frame);
    EXPECT_EQ(TP_ubApplDataInd(nullptr), c.delivered) << c.name;
  }
}

// In the first identifier the sender is 0x04 instead of 0x03, in the second the target is 0xF1
// instead of 0xF2. Neither message may reach the application.
TEST_F(Transport, ResponseOfAnotherSenderOrToAnotherTesterIsNotOurs) {
  Receive({0x03, 0x62, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55}, 0x18DAF204);
  Receive({0x03, 0x62, 0x21, 0x03, 0x55, 0x55, 0x55, 0x55}, 0x18DAF103);
  EXPECT_EQ(TP_ubApplDataInd(nullptr), 0);
}

// The expected result is 1 for a physical address, 2 for a functional one and 0 for a frame that
// is not ours.
struct AddressCase {
  int32_t mode;
  uint32_t id;
  uint8_t first_byte;
  uint8_t expected;
};

TEST_F(Transport, CheckAddressesInEveryMode) {
  // own 0xF2, peer 0x03, functional address byte 0x33, extension 0x44; 11-bit functional 0x7DF,
  // physical 0x7E8; bases 0x18DA (physical), 0x18DB (functional), 0x18CE and 0x18CD (mixed).
  const AddressCase cases[] = {
      {0, 0x7E8, 0, 1},          {0, 0x7DF, 0, 2},          {0, 0x7E0, 0, 0},
      {1, 0x18DAF203, 0, 1},     {1, 0x18DBF203, 0, 2},     {1, 0x18DAF103, 0, 0},
      {1, 0x18DAF2F9, 0, 0},     {1, 0x18DCF203, 0, 0},     {2, 0x7E8, 0x03, 1},
      {2, 0x7DF, 0x33, 2},       {2, 0x7E8, 0x04, 0},       {3, 0x18CE0300, 0x44, 1},
      {3, 0x18CD3300, 0x44, 2},  {3, 0x18CE0300, 0x45, 0},  {3, 0x18CEF200, 0x44, 0},
      {4, 0x7E8, 0x44, 1},       {4, 0x7DF, 0x44, 2},       {4, 0x7E8, 0x00, 0},
      {7, 0x18CE0300, 0x44, 1},
  };
  // In mode 1 the identifier alone decides: 0x18DAF203 names target 0xF2 and sender 0x03. Modes 2
  // to 4 also compare the first data byte, so the same identifier can be ours or not. Mode 7 takes
  // the mixed 29-bit frame just as mode 3 does.
  for (const auto& c : cases) {
    Configure(c.mode, 1);
    const uint8_t data[8] = {c.first_byte};
    EXPECT_EQ(CheckAddresses(c.id, data), c.expected) << "mode " << c.mode << " id " << std::hex << c.id;
  }
}

// The address byte takes one place in the frame. A single frame then holds 6 bytes, a first frame
// 5 and a consecutive frame 6. Extended mode sends the tester's own address 0xF2 there, mixed mode
// the extension 0x44.
TEST_F(Transport, AddressByteLeadsEveryFrameInExtendedAndMixedModes) {
  const Bytes r = Request(6);
  Configure(TP_ADDR_EXTENDED_11, 1);
  ASSERT_EQ(TP_ubApplDataReq(r.data(), 6, 1), 1);
  EXPECT_EQ(Run(1), (std::vector<Bytes>{{0xF2, 0x06, 1, 2, 3, 4, 5, 6}}));
  Configure(TP_ADDR_MIXED_29, 1);
  const Bytes seven = Request(7);  // beyond a single frame's 6 bytes behind the address byte
  ASSERT_EQ(TP_ubApplDataReq(seven.data(), 7, 1), 1);
  EXPECT_EQ(Run(1), (std::vector<Bytes>{{0x44, 0x10, 0x07, 1, 2, 3, 4, 5}}));
  // The flow control needs the mixed-mode identifier and the extension byte as well. With the
  // default identifier of Receive it would not be taken as ours.
  Receive({0x44, 0x30, 0x00, 0x00, 0, 0, 0, 0}, 0x18CE0300);
  EXPECT_EQ(Run(3), (std::vector<Bytes>{{0x44, 0x21, 6, 7, 0x55, 0x55, 0x55, 0x55}}));
  EXPECT_EQ(TP_ubApplDataCon(1), 1);
  // Received: a single frame of 6 bytes with the extension in front.
  Receive({0x44, 0x06, 9, 8, 7, 6, 5, 4}, 0x18CE0300);
  EXPECT_EQ(TP_ubApplDataInd(nullptr), 6);
  EXPECT_EQ(Bytes(rx, rx + 6), (Bytes{9, 8, 7, 6, 5, 4}));
}

}  // namespace
}  // namespace uds_test
