// CAN access: receive modes and the diagnostic ring, send, identifiers, CRC-8, sequence counter.
#include <cstring>

#include "j1939/can_access.h"
#include "j1939_fixture.h"

namespace j1939_test {
namespace {

// Checks the CAN access functions against a simulated bus: Push queues frames on a line, Receive
// fetches them, and the tests compare the result and what is left in the queue. Mode 0 is the
// cyclic read and mode 1 the diagnostic read; both use the line's queue and the ring that
// praroda_diag_ring_buf points to. A cyclic read moves diagnostic answers into that ring and a
// later mode 1 read takes them out. A test that wants a ring must initialise it and set the
// pointer before its first receive.
struct Received {
  kcg_int status = 0;
  uint32_t id = 0;
  uint8_t length = 0;
  uint8_t data[8] = {};
};

// The return code must be 0 even when there is no frame; an empty line shows only as status 0.
Received Receive(uint8_t mode, uint8_t line = 1) {
  Received r;
  EXPECT_EQ(raroda_can_receive(mode, line, &r.status, &r.id, &r.length, r.data), 0);
  return r;
}

class CanAccess : public J1939Test {};

TEST_F(CanAccess, LibraryStartRegistersItselfThenTheUdsLibrary) {
  j1939_lib_init();
  const auto& regs = rt().Registrations();
  ASSERT_GE(regs.size(), 2u);
  const auto& j = regs[regs.size() - 2];
  EXPECT_EQ(j.name, "j1939_lib");
  EXPECT_EQ(j.version, "1.529");
  EXPECT_EQ(j.environment, "06508");
  EXPECT_EQ(j.date, "Jun  8 2020");
  EXPECT_EQ(j.time, "08:56:17");
  EXPECT_EQ(regs.back().name, "udslib");
  EXPECT_STREQ(j1939_lib_name, "j1939_lib");
}

TEST_F(CanAccess, ShortFrameReadsFillerBeyondItsLengthNotTheLastFrame) {
  bus().Push(1, 0x18FEEE00, {1, 2, 3, 4, 5, 6, 7, 8});
  bus().Push(1, 0x18FEEF00, {9, 10});
  Receive(0);
  const Received r = Receive(0);
  ASSERT_NE(r.status, 0);
  EXPECT_EQ(r.length, 2);
  // The first frame carried 3 to 8 in bytes 2 to 7, so 0xFF there proves that nothing of it leaks
  // into the shorter one.
  EXPECT_EQ(Bytes(r.data, r.data + 8), (Bytes{9, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Receive(0).status, 0);
}

TEST_F(CanAccess, DiagnosticAnswersReachTheCyclicReaderWithoutARing) {
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {0x50});
  const Received r = Receive(0);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.id, J1939_DIAG_ANSWER_ID_F2);
}

TEST_F(CanAccess, WithARingABurstOfAnswersIsSetAsideInOrder) {
  // Static because the global pointer set below can still hold this address after the test body
  // returns.
  static raroda_diag_ring_buf_t ring;
  raroda_diag_buf_init(&ring);
  praroda_diag_ring_buf = &ring;
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {1});
  bus().Push(1, J1939_DIAG_ANSWER_ID_F1, {2});
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {3});
  bus().Push(1, 0x18FEEE00, {42});
  const Received r = Receive(0);
  EXPECT_EQ(r.id, 0x18FEEE00u);
  EXPECT_EQ(raroda_diag_buf_len(&ring), 3);
  for (uint8_t expected : {1, 2, 3}) {
    const Received a = Receive(1);
    ASSERT_NE(a.status, 0);
    EXPECT_EQ(a.data[0], expected);
  }
  // Empty ring after a cyclic read: the UDS stack no longer polls the run-time.
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {4});
  EXPECT_EQ(Receive(1).status, 0);
  EXPECT_EQ(bus().Ring(1)->Size(), 1u);
}

TEST_F(CanAccess, CyclicReceiveGivesUpAfter300DivertedAnswers) {
  static raroda_diag_ring_buf_t ring;
  raroda_diag_buf_init(&ring);
  praroda_diag_ring_buf = &ring;
  // One cyclic call diverts at most 300 answers. The ring keeps 254 of them and drops 46; answer
  // 301 and the ordinary frame stay on the line for the next call.
  for (int i = 0; i < 301; ++i) bus().Push(1, J1939_DIAG_ANSWER_ID_F1, {uint8_t(i)});
  bus().Push(1, 0x18FEEE00, {42});
  EXPECT_EQ(Receive(0).status, 0);
  EXPECT_EQ(raroda_diag_buf_len(&ring), 254);  // the full ring dropped the rest
  const Received r = Receive(0);             // the next call finds the last answer, then the frame
  EXPECT_EQ(r.id, 0x18FEEE00u);
}

TEST_F(CanAccess, ModeOneBeforeTheFirstCyclicReadPollsPastOrdinaryFrames) {
  static raroda_diag_ring_buf_t ring;
  raroda_diag_buf_init(&ring);
  praroda_diag_ring_buf = &ring;
  // 299 skipped frames plus the answer make exactly 300 polls, the most one call does, so the
  // answer is still found and only the frame behind it remains.
  for (int i = 0; i < 299; ++i) bus().Push(1, 0x18FEEE00, {1});
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {0x62});
  bus().Push(1, 0x18FEEF00, {2});
  const Received r = Receive(1);
  ASSERT_NE(r.status, 0);
  EXPECT_EQ(r.data[0], 0x62);
  EXPECT_EQ(bus().Ring(1)->Size(), 1u);  // the 299 ordinary frames are lost to the cyclic reader

  // 300 ordinary frames before the answer: no answer.
  bus().Ring(1)->Clear();
  // No cyclic read has happened yet, so mode 1 still polls the line, but now the answer is the
  // 301st frame and out of reach.
  for (int i = 0; i < 300; ++i) bus().Push(1, 0x18FEEE00, {1});
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {0x62});
  EXPECT_EQ(Receive(1).status, 0);
}

TEST_F(CanAccess, ModeOneWithoutARingAndUnknownModesDeliverNothing) {
  bus().Push(1, J1939_DIAG_ANSWER_ID_F2, {1});
  EXPECT_EQ(Receive(1).status, 0);
  EXPECT_EQ(Receive(7).status, 0);
  EXPECT_EQ(bus().Ring(1)->Size(), 1u);
}

TEST_F(CanAccess, RingHolds254FramesAndRefusesThe255th) {
  static raroda_diag_ring_buf_t ring;
  raroda_diag_buf_init(&ring);
  can_message_t m = Message({7});
  for (int i = 0; i < 254; ++i) ASSERT_EQ(raroda_diag_buf_write(&ring, 0x100 + i, &m), 0);
  EXPECT_EQ(raroda_diag_buf_write(&ring, 0x999, &m), static_cast<kcg_int>(J1939_DIAG_RING_FULL));
  EXPECT_EQ(raroda_diag_buf_len(&ring), 254);
  uint32_t id = 1;
  kcg_int status = 0;
  can_message_t out{};
  for (int i = 0; i < 254; ++i) {
    ASSERT_EQ(raroda_diag_buf_read(&ring, &id, &out, &status), 0);
    ASSERT_EQ(id, 0x100u + i);
  }
  EXPECT_EQ(raroda_diag_buf_read(&ring, &id, &out, &status), 1);
  // The last good read left id at 0x100 + 253 = 0x1FD, so the 0 comes from the empty read itself.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(status, 0);
  // Wrapped indices still count right.
  ASSERT_EQ(raroda_diag_buf_write(&ring, 1, &m), 0);
  ASSERT_EQ(raroda_diag_buf_write(&ring, 2, &m), 0);
  EXPECT_EQ(raroda_diag_buf_len(&ring), 2);
  // A missing ring does nothing.
  EXPECT_EQ(raroda_diag_buf_write(nullptr, 1, &m), 0);
  EXPECT_EQ(raroda_diag_buf_len(nullptr), 0);
}

TEST_F(CanAccess, SendCutsTheLengthToEightAndMarksTheFrame) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The buffer has only eight bytes; a copy of the requested twelve would run past its end.
  EXPECT_EQ(raroda_can_send(2, 0x18FF5121, 1, 12, data), 0);
  ASSERT_EQ(Sent(2).size(), 1u);
  EXPECT_EQ(Sent(2)[0].message.length, 8);
  EXPECT_EQ(Sent(2)[0].message.flags, J1939_SEND_FLAGS);
  EXPECT_EQ(DataOf(Sent(2)[0]), Bytes(data, data + 8));
  rt().Program(112, [](const ctl_host::Call&) { return std::optional<int64_t>(5); });
  EXPECT_EQ(raroda_can_send(2, 0x18FF5121, 1, 3, data), 5);
}

TEST_F(CanAccess, MessagePutRaisesWithTheLibraryClass) {
  raroda_msg_put(0x6A000012, 3, 4);
  ASSERT_EQ(rt().Messages().puts.size(), 1u);
  const auto& p = rt().Messages().puts[0];
  EXPECT_EQ(p.code, 0x6A000012u);
  EXPECT_EQ(p.group, 0x60000000u);
  EXPECT_EQ(p.subgroup, 0x0A000000u);
  EXPECT_EQ(p.priority, 0x8000u);
  EXPECT_EQ(p.transition, 0u);
  EXPECT_EQ(p.value1, 3u);
  EXPECT_EQ(p.value2, 4u);
}

TEST(J1939Header, FieldsAreMaskedToTheirWidth) {
  EXPECT_EQ(BuildJ1939Header(6, 0, 0, 0xEA, 0x00, 0x21), 0x18EA0021u);
  EXPECT_EQ(BuildJ1939Header(3, 0, 0, 0x00, 0x00, 0x21), 0x0C000021u);
  // Priority 15 keeps three bits (7, giving 0x1C000000), the two single-bit fields keep 1 each
  // (0x03000000), and the last three keep their low bytes 0xFF, 0xFE and 0xFD.
  EXPECT_EQ(BuildJ1939Header(15, 3, 3, 0x1FF, 0x1FE, 0x1FD), 0x1FFFFEFDu);
}

TEST(Crc8, SaeJ1850CheckValues) {
  const char* text = "123456789";
  EXPECT_EQ(CalcCRC8(reinterpret_cast<const uint8_t*>(text), 9), 0x4B);
  // With no data the start value 0xFF and the final XOR with 0xFF cancel to 0. A negative length
  // must count as empty too.
  EXPECT_EQ(CalcCRC8(reinterpret_cast<const uint8_t*>(text), 0), 0x00);
  EXPECT_EQ(CalcCRC8(reinterpret_cast<const uint8_t*>(text), -3), 0x00);
}

TEST(SequenceCounter, NextWrapsAtTheModulus) {
  EXPECT_EQ(CalcNextSeqNr(13, 15), 14);
  EXPECT_EQ(CalcNextSeqNr(14, 15), 0);
  // 255 lies outside the modulus and goes to 0, not to 256 mod 15 = 1.
  EXPECT_EQ(CalcNextSeqNr(255, 15), 0);
  EXPECT_EQ(CalcNextSeqNr(7, 8), 0);
}

TEST(SequenceCounter, CheckAcceptsRepeatsAndUpToTwoLostFrames) {
  struct Case {
    uint8_t last, repeats, received;
    bool accepted;
    uint8_t last_after, repeats_after;
  };
  // With last 14 and modulus 15, the values 0, 1 and 2 are one to three steps ahead and pass; 3 is
  // four steps ahead and fails. A repeat passes until the count stands at 3, and a new value sets
  // the count back to 0. A last value of 0xFF skips the step check, so 9 is accepted. A rejected
  // number changes neither state byte.
  const Case cases[] = {
      {14, 0, 0, true, 0, 0},     {14, 0, 1, true, 1, 0},     {14, 0, 2, true, 2, 0},
      {14, 0, 3, false, 14, 0},   {14, 0, 14, true, 14, 1},   {14, 2, 14, true, 14, 3},
      {14, 3, 14, false, 14, 3},  {14, 0, 15, false, 14, 0},  {0xFF, 0, 9, true, 9, 0},
      {5, 1, 6, true, 6, 0},      {5, 0, 4, false, 5, 0},
  };
  for (const Case& c : cases) {
    uint8_t last = c.last, repeats = c.repeats;
    const uint32_t r = CheckSeqNr(c.received, &last, &repeats, 15);
    EXPECT_EQ(r == 0, c.accepted) << int(c.last) << " " << int(c.received);
    EXPECT_EQ(r == 0 ? 0u : J1939_SEQ_REJECTED, r);
    EXPECT_EQ(last, c.last_after);
    EXPECT_EQ(repeats, c.repeats_after);
  }
  // 14 three more times, then rejected.
  uint8_t last = 14, repeats = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CheckSeqNr(14, &last, &repeats, 15), 0u);
  EXPECT_EQ(CheckSeqNr(14, &last, &repeats, 15), J1939_SEQ_REJECTED);
}

}  // namespace
}  // namespace j1939_test
