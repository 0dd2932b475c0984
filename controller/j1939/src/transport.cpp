// The transport protocol (broadcast and connection-mode reception, broadcast sending) and PGN
// requests.
#include <cstring>

#include "frame_fields.h"
#include "j1939/dispatch.h"

namespace {

constexpr uint8_t kRequestToSend = 0x10;
constexpr uint8_t kClearToSend = 0x11;
constexpr uint8_t kEndOfMessageAck = 0x13;
constexpr uint8_t kBroadcastAnnounce = 0x20;
// A data packet spends its first byte on the sequence number, which leaves seven for the message.
constexpr int kPacketBytes = 7;

// The destination (ps) comes before the source. Replies to a received transfer therefore pass the
// record's source_address first and its destination second. A result of 0 means the frame was
// sent.
kcg_int Send(uint8_t line, kcg_int priority, kcg_int pf, kcg_int ps, kcg_int source, const uint8_t data[8],
             uint8_t length = 8) {
  return raroda_can_send(line, BuildJ1939Header(priority, 0, 0, pf, ps, source), 1, length, data);
}

// Writes three bytes, low byte first: 0xFECA becomes CA FE 00.
void PutPgn(uint8_t *d, uint32_t pgn) {
  d[0] = static_cast<uint8_t>(pgn);
  d[1] = static_cast<uint8_t>(pgn >> 8);
  d[2] = static_cast<uint8_t>(pgn >> 16);
}

// Connection management frame: control byte, size, packets, one more byte, PGN.
void CmFrame(uint8_t *d, uint8_t control, uint32_t size, uint8_t packets, uint8_t extra, uint32_t pgn) {
  d[0] = control;
  // The size has two bytes, low byte first, so d must offer eight bytes in total with the PGN in
  // the last three.
  d[1] = static_cast<uint8_t>(size);
  d[2] = static_cast<uint8_t>(size >> 8);
  d[3] = packets;
  d[4] = extra;
  PutPgn(d + 5, pgn);
}

// Rounds up: 20 bytes need 26 / 7 = 3 packets. The result must fit in one byte, so callers check
// the size against J1939_TP_MAX_SIZE first.
uint8_t PacketsFor(int32_t size) { return static_cast<uint8_t>((size + kPacketBytes - 1) / kPacketBytes); }

// The clear-to-send granting the window that starts at packet `next`: the originator's maximum per
// clear-to-send (0xFF: no limit of its own), never more than the transfer's packets.
void SendCts(const __multipacket_t *r, uint8_t line, uint8_t next) {
  // With a maximum of 0xFF and five packets in the transfer, the window is 5.
  const uint8_t window = r->max_packets < r->total_packets ? r->max_packets : r->total_packets;
  uint8_t d[8] = {kClearToSend, window, next, 0xFF, 0xFF, 0, 0, 0};
  PutPgn(d + 5, r->pgn);
  Send(line, 7, 0xEC, r->source_address, r->destination, d);
}

}  // namespace

extern "C" {

// Ends a transfer: active and last_sequence become 0, so data packets are rejected until a new
// announce is accepted. Only the priority survives.
void InitMultiPacket(__multipacket_t *record) {
  const uint8_t priority = record->priority;
  std::memset(record, 0, sizeof *record);
  record->priority = priority;
}

uint32_t Unpack_TPCM(__multipacket_t *record, uint32_t identifier, const can_message_t *frame) {
  const uint8_t *d = frame->data;
  const int32_t size = d[1] | d[2] << 8;
  const uint8_t packets = d[3];
  // An announce whose size and packet count disagree, or that does not need a transfer at all,
  // would let a packet claim more message bytes than a data frame carries.
  const bool announce = d[0] == kRequestToSend || d[0] == kBroadcastAnnounce;
  // The order matters: PacketsFor narrows to one byte and is reached only after the size has
  // passed both limits. A 20-byte message must announce exactly 3 packets. A rejected frame also
  // drops a transfer already under way.
  if (!announce || size < J1939_TP_MIN_SIZE || size > J1939_TP_MAX_SIZE || packets != PacketsFor(size)) {
    InitMultiPacket(record);
    return J1939_TP_ANNOUNCE_REJECTED;
  }
  // Clearing first sets last_sequence to 0, so the new transfer has to start with packet 1.
  InitMultiPacket(record);
  record->priority = static_cast<uint8_t>(J1939Priority(identifier));
  record->source_address = static_cast<uint8_t>(J1939SourceAddress(identifier));
  record->destination = static_cast<uint8_t>(J1939Key(identifier) & 0xFF);
  record->total_size = size;
  record->total_packets = packets;
  record->max_packets = d[4];
  record->pgn = static_cast<uint32_t>(d[5] | d[6] << 8 | d[7] << 16);
  record->active = 1;
  return 0;
}

uint32_t Unpack_TPDT(__multipacket_t *record, uint8_t source_address, const can_message_t *frame) {
  // A packet from another sender, or one without an accepted announce, clears the record. A wrong
  // sequence number below only returns the error and leaves clearing to the caller.
  if (record->active == 0 || source_address != record->source_address) {
    InitMultiPacket(record);
    return J1939_TP_DATA_REJECTED;
  }
  const uint8_t sequence = frame->data[0];
  // Packets must arrive in order without gaps: after packet 1 only packet 2 is accepted, neither a
  // repeat nor packet 3.
  if (sequence != static_cast<uint8_t>(record->last_sequence + 1) || sequence > record->total_packets) {
    return J1939_TP_DATA_REJECTED;
  }
  record->last_sequence = sequence;
  record->offset = (sequence - 1) * kPacketBytes;
  if (sequence == record->total_packets) {
    // The end is cut to the message size so that padding is not taken as data. For 20 bytes,
    // packet 2 covers 7 to 14 and packet 3 covers 14 to 20, the end being exclusive.
    record->end = record->total_size;
    record->last_packet = 1;
  } else {
    record->end = sequence * kPacketBytes;
    record->last_packet = 0;
  }
  return 0;
}

void SelectReceiverMP(__multipacket_t *record, uint8_t line, uint32_t identifier, const can_message_t *frame) {
  // One rejected packet abandons the whole transfer; there is no request to resend it.
  if (Unpack_TPDT(record, static_cast<uint8_t>(J1939SourceAddress(identifier)), frame) != 0) {
    InitMultiPacket(record);
    return;
  }
  // Each packet is handed on as it arrives, with its place in the message, so nothing is assembled
  // here. Other PGNs are still counted and acknowledged, but their data is dropped.
  if (record->pgn == J1939_PGN_DM1) {
    UnpackDM1_mp_data(identifier, frame, record->offset, record->end, record->last_packet);
  } else if (record->pgn == J1939_PGN_SOFT) {
    UnpackSOFT_mp_data(identifier, frame, record->offset, record->end, record->last_packet);
  }
  if (record->last_packet == 0) {
    // A connection-mode originator waits for a clear-to-send after each granted window.
    const uint8_t sequence = record->last_sequence;
    // Destination 0xFF is a broadcast, which gets no clear-to-send. The zero check protects the
    // remainder operation. With a maximum of 4, packet 4 triggers a clear-to-send starting at
    // packet 5.
    if (record->destination != 0xFF && record->max_packets != 0 && sequence % record->max_packets == 0) {
      SendCts(record, line, static_cast<uint8_t>(sequence + 1));
    }
    return;
  }
  // The acknowledge reads size, packets, PGN and addresses from the record, so it must go out
  // before the record is cleared.
  if (record->destination < 0xFF) Send_TPCM_ACK(record, line);
  InitMultiPacket(record);
}

kcg_int Send_TPCM_BAM(const __multipacket_t *descriptor, uint8_t line) {
  uint8_t d[8];
  CmFrame(d, kBroadcastAnnounce, static_cast<uint32_t>(descriptor->total_size), descriptor->total_packets,
          descriptor->max_packets, descriptor->pgn);
  return Send(line, descriptor->priority, 0xEC, 0xFF, descriptor->source_address, d);
}

kcg_int Send_TPDT_BAM(const __multipacket_t *descriptor, uint8_t line, const uint8_t bytes[7]) {
  uint8_t d[8];
  // Here last_sequence is the number of the packet being sent; the caller sets it before each
  // call, counting from 1.
  d[0] = descriptor->last_sequence;
  std::memcpy(d + 1, bytes, 7);
  return Send(line, descriptor->priority, 0xEB, 0xFF, descriptor->source_address, d);
}

// Grants the first window. SelectReceiverMP grants the later ones as packets arrive.
void Send_TPCM_CTS(const __multipacket_t *record, uint8_t line) { SendCts(record, line, 1); }

void Send_TPCM_ACK(const __multipacket_t *record, uint8_t line) {
  uint8_t d[8];
  CmFrame(d, kEndOfMessageAck, static_cast<uint32_t>(record->total_size), record->total_packets, 0xFF, record->pgn);
  Send(line, 7, 0xEC, record->source_address, record->destination, d);
}

// Sent at fixed priority 7 to a single destination, whereas the broadcast announce uses the
// descriptor's priority. The send status is not returned.
void Send_TPCM_RTS(const __multipacket_t *descriptor, uint8_t line) {
  uint8_t d[8];
  CmFrame(d, kRequestToSend, static_cast<uint32_t>(descriptor->total_size), descriptor->total_packets,
          descriptor->max_packets, descriptor->pgn);
  Send(line, 7, 0xEC, descriptor->destination, descriptor->source_address, d);
}

kcg_int Send_TPCM_BAM__(uint8_t line, uint8_t priority, uint8_t source_address, int32_t size, uint32_t pgn,
                        const uint8_t *data) {
  __multipacket_t t{};
  t.priority = priority;
  t.source_address = source_address;
  t.pgn = pgn;
  // The announce counts the packets in one byte: more than 255 packets cannot be announced.
  if (data == nullptr || size <= 0 || size > J1939_TP_MAX_SIZE) return J1939_TP_SIZE_REFUSED;
  t.total_size = size;
  t.total_packets = PacketsFor(size);
  t.max_packets = 0xFF;
  kcg_int status = Send_TPCM_BAM(&t, line);
  // The announce must go out first, and the loop stops at the first frame that fails, whose status
  // is returned.
  for (int k = 1; status == 0 && k <= t.total_packets; ++k) {
    uint8_t bytes[7];
    for (int i = 0; i < 7; ++i) {
      const int32_t at = (k - 1) * kPacketBytes + i;
      // The last packet is padded with 0xFF: for 10 bytes, packet 2 carries bytes 7 to 9 and four
      // fillers.
      bytes[i] = at < size ? data[at] : 0xFF;
    }
    t.last_sequence = static_cast<uint8_t>(k);
    status = Send_TPDT_BAM(&t, line, bytes);
  }
  return status;
}

// ---- PGN requests ----

void opSendPGNReq_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address,
                       kcg_int destination, kcg_int pgn, kcg_bool *sent, kcg_bool *error) {
  *sent = kcg_false;
  *error = kcg_false;
  if (!enable) return;
  uint8_t d[8] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  PutPgn(d, static_cast<uint32_t>(pgn));
  // A request is only three bytes long, so the 0xFF fillers in d lie beyond the length passed
  // here.
  const kcg_int status = Send(static_cast<uint8_t>(line), priority, 0xEA, destination, source_address, d, 3);
  *sent = status == 0;
  *error = status != 0;
}

// The context that receives requests. It is null until init runs, and a later init with another
// context takes over, so only one is served at a time.
J1939_LINK outC_opRcvPGNReq_PGNs *pPGNReq_out = nullptr;

// Does nothing per cycle, because UnpackPGNReq writes the outputs directly.
void opRcvPGNReq_PGNs(kcg_bool, outC_opRcvPGNReq_PGNs *) {}

void opRcvPGNReq_init_PGNs(outC_opRcvPGNReq_PGNs *outC) {
  outC->priority = outC->source_address = outC->destination = outC->pgn = 0;
  outC->received = kcg_true;
  pPGNReq_out = outC;
}

// Reset also links the context again, so it takes over from any other linked context.
void opRcvPGNReq_reset_PGNs(outC_opRcvPGNReq_PGNs *outC) { opRcvPGNReq_init_PGNs(outC); }

// Each request overwrites the one before; there is no queue. Requests that come before init are
// dropped.
void UnpackPGNReq(uint32_t identifier, const can_message_t *frame) {
  if (pPGNReq_out == nullptr) return;
  pPGNReq_out->priority = J1939Priority(identifier);
  pPGNReq_out->source_address = J1939SourceAddress(identifier);
  pPGNReq_out->destination = J1939Key(identifier) & 0xFF;
  pPGNReq_out->pgn = frame->data[0] | frame->data[1] << 8 | frame->data[2] << 16;
  pPGNReq_out->received = kcg_true;
}

// Changes only the flag and leaves the fields of the last request in place.
void setPGNReq_Rcvd(kcg_bool flag) {
  if (pPGNReq_out != nullptr) pPGNReq_out->received = flag;
}

}  // extern "C"
