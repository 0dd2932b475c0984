// Single-frame transmit operators.
#include "j1939/transmit.h"

namespace {

// Keeps the low eight bits with no range check: 256 goes out as 0 and -1 as 0xFF.
uint8_t B8(kcg_int v) { return static_cast<uint8_t>(v); }
// A field of `width` bits placed at bit `shift`.
uint8_t F(kcg_int v, int width, int shift) { return static_cast<uint8_t>((v & ((1 << width) - 1)) << shift); }
// Lo and Hi split one value over two neighbouring bytes, low byte first: 0x1234 becomes 0x34,
// 0x12. Bits above 15 are dropped.
uint8_t Lo(kcg_int v) { return static_cast<uint8_t>(v); }
uint8_t Hi(kcg_int v) { return static_cast<uint8_t>(v >> 8); }

// Clears both outputs, then sends one frame when enabled.
void SendFrame(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int pf, kcg_int ps, kcg_int source,
               const uint8_t (&data)[8], kcg_bool *sent, kcg_bool *error, kcg_int length = 8) {
  *sent = kcg_false;
  *error = kcg_false;
  // Both outputs are already false here, so a disabled operator reports neither sent nor error.
  if (!enable) return;
  // The length is limited to 0 to 8 before it is narrowed, because data holds eight bytes: -1
  // gives 0 and 12 gives 8. Narrowing first would turn -1 into 255.
  const uint8_t n = static_cast<uint8_t>(length < 0 ? 0 : (length > 8 ? 8 : length));
  const kcg_int status =
      raroda_can_send(static_cast<uint8_t>(line), BuildJ1939Header(priority, 0, 0, pf, ps, source), 1, n, data);
  *sent = status == 0;
  *error = status != 0;
}

// Serves operators that report through a context. Each outC_opSend..._PGNs pointer must convert to
// outC_J1939Send, so a new message context needs the same sent and error fields.
void SendFrame(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int pf, kcg_int ps, kcg_int source,
               const uint8_t (&data)[8], outC_J1939Send *outC, kcg_int length = 8) {
  SendFrame(enable, line, priority, pf, ps, source, data, &outC->sent, &outC->error, length);
}

// Shared by the generated reset and init functions. It touches only the results, since a send
// context carries nothing from one call to the next.
void ClearOutputs(outC_J1939Send *outC) {
  outC->sent = kcg_false;
  outC->error = kcg_false;
}

// Seven-segment patterns of 0 to F, segment a in bit 6 down to g in bit 0.
constexpr uint8_t kSegments[16] = {
    0x7E /*0 abcdef*/, 0x30 /*1 bc*/,     0x6D /*2 abdeg*/,  0x79 /*3 abcdg*/,
    0x33 /*4 bcfg*/,   0x5B /*5 acdfg*/,  0x5F /*6 acdefg*/, 0x70 /*7 abc*/,
    0x7F /*8*/,        0x7B /*9 abcdfg*/, 0x77 /*A abcefg*/, 0x1F /*b cdefg*/,
    0x4E /*C adef*/,   0x3D /*d bcdeg*/,  0x4F /*E adefg*/,  0x47 /*F aefg*/};

// Bits are numbered through the whole frame, bit 0 being the lowest of byte 0: bit 10 is byte 1,
// mask 0x04. The caller must keep the number within 0 to 63. A bit that is off is cleared
// explicitly, so an earlier value in the frame does not survive.
void SetBit(uint8_t frame[8], int bit, bool on) {
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  if (on) {
    frame[bit / 8] |= mask;
  } else {
    frame[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

}  // namespace

// Generates the reset and init pair for one message name. Init only forwards to reset, so both
// leave sent and error false. The macro is expanded inside extern "C" to give the functions C
// linkage.
#define J1939_SEND_CONTEXT_FUNCTIONS(Name)                                                      \
  void opSend##Name##_reset_PGNs(outC_opSend##Name##_PGNs *outC) { ClearOutputs(outC); }       \
  void opSend##Name##_init_PGNs(outC_opSend##Name##_PGNs *outC) { opSend##Name##_reset_PGNs(outC); }

extern "C" {

// Each operator below that takes an outC context needs an entry here. Operators that return sent
// and error through separate pointers have no context and therefore no entry.
J1939_SEND_CONTEXT_FUNCTIONS(TSC1)
J1939_SEND_CONTEXT_FUNCTIONS(YECR1)
J1939_SEND_CONTEXT_FUNCTIONS(EngStartCntrl)
J1939_SEND_CONTEXT_FUNCTIONS(JCCVC)
J1939_SEND_CONTEXT_FUNCTIONS(ECM1)
J1939_SEND_CONTEXT_FUNCTIONS(EBC1)
J1939_SEND_CONTEXT_FUNCTIONS(CCVS)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF1)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF2)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF3)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF4)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF5)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF6)
J1939_SEND_CONTEXT_FUNCTIONS(DSOF7)
J1939_SEND_CONTEXT_FUNCTIONS(RoadSymbol)
J1939_SEND_CONTEXT_FUNCTIONS(RoadSegment)
J1939_SEND_CONTEXT_FUNCTIONS(NAPSymbol)
J1939_SEND_CONTEXT_FUNCTIONS(NAPNotification)
J1939_SEND_CONTEXT_FUNCTIONS(NAPNotification2)
J1939_SEND_CONTEXT_FUNCTIONS(SA)

void opSendMessage(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int pf, kcg_int ps, kcg_int source_address,
                   kcg_int b0, kcg_int b1, kcg_int b2, kcg_int b3, kcg_int b4, kcg_int b5, kcg_int b6, kcg_int b7,
                   kcg_bool *sent, kcg_bool *error) {
  // The frame is built even when enable is false; SendFrame decides whether it leaves. With no
  // length given, eight bytes are sent.
  const uint8_t d[8] = {B8(b0), B8(b1), B8(b2), B8(b3), B8(b4), B8(b5), B8(b6), B8(b7)};
  SendFrame(enable, line, priority, pf, ps, source_address, d, sent, error);
}

// Takes the PDU format and PDU specific bytes as one key: 0xFEF1 is split into 0xFE and 0xF1, and
// higher bits of the key are ignored.
void opSendMessageFct(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int key, kcg_int source_address,
                      kcg_int b0, kcg_int b1, kcg_int b2, kcg_int b3, kcg_int b4, kcg_int b5, kcg_int b6, kcg_int b7,
                      kcg_bool *sent, kcg_bool *error) {
  // Returning here leaves sent and error as the caller had them, while opSendMessage would set
  // both to false when disabled.
  if (!enable) return;
  opSendMessage(enable, line, priority, (key >> 8) & 0xFF, key & 0xFF, source_address, b0, b1, b2, b3, b4, b5, b6,
                b7, sent, error);
}

// ---- engine and vehicle ----

void opSendTSC1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                     outC_opSendTSC1_PGNs *outC) {
  // F masks each value to its width, so an oversized one cannot spill into its neighbour: s1 = 5
  // is stored as 1. Bits 6-7 of the first byte stay 0, and the four unused bytes are filled with
  // 0xFF.
  const uint8_t d[8] = {static_cast<uint8_t>(F(s1, 2, 0) | F(s2, 2, 2) | F(s3, 2, 4)), Lo(s4), Hi(s4), B8(s5),
                        0xFF, 0xFF, 0xFF, 0xFF};
  // A PDU format below 0xF0 makes the next byte a destination address, so this frame is addressed
  // to 0 and is not a broadcast.
  SendFrame(enable, line, priority, 0x00, 0x00, source_address, d, outC);
}

void opSendEEC1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_bool *sent, kcg_bool *error) {
  // s1 and s2 share the first byte as low and high halves, and s5 spans two bytes. The upper half
  // of the seventh byte is held at ones: s7 = 2 gives 0xF2.
  const uint8_t d[8] = {static_cast<uint8_t>(F(s1, 4, 0) | F(s2, 4, 4)), B8(s3), B8(s4), Lo(s5), Hi(s5), B8(s6),
                        static_cast<uint8_t>(F(s7, 4, 0) | 0xF0), B8(s8)};
  SendFrame(enable, line, priority, 0xF0, 0x04, source_address, d, sent, error);
}

void opSendEEC2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_bool *sent, kcg_bool *error) {
  // Bytes without an input go out as 0 here, not as the 0xFF filler used in opSendTSC1_PGNs.
  const uint8_t d[8] = {0, B8(s1), B8(s2), 0, 0, 0, 0, 0};
  SendFrame(enable, line, priority, 0xF0, 0x03, source_address, d, sent, error);
}

void opSendEEC3_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_bool *sent, kcg_bool *error) {
  // s2 and s5 each take two bytes, so the byte position of later inputs runs ahead of their
  // number. The last byte holds s6 to s9, two bits each, from the lowest bits up.
  const uint8_t d[8] = {B8(s1), Lo(s2), Hi(s2), B8(s3), B8(s4), Lo(s5), Hi(s5),
                        static_cast<uint8_t>(F(s6, 2, 0) | F(s7, 2, 2) | F(s8, 2, 4) | F(s9, 2, 6))};
  SendFrame(enable, line, priority, 0xFE, 0xDF, source_address, d, sent, error);
}

void opSendYECR1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendYECR1_PGNs *outC) {
  // s1 lies in bits 2-3 and s2 in bits 6-7 of the second byte, with the gaps left at 0: s1 = 1 and
  // s2 = 1 give 0x44. The byte with s4 also has zeros above its two bits.
  const uint8_t d[8] = {0xFF, static_cast<uint8_t>(F(s1, 2, 2) | F(s2, 2, 6)), 0xFF, B8(s3), F(s4, 2, 0),
                        0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xFF, 0x02, source_address, d, outC);
}

void opSendEngStartCntrl_PGNs(J1939_SEND_HEAD, kcg_int s1, outC_opSendEngStartCntrl_PGNs *outC) {
  // The first two bytes are constant for this message. Only bits 0-1 of the third byte vary, and
  // 0xFC holds the rest at ones: s1 = 1 gives 0xFD.
  const uint8_t d[8] = {0xF2, 0x24, static_cast<uint8_t>(F(s1, 2, 0) | 0xFC), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xEF, 0x00, source_address, d, outC);
}

void opSendJCCVC_PGNs(J1939_SEND_HEAD, kcg_int s1, outC_opSendJCCVC_PGNs *outC) {
  // The mask 0xF3 sets every bit except 2-3, which carry s1: s1 = 1 gives 0xF7.
  const uint8_t d[8] = {static_cast<uint8_t>(F(s1, 2, 2) | 0xF3), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // opSendCCVS_PGNs sends under the same format and specific bytes. With equal priority and source
  // address the two frames have the same identifier and differ only in their data.
  SendFrame(enable, line, priority, 0xFE, 0xF1, source_address, d, outC);
}

void opSendECM1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, outC_opSendECM1_PGNs *outC) {
  // Only the last two bytes vary; the first six are constant.
  const uint8_t d[8] = {0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, B8(s1), B8(s2)};
  SendFrame(enable, line, priority, 0xFF, 0xFF, source_address, d, outC);
}

void opSendY_DPFIF_PGNs(J1939_SEND_HEAD, kcg_bool request, kcg_bool *sent, kcg_bool *error) {
  // Only a request equal to 1 selects 0x01. The two values are bitwise complements, so switching
  // the request changes all eight bits of the byte.
  const uint8_t d[8] = {static_cast<uint8_t>(request == 1 ? 0x01 : 0xFE), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xFF, 0x18, source_address, d, sent, error);
}

void opSendY_RSS_PGNs(J1939_SEND_HEAD, kcg_bool request, kcg_bool *sent, kcg_bool *error) {
  // Same scheme as opSendY_DPFIF_PGNs, but built around bit 4: 0x10 for a request of 1, otherwise
  // 0xEF.
  const uint8_t d[8] = {static_cast<uint8_t>(request == 1 ? 0x10 : 0xEF), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xFF, 0x1E, source_address, d, sent, error);
}

// Four 2-bit fields in one byte, the first in bits 0-1.
static uint8_t Quad(kcg_int a, kcg_int b, kcg_int c, kcg_int e) {
  // Each argument is cut to two bits before it is placed: Quad(1, 2, 3, 0) is 1 + 8 + 48 = 0x39.
  return static_cast<uint8_t>(F(a, 2, 0) | F(b, 2, 2) | F(c, 2, 4) | F(e, 2, 6));
}

void opSendEBC1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                     kcg_int s14, kcg_int s15, kcg_int s16, kcg_int s17, kcg_int s18, kcg_int s19, kcg_int s20,
                     kcg_int s21, kcg_int s22, outC_opSendEBC1_PGNs *outC) {
  // Whole bytes (s5, s14, s19) alternate with groups of four 2-bit fields. The constant 3 fills
  // bits 0-1 of the last byte, which has no input; in J1939 a 2-bit field of ones means not
  // available.
  const uint8_t d[8] = {Quad(s1, s2, s3, s4),     B8(s5), Quad(s6, s7, s8, s9), Quad(s10, s11, s12, s13),
                        B8(s14),                  Quad(s15, s16, s17, s18), B8(s19),
                        Quad(3, s20, s21, s22)};
  SendFrame(enable, line, priority, 0xF0, 0x01, source_address, d, outC);
}

void opSendB_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                  kcg_bool *sent, kcg_bool *error) {
  // s4 to s6 fill bits 0-5 of the fourth byte, and the constant 3 keeps its top two bits at ones.
  const uint8_t d[8] = {B8(s1), B8(s2), B8(s3), Quad(s4, s5, s6, 3), 0xFF, 0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xFE, 0xFA, source_address, d, sent, error);
}

void opSendCCVS_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                     kcg_int s14, kcg_int s15, kcg_int s16, kcg_int s17, kcg_int s18, kcg_int s19, kcg_int s20,
                     outC_opSendCCVS_PGNs *outC) {
  // s5 is the only two-byte value. The seventh byte is split five to three, so s15 ranges over
  // 0-31 and s16 over 0-7: s15 = 3 and s16 = 2 give 0x43.
  const uint8_t d[8] = {Quad(s1, s2, s3, s4),   Lo(s5), Hi(s5), Quad(s6, s7, s8, s9), Quad(s10, s11, s12, s13),
                        B8(s14), static_cast<uint8_t>(F(s15, 5, 0) | F(s16, 3, 5)), Quad(s17, s18, s19, s20)};
  SendFrame(enable, line, priority, 0xFE, 0xF1, source_address, d, outC);
}

// ---- displays and service access ----

void opSendDSOF1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                      outC_opSendDSOF1_PGNs *outC) {
  // Three two-byte values followed by two single bytes fill the frame exactly, so there is no
  // filler. An added input would need a place taken from an existing one.
  const uint8_t d[8] = {Lo(s1), Hi(s1), Lo(s2), Hi(s2), Lo(s3), Hi(s3), B8(s4), B8(s5)};
  SendFrame(enable, line, priority, 0xFF, 0x46, source_address, d, outC);
}

void opSendDSOF2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendDSOF2_PGNs *outC) {
  const uint8_t d[8] = {Lo(s1), Hi(s1), Lo(s2), Hi(s2), Lo(s3), Hi(s3), Lo(s4), Hi(s4)};
  SendFrame(enable, line, priority, 0xFF, 0x47, source_address, d, outC);
}

void opSendDSOF3_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                      kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                      kcg_int s14, kcg_int s15, outC_opSendDSOF3_PGNs *outC) {
  // s15 is out of sequence: it takes bits 6-7 of the third byte, after s9 to s11. The two-byte
  // values s12 and s13 and the byte s14 follow.
  const uint8_t d[8] = {Quad(s1, s2, s3, s4), Quad(s5, s6, s7, s8), Quad(s9, s10, s11, s15), Lo(s12), Hi(s12),
                        Lo(s13), Hi(s13), B8(s14)};
  SendFrame(enable, line, priority, 0xFF, 0x48, source_address, d, outC);
}

void opSendDSOF4_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendDSOF4_PGNs *outC) {
  const uint8_t d[8] = {Lo(s1), Hi(s1), Lo(s2), Hi(s2), Lo(s3), Hi(s3), Lo(s4), Hi(s4)};
  SendFrame(enable, line, priority, 0xFF, 0x49, source_address, d, outC);
}

void opSendDSOF5_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                      kcg_int s7, kcg_int s8, outC_opSendDSOF5_PGNs *outC) {
  const uint8_t d[8] = {B8(s1), B8(s2), B8(s3), B8(s4), B8(s5), B8(s6), B8(s7), B8(s8)};
  SendFrame(enable, line, priority, 0xFF, 0x4A, source_address, d, outC);
}

void opSendDSOF6_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                      outC_opSendDSOF6_PGNs *outC) {
  // The frame order differs from the parameter order: s5 comes before s4, and s3 ends up in bits
  // 0-1 of the last byte, whose other bits are 0.
  const uint8_t d[8] = {Lo(s1), Hi(s1), Lo(s2), Hi(s2), Lo(s5), Hi(s5), B8(s4), F(s3, 2, 0)};
  SendFrame(enable, line, priority, 0xFF, 0x4B, source_address, d, outC);
}

void opSendDSOF7_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, outC_opSendDSOF7_PGNs *outC) {
  // The five bytes without an input are sent as 0, not 0xFF.
  const uint8_t d[8] = {B8(s1), B8(s2), B8(s3), 0, 0, 0, 0, 0};
  SendFrame(enable, line, priority, 0xFF, 0x4C, source_address, d, outC);
}

void opSendRoadSymbol_PGNs(J1939_SEND_HEAD, J1939_BOOL_INPUTS_36, outC_opSendRoadSymbol_PGNs *outC) {
  // The dummy element 0 lets s[i] be the input with number i, so the ranges given to pack match
  // the parameter names.
  const kcg_bool s[37] = {0,   s1,  s2,  s3,  s4,  s5,  s6,  s7,  s8,  s9,  s10, s11, s12,
                          s13, s14, s15, s16, s17, s18, s19, s20, s21, s22, s23, s24, s25,
                          s26, s27, s28, s29, s30, s31, s32, s33, s34, s35, s36};
  // Inputs first to last into bits lowest to highest, from bit `shift` of the byte.
  auto pack = [&s](int first, int last, int shift) {
    uint8_t v = 0;
    // Masking with 1 keeps an input from touching other bits. The shift plus the number of inputs
    // must not exceed 8, or the last ones are lost in the narrowing.
    for (int i = first; i <= last; ++i) v = static_cast<uint8_t>(v | (s[i] & 1) << (shift + i - first));
    return v;
  };
  // The groups do not all fill a byte. s1 stands alone in bit 0, s18 to s21 use bits 0-3, and s22
  // to s27 start at bit 2: with only s22 and s27 set that byte is 0x84. s36 is sent as a whole
  // byte without passing through pack.
  const uint8_t d[8] = {pack(1, 1, 0), pack(2, 9, 0), pack(10, 17, 0), pack(18, 21, 0), pack(22, 27, 2),
                        pack(28, 35, 0), s36, 0xFF};
  SendFrame(enable, line, priority, 0xFF, 0x10, source_address, d, outC);
}

void SetSegment(uint8_t frame[8], kcg_int position, kcg_int digit) {
  SetBit(frame, 0, true);
  if (position < 1 || position > 9) return;
  // A digit outside 0 to 15 gets the empty pattern, which blanks the position. The check also
  // keeps the index inside kSegments.
  const uint8_t lit = digit >= 0 && digit <= 15 ? kSegments[digit] : 0;
  for (int segment = 0; segment < 7; ++segment) {
    // Segment a is bit 6 of the pattern; position 1 runs from bit 7 (a) down to bit 1 (g),
    // the others from bit 7p - 6 (a) up to bit 7p (g).
    const int bit = position == 1 ? 7 - segment : 7 * position - 6 + segment;
    // Digit 1 has pattern 0x30, segments b and c. At position 2 they become bits 9 and 10, so byte
    // 1 is 0x06; at position 1 they become bits 6 and 5, which is 0x60 in byte 0.
    SetBit(frame, bit, (lit >> (6 - segment) & 1) != 0);
  }
}

void opSendRoadSegment_PGNs(J1939_SEND_HEAD, kcg_bool flag, kcg_int d1, kcg_int d2, kcg_int d3, kcg_int d4,
                            kcg_int d5, kcg_int d6, kcg_int d7, kcg_int d8, kcg_int d9,
                            outC_opSendRoadSegment_PGNs *outC) {
  uint8_t d[8] = {static_cast<uint8_t>(flag & 1), 0, 0, 0, 0, 0, 0, 0};
  const kcg_int digits[9] = {d1, d2, d3, d4, d5, d6, d7, d8, d9};
  // Positions count from 1. Nine positions of seven segments take bits 1 to 63, so neighbouring
  // digits share bytes and have to be written bit by bit.
  for (int p = 0; p < 9; ++p) SetSegment(d, p + 1, digits[p]);
  SendFrame(enable, line, priority, 0xFF, 0x11, source_address, d, outC);
}

void opSendNAPSymbol_PGNs(J1939_SEND_HEAD, J1939_BOOL_INPUTS_30, outC_opSendNAPSymbol_PGNs *outC) {
  const kcg_bool s[31] = {0,   s1,  s2,  s3,  s4,  s5,  s6,  s7,  s8,  s9,  s10, s11, s12, s13, s14, s15,
                          s16, s17, s18, s19, s20, s21, s22, s23, s24, s25, s26, s27, s28, s29, s30};
  // Inputs first to last into bits 7 downwards.
  auto pack = [&s](int first, int last) {
    uint8_t v = 0;
    // The order is the reverse of opSendRoadSymbol_PGNs: in pack(1, 8), s1 gives 0x80 and s8 gives
    // 0x01.
    for (int i = first; i <= last; ++i) v = static_cast<uint8_t>(v | (s[i] & 1) << (7 - (i - first)));
    return v;
  };
  // Short groups are aligned to the top: s17 to s20 use bits 7-4, s29 and s30 bits 7-6, and the
  // bits below them stay 0.
  const uint8_t d[8] = {pack(1, 8), pack(9, 16), pack(17, 20), pack(21, 28), pack(29, 30), 0xFF, 0xFF, 0xFF};
  SendFrame(enable, line, priority, 0xFF, 0x12, source_address, d, outC);
}

void opSendNAPNotification_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                                kcg_int s6, kcg_int s7, outC_opSendNAPNotification_PGNs *outC) {
  // s3 is the only two-byte value, so s4 and later inputs sit one byte further on than their
  // number suggests.
  const uint8_t d[8] = {B8(s1), B8(s2), Lo(s3), Hi(s3), B8(s4), B8(s5), B8(s6), B8(s7)};
  SendFrame(enable, line, priority, 0xFF, 0x13, source_address, d, outC);
}

void opSendNAPNotification2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                                 kcg_int s6, kcg_int s7, kcg_int s8, outC_opSendNAPNotification2_PGNs *outC) {
  const uint8_t d[8] = {B8(s1), B8(s2), B8(s3), B8(s4), B8(s5), B8(s6), B8(s7), B8(s8)};
  SendFrame(enable, line, priority, 0xFF, 0x14, source_address, d, outC);
}

void opSendSA_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                   kcg_int s7, kcg_int s8, kcg_int s9, outC_opSendSA_PGNs *outC) {
  const uint8_t d[8] = {B8(s1), B8(s2), B8(s3), B8(s4), B8(s5), B8(s6), B8(s7), B8(s8)};
  // s9 is not data but the frame length, which SendFrame limits to 0 to 8: with s9 = 3 only s1 to
  // s3 are sent.
  SendFrame(enable, line, priority, 0xFF, 0xF0, source_address, d, outC, s9);
}

}  // extern "C"
