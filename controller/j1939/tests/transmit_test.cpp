// Every transmit layout as (inputs -> identifier, bytes), and the transmit convention.
#include <functional>

#include "j1939/transmit.h"
#include "j1939_fixture.h"

namespace j1939_test {
namespace {

class Transmit : public J1939Test {};

// One row of the table: a call and the single frame it must put on the bus. A new layout is
// covered by adding a row.
struct Layout {
  const char* name;
  std::function<void()> send;
  // The 29-bit identifier holds the priority from bit 26 up, then the group, then the source
  // address: 6, 0xFF51 and 0x21 give 0x18FF5121.
  uint32_t id;
  // Vectors compare by length as well as content, so the service access rows demand three bytes
  // for length 3 and eight for length 12. Inputs wider than their field are cut: 0x1FF is expected
  // as 0xFF.
  Bytes data;
};

TEST_F(Transmit, EveryLayout) {
  // Some senders report through this context and the others through the two separate flags, so a
  // row sets one or the other.
  outC_J1939Send c{};
  kcg_bool sent = 0, error = 0;
  const kcg_bool T = 1, F = 0;
  // The lambdas hold references to c, sent and error, so those must be declared first and outlive
  // the table.
  const std::vector<Layout> layouts = {
      {"generic", [&] { opSendMessage(1, 1, 7, 0xC3, 0x75, 0x21, 1, 2, 3, 4, 5, 6, 7, 0x1FF, &sent, &error); },
       0x1CC37521, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
      {"generic by key", [&] { opSendMessageFct(1, 1, 6, 0xFF51, 0x21, 9, 8, 7, 6, 5, 4, 3, 2, &sent, &error); },
       0x18FF5121, {9, 8, 7, 6, 5, 4, 3, 2}},
      {"TSC1", [&] { opSendTSC1_PGNs(1, 1, 3, 0x21, 1, 2, 3, 0x1234, 0x56, &c); }, 0x0C000021,
       {0x39, 0x34, 0x12, 0x56, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"EEC1", [&] { opSendEEC1_PGNs(1, 1, 6, 0x21, 0x13, 0x2, 100, 110, 0x1F40, 0x21, 0x3, 120, &sent, &error); },
       0x18F00421, {0x23, 100, 110, 0x40, 0x1F, 0x21, 0xF3, 120}},
      {"EEC2", [&] { opSendEEC2_PGNs(1, 1, 6, 0x21, 40, 50, &sent, &error); }, 0x18F00321,
       {0, 40, 50, 0, 0, 0, 0, 0}},
      {"EEC3", [&] { opSendEEC3_PGNs(1, 1, 6, 0x21, 1, 0x0302, 4, 5, 0x0706, 1, 2, 3, 5, &sent, &error); },
       0x18FEDF21, {1, 2, 3, 4, 5, 6, 7, 0x79}},
      {"YECR1", [&] { opSendYECR1_PGNs(1, 1, 6, 0x21, 3, 2, 0x155, 1, &c); }, 0x18FF0221,
       {0xFF, 0x8C, 0xFF, 0x55, 0x01, 0xFF, 0xFF, 0xFF}},
      {"engine start control", [&] { opSendEngStartCntrl_PGNs(1, 1, 6, 0x21, 1, &c); }, 0x18EF0021,
       {0xF2, 0x24, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"0xFEF1 variant", [&] { opSendJCCVC_PGNs(1, 1, 6, 0x21, 2, &c); }, 0x18FEF121,
       {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ECM1", [&] { opSendECM1_PGNs(1, 1, 6, 0x21, 0x11, 0x22, &c); }, 0x18FFFF21,
       {0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x22}},
      {"Y_DPFIF request", [&] { opSendY_DPFIF_PGNs(1, 1, 6, 0x21, 1, &sent, &error); }, 0x18FF1821,
       {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Y_DPFIF with 2", [&] { opSendY_DPFIF_PGNs(1, 1, 6, 0x21, 2, &sent, &error); }, 0x18FF1821,
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Y_RSS", [&] { opSendY_RSS_PGNs(1, 1, 6, 0x21, 1, &sent, &error); }, 0x18FF1E21,
       {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Y_RSS off", [&] { opSendY_RSS_PGNs(1, 1, 6, 0x21, 0, &sent, &error); }, 0x18FF1E21,
       {0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"EBC1",
       [&] {
         // Two-bit fields are packed four to a byte, the first input lowest: 0, 1, 2, 3 give 0xE4
         // and 3, 2, 1, 0 give 0x1B. The closing 2, 1, 0 start at bit 2 above two filler ones,
         // which makes the last byte 0x1B as well.
         opSendEBC1_PGNs(1, 1, 3, 0x21, 1, 2, 3, 0, 0x40, 0, 1, 2, 3, 3, 2, 1, 0, 0x0B, 1, 1, 1, 1, 0x2A, 2, 1, 0, &c);
       },
       0x0CF00121, {0x39, 0x40, 0xE4, 0x1B, 0x0B, 0x55, 0x2A, 0x1B}},
      {"B", [&] { opSendB_PGNs(1, 1, 6, 0x21, 10, 20, 30, 1, 2, 3, &sent, &error); }, 0x18FEFA21,
       {10, 20, 30, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"CCVS",
       [&] {
         // 0x1F and 0x7 share one byte, five low bits and three high bits, and together fill it to
         // 0xFF.
         opSendCCVS_PGNs(1, 1, 6, 0x21, 1, 0, 2, 3, 0x1234, 1, 1, 1, 1, 2, 2, 2, 2, 80, 0x1F, 0x7, 0, 1, 2, 3, &c);
       },
       0x18FEF121, {0xE1, 0x34, 0x12, 0x55, 0xAA, 80, 0xFF, 0xE4}},
      {"DSOF1", [&] { opSendDSOF1_PGNs(1, 1, 6, 0x21, 0x0102, 0x0304, 0x0506, 7, 8, &c); }, 0x18FF4621,
       {2, 1, 4, 3, 6, 5, 7, 8}},
      {"DSOF2", [&] { opSendDSOF2_PGNs(1, 1, 6, 0x21, 0x0102, 0x0304, 0x0506, 0x0708, &c); }, 0x18FF4721,
       {2, 1, 4, 3, 6, 5, 8, 7}},
      {"DSOF3",
       [&] {
         // The last input does not travel last: it takes the top two bits of the third byte, after
         // 3, 1 and 2, so 3 + 1*4 + 2*16 + 2*64 = 0xA7.
         opSendDSOF3_PGNs(1, 1, 6, 0x21, 1, 2, 3, 0, 0, 1, 2, 3, 3, 1, 2, 0x1234, 0x5678, 0x9A, 2, &c);
       },
       0x18FF4821, {0x39, 0xE4, 0xA7, 0x34, 0x12, 0x78, 0x56, 0x9A}},
      {"DSOF4", [&] { opSendDSOF4_PGNs(1, 1, 6, 0x21, 1, 2, 3, 0xFFFF, &c); }, 0x18FF4921,
       {1, 0, 2, 0, 3, 0, 0xFF, 0xFF}},
      {"DSOF5", [&] { opSendDSOF5_PGNs(1, 1, 6, 0x21, 1, 2, 3, 4, 5, 6, 7, 0x108, &c); }, 0x18FF4A21,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"DSOF6", [&] { opSendDSOF6_PGNs(1, 1, 6, 0x21, 0x0102, 0x0304, 7, 9, 0x0506, &c); }, 0x18FF4B21,
       {2, 1, 4, 3, 6, 5, 9, 3}},
      {"DSOF7", [&] { opSendDSOF7_PGNs(1, 1, 6, 0x21, 1, 2, 3, &c); }, 0x18FF4C21, {1, 2, 3, 0, 0, 0, 0, 0}},
      {"road symbol, s36 = 5",
       [&] {
         // With every flag clear, only the 36th input, a whole byte of its own, and the constant
         // 0xFF at the end are left.
         opSendRoadSymbol_PGNs(1, 1, 6, 0x21, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,
                               F, F, F, F, F, F, F, F, F, F, F, F, 5, &c);
       },
       0x18FF1021, {0, 0, 0, 0, 0, 0, 5, 0xFF}},
      {"road symbol, all set",
       [&] {
         // The 35 flags show which bits carry them: 1, 8, 8, 4, 6 and 8 bits in the first six
         // bytes. The bits between stay zero.
         opSendRoadSymbol_PGNs(1, 1, 6, 0x21, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, T,
                               T, T, T, T, T, T, T, T, T, T, T, T, 1, &c);
       },
       0x18FF1021, {0x01, 0xFF, 0xFF, 0x0F, 0xFC, 0xFF, 0x01, 0xFF}},
      {"road symbol, one input per byte",
       [&] {
         // Inputs 1, 3, 17, 21, 22 and 35 are set. The second byte starts with input 2 at bit 0,
         // so input 3 gives 0x02; input 22 opens the fifth byte at bit 2, giving 0x04.
         opSendRoadSymbol_PGNs(1, 1, 6, 0x21, T, F, T, F, F, F, F, F, F, F, F, F, F, F, F, F, T, F, F, F, T, T, F,
                               F, F, F, F, F, F, F, F, F, F, F, T, 0, &c);
       },
       0x18FF1021, {0x01, 0x02, 0x80, 0x08, 0x04, 0x80, 0x00, 0xFF}},
      {"seven segments, all 8",
       [&] { opSendRoadSegment_PGNs(1, 1, 6, 0x21, 0, 8, 8, 8, 8, 8, 8, 8, 8, 8, &c); }, 0x18FF1121,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"seven segments, 1 at positions 1 and 2, the rest dark",
       [&] { opSendRoadSegment_PGNs(1, 1, 6, 0x21, 0, 1, 1, 16, -1, 16, 16, 16, 16, 16, &c); }, 0x18FF1121,
       {0x61, 0x06, 0, 0, 0, 0, 0, 0}},
      {"seven segments, A at position 9",
       [&] { opSendRoadSegment_PGNs(1, 1, 6, 0x21, 1, 99, 99, 99, 99, 99, 99, 99, 99, 10, &c); }, 0x18FF1121,
       {0x01, 0, 0, 0, 0, 0, 0, 0xEE}},
      {"NAP symbol",
       [&] {
         // Here the first input of a byte is its highest bit, the reverse of the road symbol:
         // inputs 1 and 8 give 0x81, input 10 gives 0x40. The third byte takes only four inputs,
         // so input 21 already opens the fourth as 0x80.
         opSendNAPSymbol_PGNs(1, 1, 6, 0x21, T, F, F, F, F, F, F, T, F, T, F, F, F, F, F, F, T, T, F, T, T, F, F, F,
                              F, F, F, F, F, T, &c);
       },
       0x18FF1221, {0x81, 0x40, 0xD0, 0x80, 0x40, 0xFF, 0xFF, 0xFF}},
      {"NAP notification", [&] { opSendNAPNotification_PGNs(1, 1, 6, 0x21, 1, 2, 0x0403, 5, 6, 7, 8, &c); },
       0x18FF1321, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"NAP notification 2", [&] { opSendNAPNotification2_PGNs(1, 1, 6, 0x21, 8, 7, 6, 5, 4, 3, 2, 1, &c); },
       0x18FF1421, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"service access, length 3", [&] { opSendSA_PGNs(1, 1, 6, 0x21, 1, 2, 3, 4, 5, 6, 7, 8, 3, &c); },
       0x18FFF021, {1, 2, 3}},
      {"service access, length 12", [&] { opSendSA_PGNs(1, 1, 6, 0x21, 1, 2, 3, 4, 5, 6, 7, 8, 12, &c); },
       0x18FFF021, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    bus().ClearSent();
    // Both sets of outputs start cleared, so a flag left by the previous row cannot satisfy the
    // check at the end of this one.
    c = {};
    sent = error = 0;
    l.send();
    // A fatal check, because the next two read element 0; a row that sends nothing stops the whole
    // table.
    ASSERT_EQ(Sent(1).size(), 1u);
    EXPECT_EQ(Sent(1)[0].id, l.id);
    EXPECT_EQ(DataOf(Sent(1)[0]), l.data);
    EXPECT_TRUE(c.sent || sent);
  }
}

TEST_F(Transmit, DisabledCallClearsTheOutputsAndSendsNothing) {
  // The outputs start true, so a call that merely left them alone would be caught.
  outC_opSendDSOF7_PGNs c{kcg_true, kcg_true};
  opSendDSOF7_PGNs(kcg_false, 1, 6, 0x21, 1, 2, 3, &c);
  EXPECT_FALSE(c.sent);
  EXPECT_FALSE(c.error);
  kcg_bool sent = kcg_true, error = kcg_true;
  opSendEEC2_PGNs(kcg_false, 1, 6, 0x21, 1, 2, &sent, &error);
  EXPECT_FALSE(sent);
  EXPECT_FALSE(error);
  // The generic sender by key leaves them as they were.
  sent = error = kcg_true;
  opSendMessageFct(kcg_false, 1, 6, 0xFF51, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, &sent, &error);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(error);
  EXPECT_TRUE(Sent(1).empty());
}

TEST_F(Transmit, FailedSendSetsErrorAndTheNextCallRetries) {
  outC_opSendTSC1_PGNs c{};
  opSendTSC1_init_PGNs(&c);
  bool fail = true;
  // A returned value replaces the status of the send and keeps its frame off the bus; nullopt lets
  // the send through. The flag is captured by reference, so clearing it later repairs the bus
  // without programming it again.
  rt().Program(112, [&](const ctl_host::Call&) { return fail ? std::optional<int64_t>(9) : std::nullopt; });
  opSendTSC1_PGNs(kcg_true, 1, 3, 0x21, 0, 0, 0, 100, 0, &c);
  EXPECT_FALSE(c.sent);
  EXPECT_TRUE(c.error);
  fail = false;
  opSendTSC1_PGNs(kcg_true, 1, 3, 0x21, 0, 0, 0, 200, 0, &c);
  EXPECT_TRUE(c.sent);
  EXPECT_FALSE(c.error);
  ASSERT_EQ(Sent(1).size(), 1u);
  // 200, not 100: the retry carries the inputs of its own call, and nothing of the failed one is
  // queued.
  EXPECT_EQ(Sent(1)[0].message.data[1], 200);
  opSendTSC1_reset_PGNs(&c);
  EXPECT_FALSE(c.sent);
}

TEST(SevenSegments, PlacementClearsItsPositionFirst) {
  uint8_t frame[8] = {0xFE, 0xFF, 0, 0, 0, 0, 0, 0};
  SetSegment(frame, 1, 1);
  // Simply setting bits over 0xFE would give 0xFF, so 0x61 shows that the old pattern was removed
  // first.
  EXPECT_EQ(frame[0], 0x61);
  // 16 has no pattern, so the position goes dark.
  SetSegment(frame, 2, 16);
  EXPECT_EQ(frame[1], 0x80);  // bits 8-14 cleared, bit 15 belongs to position 3
  // There is no position 0, and the frame must stay untouched.
  SetSegment(frame, 0, 8);
  EXPECT_EQ(frame[0], 0x61);
}

}  // namespace
}  // namespace j1939_test
