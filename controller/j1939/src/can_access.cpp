// CAN access of the J1939 library over the run-time's slots 112 and 113.
#include <cstring>

#include "ctl/binding.h"
#include "j1939/can_access.h"
#include "sequence_counter.h"

extern "C" {

// Null means no diagnostic reader is attached: the cyclic reader then hands diagnostic answers on
// like any other frame, and the diagnostic mode returns nothing.
raroda_diag_ring_buf_t *praroda_diag_ring_buf = nullptr;

// Until the first cyclic read the UDS stack may poll the run-time itself.
kcg_bool raroda_direct_poll = kcg_true;

}  // extern "C"

namespace {

// Compares the whole identifier, so the same PGN with another priority or source address is not
// taken for a diagnostic answer.
bool IsDiagAnswer(uint32_t id) { return id == J1939_DIAG_ANSWER_ID_F2 || id == J1939_DIAG_ANSWER_ID_F1; }

// One frame from the run-time; false when none is waiting.
bool TakeFrame(uint8_t line, uint32_t *id, can_message_t *frame) {
  // Preset to 0, so a call that leaves the flag alone reads as no frame waiting.
  uint32_t flag = 0;
  *frame = can_message_t{};
  ctl::CallCore<ctl_rt::slot::kCanReceive>(line, id, frame, &flag);
  return flag != 0;
}

void Deliver(uint32_t id, const can_message_t &frame, kcg_int *status, uint32_t *identifier, uint8_t *length,
             uint8_t data[8]) {
  // A length above 8 is cut so that the copy stays inside both 8-byte arrays. A frame of length 3
  // yields its bytes 0 to 2 followed by five bytes of 0xFF.
  const uint8_t n = frame.length > 8 ? 8 : frame.length;
  *identifier = id;
  *length = n;
  // Bytes a short frame does not carry read as "not available", never as an older frame's bytes.
  std::memset(data, 0xFF, 8);
  std::memcpy(data, frame.data, n);
  *status = 1;
}

// Returns the next frame that is not a diagnostic answer and moves the answers found before it
// into the ring. The return value is 0 on every path; the caller learns from status whether a
// frame came.
kcg_int ReceiveCyclic(uint8_t line, kcg_int *status, uint32_t *identifier, uint8_t *length, uint8_t data[8]) {
  // Cleared even when no frame is waiting. From here on this reader alone takes frames from the
  // run-time; if the diagnostic mode went on polling, it would discard the ordinary frames it met.
  raroda_direct_poll = kcg_false;
  uint32_t id = 0;
  can_message_t frame;
  if (!TakeFrame(line, &id, &frame)) return 0;
  int diverted = 0;
  while (praroda_diag_ring_buf != nullptr && IsDiagAnswer(id)) {
    raroda_diag_buf_write(praroda_diag_ring_buf, id, &frame);  // a full ring drops the answer
    // Bounds the time one call can spend on a run of answers. The last answer is already in the
    // ring at this point, and status stays 0, so opReadBuffer ends its cycle as if the line were
    // empty and continues in the next one.
    if (++diverted >= J1939_RECEIVE_LIMIT) return 0;
    if (!TakeFrame(line, &id, &frame)) return 0;
  }
  Deliver(id, frame, status, identifier, length, data);
  return 0;
}

// Serves the ring first, so answers come out in the order the cyclic reader stored them. Polling
// the run-time is the fallback for the time before that reader has run.
kcg_int ReceiveDiagnostic(uint8_t line, kcg_int *status, uint32_t *identifier, uint8_t *length, uint8_t data[8]) {
  if (praroda_diag_ring_buf == nullptr) return 0;
  uint32_t id = 0;
  can_message_t frame;
  kcg_int taken = 0;
  raroda_diag_buf_read(praroda_diag_ring_buf, &id, &frame, &taken);
  if (taken != 0) {
    Deliver(id, frame, status, identifier, length, data);
    return 0;
  }
  if (!raroda_direct_poll) return 0;
  // Frames that are not diagnostic answers are taken and dropped here, at most J1939_RECEIVE_LIMIT
  // per call.
  for (int i = 0; i < J1939_RECEIVE_LIMIT; ++i) {
    if (!TakeFrame(line, &id, &frame)) return 0;
    if (IsDiagAnswer(id)) {
      Deliver(id, frame, status, identifier, length, data);
      return 0;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

// Mode 0 is the cyclic read, mode 1 the diagnostic one; another mode gives status 0. Without a
// frame only status is written, so the other outputs keep what the caller had in them.
kcg_int raroda_can_receive(uint8_t mode, uint8_t line, kcg_int *status, uint32_t *identifier, uint8_t *length,
                           uint8_t data[8]) {
  *status = 0;
  if (mode == 0) return ReceiveCyclic(line, status, identifier, length, data);
  if (mode == 1) return ReceiveDiagnostic(line, status, identifier, length, data);
  return 0;
}

// The unnamed argument is ignored. The length is cut to 8 before the copy, bytes beyond it go out
// of the zeroed frame as 0, and the run-time's status is returned unchanged.
kcg_int raroda_can_send(uint8_t line, uint32_t identifier, kcg_int, uint8_t length, const uint8_t data[8]) {
  can_message_t frame{};
  frame.flags = J1939_SEND_FLAGS;
  frame.length = length > 8 ? 8 : length;
  std::memcpy(frame.data, data, frame.length);
  return ctl::CallCore<ctl_rt::slot::kCanSend>(line, identifier, &frame);
}

// Only the code and the two values vary; the arguments between them are the same for every
// message.
kcg_int raroda_msg_put(uint32_t code, uint32_t value_1, uint32_t value_2) {
  return ctl::CallCore<ctl_rt::slot::kMessagePut>(code, 0x60000000u, 0x0A000000u, 0x8000u, 0u, value_1, value_2);
}

// Zeroing makes both indices equal, which is the empty state. Frames still waiting in the ring are
// lost.
kcg_int raroda_diag_buf_init(raroda_diag_ring_buf_t *ring) {
  if (ring == nullptr) return 0;
  std::memset(ring, 0, sizeof *ring);
  return 0;
}

kcg_int raroda_diag_buf_write(raroda_diag_ring_buf_t *ring, uint32_t identifier, const can_message_t *frame) {
  if (ring == nullptr) return 0;
  // One slot always stays free, since equal indices already mean empty; the ring therefore holds
  // J1939_DIAG_RING_SLOTS - 1 frames. When it is full the new frame is refused and the older ones
  // stay.
  const uint16_t next = static_cast<uint16_t>((ring->write_index + 1) % J1939_DIAG_RING_SLOTS);
  if (next == ring->read_index) return static_cast<kcg_int>(J1939_DIAG_RING_FULL);
  ring->slot[ring->write_index].identifier = identifier;
  ring->slot[ring->write_index].frame = *frame;
  ring->write_index = next;
  return 0;
}

kcg_int raroda_diag_buf_read(raroda_diag_ring_buf_t *ring, uint32_t *identifier, can_message_t *frame,
                             kcg_int *status) {
  // Leaves status untouched on a null ring, so callers preset it, as ReceiveDiagnostic does with
  // taken. An empty ring is told apart by the return value 1.
  if (ring == nullptr) return 0;
  if (ring->read_index == ring->write_index) {
    *identifier = 0;
    *status = 0;
    return 1;
  }
  *identifier = ring->slot[ring->read_index].identifier;
  *frame = ring->slot[ring->read_index].frame;
  ring->read_index = static_cast<uint16_t>((ring->read_index + 1) % J1939_DIAG_RING_SLOTS);
  *status = 1;
  return 0;
}

kcg_int raroda_diag_buf_len(const raroda_diag_ring_buf_t *ring) {
  if (ring == nullptr) return 0;
  // Negative once the writer has wrapped and the reader has not: write index 2 and read index 5
  // give -3, which plus the slot count is the number of waiting frames.
  kcg_int n = static_cast<kcg_int>(ring->write_index) - static_cast<kcg_int>(ring->read_index);
  return n < 0 ? n + J1939_DIAG_RING_SLOTS : n;
}

// Each part is masked to its width, so an oversized value cannot spill into its neighbour:
// priority 9 becomes 1. Priority 6, both page bits 0, PF 0xFF, PS 0x42 and source 0x03 give
// 0x18FF4203.
uint32_t BuildJ1939Header(kcg_int priority, kcg_int extended_data_page, kcg_int data_page, kcg_int pf, kcg_int ps,
                          kcg_int source_address) {
  return (static_cast<uint32_t>(priority) & 7u) << 26 | (static_cast<uint32_t>(extended_data_page) & 1u) << 25 |
         (static_cast<uint32_t>(data_page) & 1u) << 24 | (static_cast<uint32_t>(pf) & 0xFFu) << 16 |
         (static_cast<uint32_t>(ps) & 0xFFu) << 8 | (static_cast<uint32_t>(source_address) & 0xFFu);
}

// SAE J1850: polynomial 0x1D, no reflection; entry i is the register after shifting i through the
// polynomial eight times.
const uint8_t __crc8_table[256] = {
    0x00, 0x1D, 0x3A, 0x27, 0x74, 0x69, 0x4E, 0x53, 0xE8, 0xF5, 0xD2, 0xCF, 0x9C, 0x81, 0xA6, 0xBB,
    0xCD, 0xD0, 0xF7, 0xEA, 0xB9, 0xA4, 0x83, 0x9E, 0x25, 0x38, 0x1F, 0x02, 0x51, 0x4C, 0x6B, 0x76,
    0x87, 0x9A, 0xBD, 0xA0, 0xF3, 0xEE, 0xC9, 0xD4, 0x6F, 0x72, 0x55, 0x48, 0x1B, 0x06, 0x21, 0x3C,
    0x4A, 0x57, 0x70, 0x6D, 0x3E, 0x23, 0x04, 0x19, 0xA2, 0xBF, 0x98, 0x85, 0xD6, 0xCB, 0xEC, 0xF1,
    0x13, 0x0E, 0x29, 0x34, 0x67, 0x7A, 0x5D, 0x40, 0xFB, 0xE6, 0xC1, 0xDC, 0x8F, 0x92, 0xB5, 0xA8,
    0xDE, 0xC3, 0xE4, 0xF9, 0xAA, 0xB7, 0x90, 0x8D, 0x36, 0x2B, 0x0C, 0x11, 0x42, 0x5F, 0x78, 0x65,
    0x94, 0x89, 0xAE, 0xB3, 0xE0, 0xFD, 0xDA, 0xC7, 0x7C, 0x61, 0x46, 0x5B, 0x08, 0x15, 0x32, 0x2F,
    0x59, 0x44, 0x63, 0x7E, 0x2D, 0x30, 0x17, 0x0A, 0xB1, 0xAC, 0x8B, 0x96, 0xC5, 0xD8, 0xFF, 0xE2,
    0x26, 0x3B, 0x1C, 0x01, 0x52, 0x4F, 0x68, 0x75, 0xCE, 0xD3, 0xF4, 0xE9, 0xBA, 0xA7, 0x80, 0x9D,
    0xEB, 0xF6, 0xD1, 0xCC, 0x9F, 0x82, 0xA5, 0xB8, 0x03, 0x1E, 0x39, 0x24, 0x77, 0x6A, 0x4D, 0x50,
    0xA1, 0xBC, 0x9B, 0x86, 0xD5, 0xC8, 0xEF, 0xF2, 0x49, 0x54, 0x73, 0x6E, 0x3D, 0x20, 0x07, 0x1A,
    0x6C, 0x71, 0x56, 0x4B, 0x18, 0x05, 0x22, 0x3F, 0x84, 0x99, 0xBE, 0xA3, 0xF0, 0xED, 0xCA, 0xD7,
    0x35, 0x28, 0x0F, 0x12, 0x41, 0x5C, 0x7B, 0x66, 0xDD, 0xC0, 0xE7, 0xFA, 0xA9, 0xB4, 0x93, 0x8E,
    0xF8, 0xE5, 0xC2, 0xDF, 0x8C, 0x91, 0xB6, 0xAB, 0x10, 0x0D, 0x2A, 0x37, 0x64, 0x79, 0x5E, 0x43,
    0xB2, 0xAF, 0x88, 0x95, 0xC6, 0xDB, 0xFC, 0xE1, 0x5A, 0x47, 0x60, 0x7D, 0x2E, 0x33, 0x14, 0x09,
    0x7F, 0x62, 0x45, 0x58, 0x0B, 0x16, 0x31, 0x2C, 0x97, 0x8A, 0xAD, 0xB0, 0xE3, 0xFE, 0xD9, 0xC4,
};

// Starts from 0xFF and inverts the result. For the single byte 0x00 the index is 0xFF, the table
// gives 0xC4, and the function returns 0x3B.
uint8_t CalcCRC8(const uint8_t *data, kcg_int length) {
  if (length <= 0) return 0x00;
  uint8_t crc = 0xFF;
  for (kcg_int i = 0; i < length; ++i) crc = __crc8_table[crc ^ data[i]];
  return static_cast<uint8_t>(crc ^ 0xFF);
}

uint8_t CalcNextSeqNr(uint8_t current, uint8_t modulus) { return j1939_sequence::Next(current, modulus); }
// The caller owns last and repeats and has to keep one pair per monitored frame, as
// j1939_checked_t does; sharing a pair would mix two counters.
uint32_t CheckSeqNr(uint8_t received, uint8_t *last, uint8_t *repeats, uint8_t modulus) {
  return j1939_sequence::Check(received, last, repeats, modulus);
}

}  // extern "C"
