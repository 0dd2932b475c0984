// Receive and transmit operators of the transmission control unit's frames.
#include <cstddef>
#include <cstring>

#include "frame_fields.h"
#include "j1939/transmission.h"
#include "sequence_counter.h"
#include "uds/tcu_diag.h"

namespace {

using j1939_fields::Bits;
using j1939_fields::Byte;
using j1939_fields::Header;
using j1939_fields::U16;

// The link keeps the address of the caller's block, not a copy, so the block has to stay alive
// while its unpacker can still be called. A later reset with another block takes the link over,
// and the earlier block then gets no more frames.
template <typename Context>
void Link(Context **link, Context *c) {
  *link = c;
}

// Runs after the memset of the whole context, which would otherwise wipe these non-zero start
// values. The last counter 0xFF is not below either modulus in use (15 and 8), so Check takes any
// in-range counter as the first one. Both checks stay on until the cyclic operator sets the
// switches.
void ResetCheck(j1939_checked_t *check) {
  std::memset(check, 0, sizeof *check);
  check->crc_check = kcg_true;
  check->sequence_check = kcg_true;
  check->last_counter = 0xFF;
}

// One byte through the CRC-8 register bit by bit (what a row of __crc8_table holds): the bytes
// every frame of a kind starts with are folded at compile time.
constexpr uint8_t CrcStep(uint8_t crc, uint8_t byte) {
  uint8_t r = static_cast<uint8_t>(crc ^ byte);
  // A set top bit is shifted out and replaced by an exclusive-or with 0x1D. For example 0x84
  // becomes 0x08 ^ 0x1D = 0x15, while 0x42 just doubles to 0x84.
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>((r & 0x80) != 0 ? (r << 1) ^ 0x1D : r << 1);
  return r;
}

// CalcCRC8 over 0xFF, the frame's data identifier and then the bytes, with no call and no copy:
// the constant start folded, the rest through the table.
template <uint8_t DataId, size_t N>
uint8_t Crc(const uint8_t (&bytes)[N]) {
  // The inner step gives 0, because 0xFF ^ 0xFF leaves nothing to shift, so the start depends on
  // DataId alone. For 0x42 it is 0x29.
  constexpr uint8_t kStart = CrcStep(CrcStep(0xFF, 0xFF), DataId);
  uint8_t crc = kStart;
  for (const uint8_t b : bytes) crc = __crc8_table[crc ^ b];
  return static_cast<uint8_t>(crc ^ 0xFF);
}

// The checks of one frame of a checked receiver; fills the context only from a frame that passes.
// The error flags report a rejected frame only while no good frame came in this cycle. The frame's
// checksum is worked out only when the check gets that far.
template <typename Context, typename CrcGood, typename Fill>
void CheckedFrame(Context *c, uint32_t id, uint8_t counter, uint8_t modulus, CrcGood crc_good, Fill fill) {
  // The steps run in a fixed order: sequence, checksum, then the fields. A rejected frame returns
  // early, so the context keeps the values of the last good frame, while frame_count has counted
  // the rejected one too.
  j1939_checked_t &k = c->check;
  ++k.frame_count;
  // Check moves last_counter on before the checksum is looked at, so a frame that then fails the
  // checksum is still the one the next counter is compared with. A counter may repeat three times
  // or run ahead by up to three: after 13 with modulus 15, the values 14, 0 and 1 pass. A rejected
  // counter leaves last_counter alone. With the check off, the counter state stands still.
  if (k.sequence_check && j1939_sequence::Check(counter, &k.last_counter, &k.repeats, modulus) != 0) {
    if (!k.received) k.sequence_error = kcg_true;
    return;
  }
  k.sequence_error = kcg_false;
  // The callable runs only with the check switched on. The sequence error is already cleared here,
  // so a frame that fails the checksum alone reports only crc_error.
  if (k.crc_check && !crc_good()) {
    if (!k.received) k.crc_error = kcg_true;
    return;
  }
  k.crc_error = kcg_false;
  Header(c, id);
  fill(c);
  // Stored even with the sequence check off, unlike last_counter, which only Check moves.
  k.last_value = counter;
  k.received = kcg_true;
}

// Starts a new cycle when flag is false: the error flags in CheckedFrame can be raised again only
// once received is false. The counter state, the check switches and the error flags themselves
// carry over, so the sequence runs on across cycles.
void ClearCheck(j1939_checked_t *check, kcg_bool flag) {
  check->received = flag;
  check->frame_count = 0;
}

// After a call exactly one of sent and error is true. The operators clear both before their enable
// test, so both false means that nothing was tried.
void SendZf(kcg_int line, kcg_int priority, kcg_int ps, kcg_int source, const uint8_t (&d)[8],
               outC_opSendZFTC1_PGNs *outC) {
  const kcg_int status = raroda_can_send(static_cast<uint8_t>(line), BuildJ1939Header(priority, 0, 0, 0xFF, ps, source),
                                         1, 8, d);
  outC->sent = status == 0;
  outC->error = status != 0;
}

// The counter of the next frame (0 to 14), or 0xFF with the counter off.
uint8_t NextCounter(kcg_bool sequence_on, outC_opSendZFTC1_PGNs *outC) {
  // Storing 15 makes the sequence restart at 0 when it is switched on again, since 15 + 1 is past
  // the modulus. After a reset the stored value is 0, so the first counted frame carries 1.
  if (!sequence_on) {
    outC->last_counter = 15;
    return 0xFF;
  }
  // 13 is followed by 14, and 14 by 0. The value 15 never goes out as a counter, which leaves 0xFF
  // free as the mark for a counter that is off.
  const uint8_t counter = CalcNextSeqNr(static_cast<uint8_t>(outC->last_counter), 15);
  outC->last_counter = counter;
  return counter;
}

// Records in last_crc the byte that really goes out, so with the checksum off it holds 0xFF and
// not the computed value.
uint8_t KeepCrc(kcg_bool crc_on, uint8_t crc, outC_opSendZFTC1_PGNs *outC) {
  const uint8_t byte = crc_on ? crc : 0xFF;
  outC->last_crc = byte;
  return byte;
}

// Bits above the width are dropped, so a value that is too large wraps instead of spilling into
// its neighbour: F(5, 2, 4) keeps 1 and gives 0x10. A value of -1 sets all bits of the field.
uint8_t F(kcg_int v, int width, int shift) { return static_cast<uint8_t>((v & ((1 << width) - 1)) << shift); }

// The message bytes first to first + J1939_SOFT_FIELD - 1 that fall in offset to end - 1 (message
// byte offset + k is packet[k]), into their places of a field, which stays terminated.
void CopyPart(char *field, const uint8_t *packet, int32_t first, int32_t offset, int32_t end) {
  // Both ends are clipped to the field. With the first field at message bytes 1 to 12, a packet
  // holding bytes 7 to 13 gives from = 7 and to = 13, so packet[0] to packet[5] land in field[6]
  // to field[11]. Each part goes to its own position, so the result does not depend on the order
  // of the packets.
  const int32_t from = offset > first ? offset : first;
  const int32_t to = end < first + J1939_SOFT_FIELD ? end : first + J1939_SOFT_FIELD;
  // A packet that misses the field ends here. Without this test a negative length would turn into
  // a huge size_t in the memcpy.
  if (from >= to) return;
  std::memcpy(field + (from - first), packet + (from - offset), static_cast<size_t>(to - from));
  // The field needs room for J1939_SOFT_FIELD + 1 characters.
  field[J1939_SOFT_FIELD] = '\0';
}

}  // namespace

extern "C" {

// Each link is null until the reset of its receiver has run, and until then the unpacker drops its
// frames. There is one link per receiver, so only one block of a kind is filled at a time.
J1939_LINK outC_opRcvZFETC1_PGNs *pZFETC1_out = nullptr;
J1939_LINK outC_opRcvZFETC2_PGNs *pZFETC2_out = nullptr;
J1939_LINK outC_opRcvZFETC7_PGNs *pZFETC7_out = nullptr;
J1939_LINK outC_opRcvTSC1_PGNs *pTSC1_out = nullptr;
J1939_LINK outC_opRcvZFETC8_PGNs *pZFETC8_out = nullptr;
J1939_LINK outC_opRcvZFETC9_PGNs *pZFETC9_out = nullptr;
J1939_LINK outC_opRcvTRF1_PGNs *pTRF1_out = nullptr;
J1939_LINK outC_opRcvTRF2_PGNs *pTRF2_out = nullptr;
J1939_LINK outC_opRcvZFDEV1_PGNs *pZFDEV1_out = nullptr;
J1939_LINK outC_opRcvZFDEV2_PGNs *pZFDEV2_out = nullptr;
J1939_LINK outC_opRcvZFCC_PGNs *pZFCC_out = nullptr;
J1939_LINK outC_opRcvZFHC_PGNs *pZFHC_out = nullptr;
J1939_LINK outC_opRcvZFCST_PGNs *pZFCST_out = nullptr;
J1939_LINK outC_opRcvSOFT_PGNs *pSOFTData_out = nullptr;

// ---- checked receivers ----

#define CHECKED_RECEIVER_FUNCTIONS(Name, Link_)                                                              \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC) { opRcv##Name##_reset_PGNs(outC); }          \
  void opRcv##Name##_PGNs(kcg_bool, kcg_bool sequence_check, kcg_bool crc_check,                            \
                          outC_opRcv##Name##_PGNs *outC) {                                                   \
    outC->check.sequence_check = sequence_check;                                                             \
    outC->check.crc_check = crc_check;                                                                       \
  }

// The cyclic operator only hands over the two switches, which apply from the next frame on; the
// decoding happens in the unpackers. A reset turns both checks on again, until the next cyclic
// call.
CHECKED_RECEIVER_FUNCTIONS(ZFETC1, pZFETC1_out)
CHECKED_RECEIVER_FUNCTIONS(ZFETC2, pZFETC2_out)
CHECKED_RECEIVER_FUNCTIONS(ZFETC7, pZFETC7_out)
CHECKED_RECEIVER_FUNCTIONS(TSC1, pTSC1_out)

void opRcvZFETC1_reset_PGNs(outC_opRcvZFETC1_PGNs *outC) {
  // The memset has to come first, because ResetCheck writes non-zero values into the same block.
  std::memset(outC, 0, sizeof *outC);
  ResetCheck(&outC->check);
  Link(&pZFETC1_out, outC);
}

void opRcvZFETC2_reset_PGNs(outC_opRcvZFETC2_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  ResetCheck(&outC->check);
  Link(&pZFETC2_out, outC);
}

void opRcvZFETC7_reset_PGNs(outC_opRcvZFETC7_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  // These two-bit signals start at 2, which a frame can carry as well, so the value alone does not
  // show whether a frame has come in; check.received does.
  outC->byte2_bits_6_7 = outC->byte2_bits_4_5 = outC->byte2_bits_2_3 = outC->byte2_bits_0_1 = 2;
  outC->byte4_bits_0_1 = 2;
  ResetCheck(&outC->check);
  Link(&pZFETC7_out, outC);
}

void opRcvTSC1_reset_PGNs(outC_opRcvTSC1_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  ResetCheck(&outC->check);
  // A counter from a frame is 0 to 15, so -1 means that no frame has been accepted since the
  // reset. The other checked receivers start this field at 0.
  outC->check.last_value = -1;
  Link(&pTSC1_out, outC);
}

void UnpackZFETC1(uint32_t identifier, const can_message_t *frame) {
  outC_opRcvZFETC1_PGNs *c = pZFETC1_out;
  if (c == nullptr) return;
  const uint8_t *d = frame->data;
  // The checksum is taken over the signals, not the raw bytes: the two-bit fields of byte 0 swap
  // places, so d[0] = 0x21 goes in as 0x12. Bytes 3 and 4 do not go in.
  const auto crc_good = [d] {
    return Crc<0x42>({static_cast<uint8_t>((d[0] & 3) * 16 + ((d[0] >> 4) & 3)), d[1], d[2], d[5], d[6]}) == d[7];
  };
  // The counter is the low half of byte 4. With modulus 15 the value 15 is rejected whenever the
  // sequence check is on.
  CheckedFrame(c, identifier, static_cast<uint8_t>(d[4] & 0xF), 15, crc_good, [d](outC_opRcvZFETC1_PGNs *x) {
    x->byte0_bits_0_1 = Bits(d, 0, 0, 2);
    x->byte0_bits_4_5 = Bits(d, 0, 4, 2);
    x->bytes_1_2 = U16(d, 1);
    x->bytes_5_6 = U16(d, 5);
  });
}

void UnpackZFETC2(uint32_t identifier, const can_message_t *frame) {
  outC_opRcvZFETC2_PGNs *c = pZFETC2_out;
  if (c == nullptr) return;
  const uint8_t *d = frame->data;
  // Only bytes 0 and 3 go into this checksum, and byte 7 carries it.
  const auto crc_good = [d] { return Crc<0x43>({d[0], d[3]}) == d[7]; };
  CheckedFrame(c, identifier, static_cast<uint8_t>(d[6] & 0xF), 15, crc_good, [d](outC_opRcvZFETC2_PGNs *x) {
    x->byte_0 = Byte(d, 0);
    x->byte_3 = Byte(d, 3);
    x->bytes_1_2 = U16(d, 1);
  });
}

void UnpackZFETC7(uint32_t identifier, const can_message_t *frame) {
  outC_opRcvZFETC7_PGNs *c = pZFETC7_out;
  if (c == nullptr) return;
  const uint8_t *d = frame->data;
  // Here the checksum sits in byte 0 and the counter in the low half of byte 1. The top two bits
  // of byte 1 go in shifted down, so d[1] = 0xC5 adds the value 3 and carries counter 5. The
  // lowest two bits of byte 2 are masked out.
  const auto crc_good = [d] {
    return Crc<0x44>({static_cast<uint8_t>(d[1] >> 6), static_cast<uint8_t>(d[2] & 0xFC), d[3]}) == d[0];
  };
  CheckedFrame(c, identifier, static_cast<uint8_t>(d[1] & 0xF), 15, crc_good, [d](outC_opRcvZFETC7_PGNs *x) {
    x->byte2_bits_6_7 = Bits(d, 2, 6, 2);
    x->byte2_bits_4_5 = Bits(d, 2, 4, 2);
    x->byte2_bits_2_3 = Bits(d, 2, 2, 2);
    x->byte2_bits_0_1 = Bits(d, 2, 0, 2);
    x->byte4_bits_0_1 = Bits(d, 4, 0, 2);
    x->byte_3 = Byte(d, 3);
  });
}

// Byte 7 holds the checksum itself, so it is masked out of the word and the counter in its low
// half is added separately.
uint8_t TSC1Checksum(uint32_t identifier, const uint8_t data[8], uint8_t counter) {
  // Bytes 0 to 6 summed as one word: pairs side by side in four 16-bit lanes, then the lanes.
  const uint64_t bytes = j1939_fields::Word(data) & 0x00FFFFFFFFFFFFFFu;
  // A lane holds at most 2 * 255 = 510, so no carry reaches the next lane.
  const uint64_t pairs = (bytes & 0x00FF00FF00FF00FFu) + (bytes >> 8 & 0x00FF00FF00FF00FFu);
  // The multiplication gathers all four lanes in the top 16 bits. Seven bytes make at most 1785,
  // which fits there.
  uint32_t sum = counter + static_cast<uint32_t>(pairs * 0x0001000100010001u >> 48);
  // The identifier has 29 bits; the mask 0x1F keeps anything above them in the word out of the
  // sum.
  sum += (identifier & 0xFF) + ((identifier >> 8) & 0xFF) + ((identifier >> 16) & 0xFF) + ((identifier >> 24) & 0x1F);
  // Folds the higher bits of the sum into the low three, giving 0 to 7. For a sum of 421 this is
  // 421 + 52 + 2 = 475, and 475 % 8 = 3.
  return static_cast<uint8_t>((sum + sum / 8 + (sum / 64) % 4) % 8);
}

void UnpackTSC1(uint32_t identifier, const can_message_t *frame) {
  outC_opRcvTSC1_PGNs *c = pTSC1_out;
  if (c == nullptr) return;
  const uint8_t *d = frame->data;
  const uint8_t counter = static_cast<uint8_t>(d[7] & 0xF);
  // The whole 4-bit field is compared: a field of 8 or more never matches.
  const auto good = [identifier, d, counter] { return TSC1Checksum(identifier, d, counter) == (d[7] >> 4); };
  // With modulus 8, counters 8 to 15 are rejected while the sequence check is on. With it off they
  // go on to the checksum, which includes the counter.
  CheckedFrame(c, identifier, counter, 8, good, [d](outC_opRcvTSC1_PGNs *x) {
    x->override_control_mode = Bits(d, 0, 0, 2);
    x->requested_speed_conditions = Bits(d, 0, 2, 2);
    x->override_priority = Bits(d, 0, 4, 2);
    x->requested_speed = U16(d, 1);
    x->requested_torque = Byte(d, 3);
    x->transmission_rate = Bits(d, 4, 0, 3);
    x->control_purpose = Bits(d, 4, 3, 5);
    x->requested_torque_high_resolution = Bits(d, 5, 0, 4);
  });
}

// ---- plain receivers ----

#define PLAIN_RECEIVER_FUNCTIONS(Name)                                                               \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC) { opRcv##Name##_reset_PGNs(outC); } \
  void opRcv##Name##_PGNs(kcg_bool, outC_opRcv##Name##_PGNs *) {}

// The cyclic operators of these receivers do nothing: the unpackers fill the context and
// setTransmission_Rcvd clears the flag. ZFCC is not in this list because its operator and its init
// handle the layout switch.
PLAIN_RECEIVER_FUNCTIONS(ZFETC8)
PLAIN_RECEIVER_FUNCTIONS(ZFETC9)
PLAIN_RECEIVER_FUNCTIONS(TRF1)
PLAIN_RECEIVER_FUNCTIONS(TRF2)
PLAIN_RECEIVER_FUNCTIONS(ZFDEV1)
PLAIN_RECEIVER_FUNCTIONS(ZFDEV2)
PLAIN_RECEIVER_FUNCTIONS(ZFHC)
PLAIN_RECEIVER_FUNCTIONS(ZFCST)

void opRcvZFETC8_reset_PGNs(outC_opRcvZFETC8_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  // No field read from a frame is negative, so -1 marks a signal that has not been received since
  // the reset. The header fields start at 0 here.
  outC->bytes_0_1_12bit = outC->byte_2 = outC->byte5_bits_4_7 = outC->byte_6 = outC->byte_7 = -1;
  Link(&pZFETC8_out, outC);
}
void opRcvZFETC9_reset_PGNs(outC_opRcvZFETC9_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->byte0_bits_0_1 = outC->byte2_bits_0_1 = outC->byte2_bits_2_3 = outC->byte4_bits_6_7 = -1;
  Link(&pZFETC9_out, outC);
}
// Receivers whose signals start at 0.
#define ZERO_RESET(Name, Link_)                                       \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC) {      \
    std::memset(outC, 0, sizeof *outC);                               \
    Link(&Link_, outC);                                               \
  }
// A 0 in these contexts can be the start value or a received one; only received tells them apart.
ZERO_RESET(TRF1, pTRF1_out)
ZERO_RESET(TRF2, pTRF2_out)
ZERO_RESET(ZFDEV1, pZFDEV1_out)
ZERO_RESET(ZFDEV2, pZFDEV2_out)

void opRcvZFHC_reset_PGNs(outC_opRcvZFHC_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  // Fill never writes unfilled, so it stays at -1 even after frames have come in.
  outC->priority = outC->source_address = outC->byte_0 = outC->byte_1 = outC->unfilled = outC->byte_7 = -1;
  Link(&pZFHC_out, outC);
}
void opRcvZFCST_reset_PGNs(outC_opRcvZFCST_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->priority = outC->source_address = outC->byte_0 = outC->byte_1 = outC->byte_3 = outC->byte_4 = -1;
  Link(&pZFCST_out, outC);
}

void opRcvZFCC_reset_PGNs(outC_opRcvZFCC_PGNs *outC) {
  // The layout is a setting and not a signal, so it is carried across the memset. Without this a
  // reset would fall back to the other bit positions until the next cyclic call.
  const kcg_bool layout = outC->layout;
  std::memset(outC, 0, sizeof *outC);
  outC->layout = layout;
  outC->byte_0 = outC->second = outC->byte_1 = outC->byte_7 = outC->sixth = -1;
  outC->byte_2 = 0;  // the fourth signal
  outC->byte6_bits_0_3 = 0;  // the seventh
  for (kcg_int &b : outC->byte3_bits) b = -1;
  outC->byte4_bits_0_1 = -1;
  Link(&pZFCC_out, outC);
}
void opRcvZFCC_init_PGNs(outC_opRcvZFCC_PGNs *outC) {
  // Has to be set before the reset, which reads the old value; in a fresh block that value would
  // be indeterminate.
  outC->layout = kcg_false;
  opRcvZFCC_reset_PGNs(outC);
}
// Applies from the next frame on: second and sixth, if already unpacked, are not read again.
void opRcvZFCC_PGNs(kcg_bool, kcg_bool layout, outC_opRcvZFCC_PGNs *outC) { outC->layout = layout; }

// Every frame is accepted, without a counter or checksum test. The type of the context picks the
// Fill overload, so the overloads have to be declared before this macro is expanded. The flag is
// set last, once the fields are in place.
#define PLAIN_UNPACKER(Name, Link_)                                         \
  void Unpack##Name(uint32_t identifier, const can_message_t *frame) {     \
    outC_opRcv##Name##_PGNs *c = Link_;                                     \
    if (c == nullptr) return;                                               \
    Header(c, identifier);                                                  \
    Fill(c, frame->data);                                                   \
    c->received = kcg_true;                                                 \
  }

}  // extern "C"

namespace {

void Fill(outC_opRcvZFETC8_PGNs *c, const uint8_t *d) {
  // The low half of byte 1 supplies bits 8 to 11: bytes 0x34 and 0xA2 give 0x234, which is 564.
  c->bytes_0_1_12bit = Byte(d, 0) + Bits(d, 1, 0, 4) * 256;
  c->byte_2 = Byte(d, 2);
  c->byte5_bits_4_7 = Bits(d, 5, 4, 4);
  c->byte_6 = Byte(d, 6);
  c->byte_7 = Byte(d, 7);
}
void Fill(outC_opRcvZFETC9_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->byte2_bits_0_1 = Bits(d, 2, 0, 2);
  c->byte2_bits_2_3 = Bits(d, 2, 2, 2);
  c->byte4_bits_6_7 = Bits(d, 4, 6, 2);
}
void Fill(outC_opRcvTRF1_PGNs *c, const uint8_t *d) {
  c->clutch_pressure = Byte(d, 0);
  c->oil_level = Byte(d, 1);
  c->filter_differential_pressure = Byte(d, 2);
  c->oil_pressure = Byte(d, 3);
  c->oil_temperature = U16(d, 4);
  c->oil_level_high_low = Byte(d, 6);
  c->level_countdown_timer = Bits(d, 7, 0, 4);
  c->level_measurement_status = Bits(d, 7, 4, 4);
}
void Fill(outC_opRcvTRF2_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->bytes_4_5 = U16(d, 4);
}
void Fill(outC_opRcvZFDEV1_PGNs *c, const uint8_t *d) {
  // Scales each raw byte by 3, so 200 becomes 600.0 and the largest value is 765.0.
  for (int i = 0; i < 6; ++i) c->byte_times_3[i] = static_cast<kcg_real>(d[i]) * 3.0f;
  c->bytes_6_7 = static_cast<kcg_real>(U16(d, 6));
}
void Fill(outC_opRcvZFDEV2_PGNs *c, const uint8_t *d) {
  c->byte_0 = Byte(d, 0);
  c->byte_1 = Byte(d, 1);
  // Bit 2 of byte 3 keeps the weight it would have if byte 3 were the high byte, which is bit 10.
  // The result is 0 to 255 or 1024 to 1279; a byte of 5 with the bit set gives 1029.
  c->byte_2_with_byte3_bit2 = Byte(d, 2) + Bits(d, 3, 2, 1) * 1024;
  c->bytes_4_5 = U16(d, 4);
  c->bytes_6_7 = U16(d, 6);
  c->byte3_bits_6_7 = Bits(d, 3, 6, 2);
  c->byte3_bits_4_5 = Bits(d, 3, 4, 2);
}
void Fill(outC_opRcvZFCC_PGNs *c, const uint8_t *d) {
  c->byte_0 = Byte(d, 0);
  // The layout switch moves two signals between bytes 5 and 6. With it off, byte 6 = 0xA7 gives
  // second = 10 and byte6_bits_0_3 = 7; with it on, the same byte gives sixth = 2 and again 7.
  c->second = c->layout ? Bits(d, 5, 0, 4) : Bits(d, 6, 4, 4);
  c->byte_1 = Byte(d, 1);
  c->byte_2 = Byte(d, 2);
  c->byte_7 = Byte(d, 7);
  c->sixth = c->layout ? Bits(d, 6, 6, 2) : Bits(d, 5, 6, 2);
  c->byte6_bits_0_3 = Bits(d, 6, 0, 4);
  for (int k = 0; k < 4; ++k) c->byte3_bits[k] = Bits(d, 3, 2 * k, 2);
  c->byte4_bits_0_1 = Bits(d, 4, 0, 2);
  // Reads bits 2 to 6 of byte 4, above the two-bit signal in bits 0 and 1; bit 7 is not read.
  for (int k = 0; k < 5; ++k) c->byte4_bit[k] = static_cast<kcg_bool>(Bits(d, 4, 2 + k, 1));
}
void Fill(outC_opRcvZFHC_PGNs *c, const uint8_t *d) {
  c->byte_0 = Byte(d, 0);
  c->byte_1 = Byte(d, 1);
  c->byte_7 = Byte(d, 7);
}
void Fill(outC_opRcvZFCST_PGNs *c, const uint8_t *d) {
  c->byte_0 = Byte(d, 0);
  c->byte_1 = Byte(d, 1);
  c->byte_3 = Byte(d, 3);
  c->byte_4 = Byte(d, 4);
}

}  // namespace

extern "C" {

PLAIN_UNPACKER(ZFETC8, pZFETC8_out)
PLAIN_UNPACKER(ZFETC9, pZFETC9_out)
PLAIN_UNPACKER(TRF1, pTRF1_out)
PLAIN_UNPACKER(TRF2, pTRF2_out)
PLAIN_UNPACKER(ZFDEV1, pZFDEV1_out)
PLAIN_UNPACKER(ZFDEV2, pZFDEV2_out)
PLAIN_UNPACKER(ZFCC, pZFCC_out)
PLAIN_UNPACKER(ZFHC, pZFHC_out)
PLAIN_UNPACKER(ZFCST, pZFCST_out)

void setTransmission_Rcvd(kcg_bool flag) {
  // Receivers are linked one by one, so each link is tested for itself. The checked ones also
  // restart their frame count here.
  if (pZFETC1_out != nullptr) ClearCheck(&pZFETC1_out->check, flag);
  if (pZFETC2_out != nullptr) ClearCheck(&pZFETC2_out->check, flag);
  if (pZFETC7_out != nullptr) ClearCheck(&pZFETC7_out->check, flag);
  if (pTSC1_out != nullptr) ClearCheck(&pTSC1_out->check, flag);
  if (pZFETC8_out != nullptr) pZFETC8_out->received = flag;
  if (pZFETC9_out != nullptr) pZFETC9_out->received = flag;
  if (pTRF1_out != nullptr) pTRF1_out->received = flag;
  if (pTRF2_out != nullptr) pTRF2_out->received = flag;
  if (pZFDEV1_out != nullptr) pZFDEV1_out->received = flag;
  if (pZFDEV2_out != nullptr) pZFDEV2_out->received = flag;
  if (pZFCC_out != nullptr) pZFCC_out->received = flag;
  if (pZFHC_out != nullptr) pZFHC_out->received = flag;
  if (pZFCST_out != nullptr) pZFCST_out->received = flag;
  // Clearing this flag before opRcvSOFT_PGNs has run would keep a completed identification from
  // being handed on.
  if (pSOFTData_out != nullptr) pSOFTData_out->received = flag;
}

// ---- software identification ----

void opRcvSOFT_reset_PGNs(outC_opRcvSOFT_PGNs *outC) {
  std::memset(outC, 0, sizeof *outC);
  // A received count is 0 to 255, so -1 means that none has come in. The third field starts out
  // empty, unlike the first.
  outC->field_count = -1;
  std::strcpy(outC->first_field, "not set");
  pSOFTData_out = outC;
}
void opRcvSOFT_init_PGNs(outC_opRcvSOFT_PGNs *outC) { opRcvSOFT_reset_PGNs(outC); }
// The UDS diagnostic record that takes the two fields joins with the reprogramming functions.
void opRcvSOFT_PGNs(kcg_bool, outC_opRcvSOFT_PGNs *outC) {
  // Hands the fields on at every call while received is set, so it repeats until
  // setTransmission_Rcvd clears the flag.
  if (outC != nullptr && outC->received) raroda_diag_take_soft(outC->first_field, outC->third_field);
}

void UnpackSOFT_mp_data(uint32_t, const can_message_t *frame, int32_t offset, int32_t end, int32_t last_packet) {
  outC_opRcvSOFT_PGNs *c = pSOFTData_out;
  if (c == nullptr) return;
  // Message bytes offset to end - 1 are frame bytes 1, 2, ...: byte 0 is the field count, bytes 1
  // to 12 the first field, bytes 27 to 38 the third; each field stays terminated.
  const uint8_t *packet = frame->data + 1;  // message byte offset + k is packet[k]
  // Only the packet that starts the message holds the count; in a later one packet[0] is some
  // other message byte.
  if (offset == 0 && end > 0) c->field_count = packet[0];
  CopyPart(c->first_field, packet, 1, offset, end);
  // With seven message bytes to a packet, this field is spread over the packets starting at 21, 28
  // and 35; the first of them supplies just packet[6].
  CopyPart(c->third_field, packet, 27, offset, end);
  // Until the last packet the fields can hold a mix of old and new text, so the flag is raised
  // only here.
  if (last_packet != 0) c->received = kcg_true;
}

// ---- ZF transmit operators ----

void opSendZFTC1_reset_PGNs(outC_opSendZFTC1_PGNs *outC) { std::memset(outC, 0, sizeof *outC); }
void opSendZFTC1_init_PGNs(outC_opSendZFTC1_PGNs *outC) { opSendZFTC1_reset_PGNs(outC); }
void opSendZFTC8_reset_PGNs(outC_opSendZFTC8_PGNs *outC) { std::memset(outC, 0, sizeof *outC); }
void opSendZFTC8_init_PGNs(outC_opSendZFTC8_PGNs *outC) { opSendZFTC8_reset_PGNs(outC); }

void opSendZFTC1_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address, kcg_int s1,
                      kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6, kcg_int s7, kcg_bool crc_on,
                      kcg_bool sequence_on, outC_opSendZFTC1_PGNs *outC) {
  // A disabled call returns before NextCounter, so the sequence does not move and the next frame
  // sent carries on from the last one.
  outC->sent = outC->error = kcg_false;
  if (!enable) return;
  // Computed from the signals, not from the packed bytes: s3 = 1, s4 = 2 and s5 = 3 go in as 1 + 8
  // + 48 = 0x39. The sums are not masked as F does it, so they match the frame's bits only while
  // s1, s3, s4 and s5 are 0 to 3. The signals s6 and s7 and the counter do not go in.
  const uint8_t crc = Crc<0x52>({static_cast<uint8_t>(s2), static_cast<uint8_t>(s1 + 0x30),
                           static_cast<uint8_t>(s3 + s4 * 4 + s5 * 16)});
  const uint8_t counter = NextCounter(sequence_on, outC);
  // Bits without a signal are sent as ones: s1 = 2 makes byte 0 0xEF, and counter 5 makes byte 4
  // 0xD7. A running counter never makes byte 4 0xFF, as 14 gives 0xFB.
  const uint8_t d[8] = {static_cast<uint8_t>(0xCF | F(s1, 2, 4)),
                        0xFF,
                        static_cast<uint8_t>(s2),
                        KeepCrc(crc_on, crc, outC),
                        counter == 0xFF ? uint8_t{0xFF} : static_cast<uint8_t>(0xC3 | F(counter, 4, 2)),
                        static_cast<uint8_t>(F(s3, 2, 0) | F(s4, 2, 2) | F(s5, 2, 4) | F(s6, 2, 6)),
                        0xFF,
                        static_cast<uint8_t>(0xFC | F(s7, 2, 0))};
  // The same number 0x52 starts the checksum and selects the message; the other operator uses 0x51
  // for both.
  SendZf(line, priority, 0x52, source_address, d, outC);
}

void opSendZFTC8_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address, kcg_int s1,
                      kcg_int s2, kcg_int s3, kcg_bool crc_on, kcg_bool sequence_on, outC_opSendZFTC8_PGNs *outC) {
  outC->sent = outC->error = kcg_false;
  if (!enable) return;
  // Only the low 16 bits of s1 are sent, low byte first: 0x1234 goes out as 0x34, 0x12. These two
  // bytes are all that the checksum covers.
  const uint8_t lo = static_cast<uint8_t>(s1), hi = static_cast<uint8_t>(s1 >> 8);
  const uint8_t crc = Crc<0x51>({lo, hi});
  const uint8_t counter = NextCounter(sequence_on, outC);
  // The counter takes the low half of byte 0, so 5 gives 0xF5 and 14 gives 0xFE; 0xFF appears only
  // with the counter off. The checksum goes into the last byte here, not into byte 3.
  const uint8_t d[8] = {counter == 0xFF ? uint8_t{0xFF} : static_cast<uint8_t>(0xF0 | counter),
                        lo,
                        hi,
                        static_cast<uint8_t>(0xF0 | F(s3, 4, 0)),
                        static_cast<uint8_t>(s2),
                        0xFF,
                        0xFF,
                        KeepCrc(crc_on, crc, outC)};
  SendZf(line, priority, 0x51, source_address, d, outC);
}

}  // extern "C"
