// Byte conversions, the allow-list of writing senders, the request reception and the answer
// sender of the service access.
#include <cmath>
#include <cstring>

#include "ctl/parameters.h"
#include "service_access/privSA.h"

namespace {

// The J1939 service-tool addresses.
constexpr sa_write_senders_t kDefaultSenders = {{0xF9, 0xFA}, 2};
// The list in force, shared by the whole process: opSA_WriteAllowed_privSA reads it and
// opSA_SetWriteSenders replaces it.
sa_write_senders_t g_senders = kDefaultSenders;

}  // namespace

extern "C" {

kcg_int op2ByteToInt_privSA(kcg_int low, kcg_int high) {
  return static_cast<kcg_int>(static_cast<uint32_t>(low) + 256u * static_cast<uint32_t>(high));
}

// The fourth byte is left out, so byte inputs give at most 0xFFFFFF and no negative number.
kcg_int op4ByteToInt_privSA(kcg_int b0, kcg_int b1, kcg_int b2, kcg_int) {
  return static_cast<kcg_int>(static_cast<uint32_t>(b0) + (static_cast<uint32_t>(b1) << 8) +
                              (static_cast<uint32_t>(b2) << 16));
}

// Clamps to 0..0x0FFFFFFF before splitting: 0x12345678 becomes FF FF FF 0F, and -1 four zeros.
void opIntTo4Byte_privSA(kcg_int value, kcg_int *b0, kcg_int *b1, kcg_int *b2, kcg_int *b3) {
  const uint32_t v = value < 0 ? 0u : value > 0x0FFFFFFF ? 0x0FFFFFFFu : static_cast<uint32_t>(value);
  *b0 = static_cast<kcg_int>(v & 0xFF);
  *b1 = static_cast<kcg_int>(v >> 8 & 0xFF);
  *b2 = static_cast<kcg_int>(v >> 16 & 0xFF);
  *b3 = static_cast<kcg_int>(v >> 24 & 0xFF);
}

// The limits are checked on the double, before the cast, because converting a value outside the
// range of kcg_int is undefined.
kcg_int opClampTrunc_privSA(kcg_real value, kcg_int lo, kcg_int hi) {
  const double t = std::trunc(static_cast<double>(value));
  if (!(t >= lo)) return lo;  // also NaN
  if (t > hi) return hi;
  return static_cast<kcg_int>(t);
}

// 255 stands for an error; a zero resolution gives it too, which avoids the division.
kcg_int Conv_Err1Byte_jConv(kcg_real value, kcg_bool error, kcg_real resolution, kcg_real offset) {
  if (error || resolution == 0.0f) return 255;
  return opClampTrunc_privSA((value - offset) / resolution, 0, 255);
}

kcg_int opDigOut_privSA(kcg_bool state, kcg_int error) { return error != 0 ? 2 : state ? 1 : 0; }

kcg_int opDigOutReal_privSA(kcg_real value, kcg_int error) {
  return error != 0 ? 2 : value == 65535.0f ? 1 : 0;
}

const sa_write_senders_t *opSA_DefaultWriteSenders(void) { return &kDefaultSenders; }

// Copies the setting, so the caller need not keep it; null brings the defaults back. Cutting the
// count keeps the loop in opSA_WriteAllowed_privSA inside the array.
void opSA_SetWriteSenders(const sa_write_senders_t *setting) {
  g_senders = setting != nullptr ? *setting : kDefaultSenders;
  if (g_senders.count > SA_MAX_WRITE_SENDERS) g_senders.count = SA_MAX_WRITE_SENDERS;
}

// An empty list refuses every sender.
kcg_bool opSA_WriteAllowed_privSA(kcg_int source_address) {
  for (int i = 0; i < g_senders.count; ++i)
    if (g_senders.senders[i] == source_address) return kcg_true;
  return kcg_false;
}

void opSARcvMsg_init_privSA(outC_opSARcvMsg_privSA *outC) {
  outC->new_request = kcg_true;
  outC->received = kcg_true;
  outC->read = kcg_true;
  outC->write = kcg_true;
  for (kcg_int &d : outC->data) d = 0;
  outC->did = 0;
  outC->source_address = 0;
  outC->length = 0;
  outC->previous_count = 0;
  outC->init = kcg_true;
  opRcvSA_init_PGNs(&outC->receiver);
}

// Leaves the fields of the last request as they are; the init flag makes the next cycle compare
// the frame count with 0.
void opSARcvMsg_reset_privSA(outC_opSARcvMsg_privSA *outC) {
  outC->init = kcg_true;
  opRcvSA_reset_PGNs(&outC->receiver);
}

// A request is new when the receiver's frame count differs from that of the last cycle, so several
// frames in one cycle give one request. Top bits 00 mean read and 10 write; 01 and 11 set neither
// flag.
void opSARcvMsg_privSA(kcg_bool trigger, outC_opSARcvMsg_privSA *outC) {
  opRcvSA_PGNs(trigger, &outC->receiver);
  const outC_opRcvSA_PGNs &r = outC->receiver;
  const kcg_int previous = outC->init ? 0 : outC->previous_count;
  outC->init = kcg_false;
  outC->new_request = r.frame_count != previous;
  outC->previous_count = r.frame_count;
  outC->read = r.byte0_top_bits_0;
  outC->write = r.byte0_top_bits_2;
  for (int i = 0; i < 8; ++i) outC->data[i] = r.data[i];
  outC->did = r.bytes_1_2;
  outC->source_address = r.source_address;
  outC->length = r.length;
  outC->received = r.received;
}

void opSASend_privSA(const sa_answer_t *a, outC_opSendSA_PGNs *send, kcg_bool *sent, kcg_bool *error) {
  opSendSA_PGNs(kcg_true, CDCanLineEcu, SA_ANSWER_PRIORITY, SA_ANSWER_SOURCE, a->bytes[0], a->bytes[1],
                a->bytes[2], a->bytes[3], a->bytes[4], a->bytes[5], a->bytes[6], a->bytes[7], a->length, send);
  *sent = send->sent;
  *error = send->error;
}

}  // extern "C"
