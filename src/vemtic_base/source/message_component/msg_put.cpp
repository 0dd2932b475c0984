/*
 * Builds message records and drops them into the queue without waiting. The convenience calls pack
 * their arguments as data items in a local buffer and pass through msg_put_data, which adds the
 * own address, to msg_put_ext, which fills in the record, encodes it and sends it. The own address
 * and the queue descriptor are shared by all senders and kept in atomics. Until msg_put_init has
 * opened the queue, and again after msg_put_close, every send returns -1. Encoding and decoding
 * need neither and work at any time.
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "display_osal/display_osal.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/clock.h"
#include "le_bytes.h"
#include "message_component/msg_put.h"

using msg_detail::GetLe;
using msg_detail::PutLe;

namespace {

// Ties the struct to the literal offsets used in msg_record_encode and msg_record_decode; a moved
// field stops the build.
static_assert(offsetof(msg_record_t, flags) == 12 && offsetof(msg_record_t, code) == 16 &&
                  offsetof(msg_record_t, sender) == 20 && offsetof(msg_record_t, data_length) == 24 &&
                  offsetof(msg_record_t, data) == MSG_RECORD_HEADER_SIZE && sizeof(msg_record_t) == MSG_RECORD_SIZE,
              "record layout");

// Written by msg_put_init on the start-up thread, read by every sender.
std::atomic<uint32_t> own_address{0};
// 0 means not open, for msg_put_init, msg_put_close and the senders alike.
std::atomic<mqd_t> queue{0};

// Builds the items of a variant in a local buffer; items that do not fit are left out.
struct Items {
  uint8_t buffer[MSG_DATA_BUFFER_SIZE] = {};
  // Both the place of the next item and, once building is done, the data length of the record.
  uint16_t position = 0;
};

}  // namespace

extern "C" {

uint32_t msg_record_encode(const msg_record_t* record, uint8_t* out) {
  if (!record || !out) return 0;
  // A longer length is cut to 1000, and the cut value is what goes into the header, so header and
  // data agree.
  const uint16_t length = record->data_length > MSG_RECORD_DATA_SIZE ? MSG_RECORD_DATA_SIZE : record->data_length;
  // Clears all 1032 bytes, not just the used ones, because msg_put_ext first sends the whole
  // buffer.
  std::memset(out, 0, MSG_RECORD_SIZE);
  PutLe(out + 0, record->timestamp_us, 8);
  PutLe(out + 8, record->reserved, 4);
  PutLe(out + 12, record->flags, 4);
  PutLe(out + 16, record->code, 4);
  PutLe(out + 20, record->sender, 4);
  PutLe(out + 24, length, 2);
  std::memcpy(out + MSG_RECORD_HEADER_SIZE, record->data, length);
  return MSG_RECORD_HEADER_SIZE + length;
}

int msg_record_decode(const void* bytes, uint32_t length, msg_record_t* record) {
  // The header must be complete before the data length at offset 24 can be read.
  if (!bytes || !record || length < MSG_RECORD_HEADER_SIZE) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  const uint16_t data_length = static_cast<uint16_t>(GetLe(in + 24, 2));
  // Bytes beyond the announced data are accepted, which lets full-size records through: 1032 bytes
  // with a data length of 10 need only 42. Nothing is written to record before this check has
  // passed.
  if (data_length > MSG_RECORD_DATA_SIZE || MSG_RECORD_HEADER_SIZE + uint32_t{data_length} > length) return 0;
  std::memset(record, 0, sizeof *record);
  record->timestamp_us = GetLe(in, 8);
  record->reserved = static_cast<uint32_t>(GetLe(in + 8, 4));
  record->flags = static_cast<uint32_t>(GetLe(in + 12, 4));
  record->code = static_cast<uint32_t>(GetLe(in + 16, 4));
  record->sender = static_cast<uint32_t>(GetLe(in + 20, 4));
  record->data_length = data_length;
  std::memcpy(record->data, in + MSG_RECORD_HEADER_SIZE, data_length);
  return 1;
}

int msg_put_init(uint32_t type, uint32_t id) {
  // The first address stays until msg_put_close, even when opening fails and a later call brings
  // another one.
  if (own_address.load() == 0) own_address = msg_address_make(type, id);
  // A repeated call keeps the open queue instead of creating a second descriptor.
  if (queue.load() != 0) return 0;
  mqd_t q = msgQCreate(MSG_PUT_QUEUE, MSG_PUT_QUEUE_MSGS, MSG_RECORD_SIZE, 0);
  if (q == 0) {
    // Only a failure is worth a line, and it goes to the log with its reason.
    VLOGF_ERROR("ERROR MSQ OPEN : %i: %s", static_cast<int>(q), osal::LastQueueFault().c_str());
    return -1;
  }
  queue = q;
  return 0;
}

void msg_put_close(void) {
  // The exchange hands the descriptor to one caller only, so repeated closes do not close it
  // twice.
  mqd_t q = queue.exchange(0);
  if (q != 0) mq_close(q);
  own_address = 0;
}

uint32_t msg_put_own_address(void) { return own_address.load(); }

int msg_put_ext(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                uint32_t sender, uint32_t length, const void* data) {
  // Null data is fine as long as the length is 0, which is how msg_put_group sends.
  if (length > MSG_RECORD_DATA_SIZE || (length > 0 && !data)) return -1;
  // Loaded once, so that both send attempts below use the same descriptor.
  const mqd_t q = queue.load();
  if (q == 0) return -1;
  msg_record_t record;
  std::memset(&record, 0, sizeof record);
  // Widened before multiplying so that the product is made in 64 bits. The resolution stays whole
  // seconds: 5 s gives 5000000.
  record.timestamp_us = static_cast<uint64_t>(vemtic::CalendarSeconds()) * 1000000u;
  // The masks let callers pass a whole code as group and subgroup, as msg_put does: from
  // 0x12345678 they take 0x10000000 and 0x02000000. Bits 8-11 and 16-23 stay zero.
  record.flags = (group & 0xF0000000u) | (subgroup & 0x0F000000u) | (priority & 0xF000u) | (flags & 0xFFu);
  record.code = code;
  record.sender = sender;
  record.data_length = static_cast<uint16_t>(length);
  if (length > 0) std::memcpy(record.data, data, length);
  uint8_t bytes[MSG_RECORD_SIZE];
  const uint32_t used = msg_record_encode(&record, bytes);
  // The full size is tried first. Two info words make 10 bytes of data, so used is 42 and the
  // second attempt would fit a 48-byte queue.
  if (msgQSend(q, bytes, MSG_RECORD_SIZE, 0, 0) == 0) return 0;
  // Whoever creates the queue first fixes its message size (the message stack opens it with
  // 48 bytes): a shortened record still goes through when its data fit.
  return msgQSend(q, bytes, used, 0, 0);
}

int msg_put_data(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                 uint32_t length, const void* data) {
  // The address is read at the time of each send, not stored by the caller.
  return msg_put_ext(code, group, subgroup, priority, flags, own_address.load(), length, data);
}

int msg_put(errorcode_t code, uint32_t priority, uint32_t flags) {
  // The code stands in for group and subgroup; msg_put_ext masks out the bits it needs.
  return msg_put_group(code, code, code, priority, flags);
}

int msg_put_info(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2) {
  return msg_put_group_info(code, code, code, priority, flags, info1, info2);
}

int msg_put_info_alt(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2) {
  return msg_put_info(code, priority, flags, info1, info2);
}

int msg_put_group(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags) {
  return msg_put_data(code, group, subgroup, priority, flags, 0, nullptr);
}

int msg_put_group_info(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                       uint32_t info1, uint32_t info2) {
  // Two tagged 32-bit items of 5 bytes each, which always fit.
  Items items;
  msg_data_add_u32(items.buffer, &items.position, info1);
  msg_data_add_u32(items.buffer, &items.position, info2);
  return msg_put_data(code, group, subgroup, priority, flags, items.position, items.buffer);
}

int msg_put_string(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                   const char* text) {
  Items items;
  // The result is not checked: with a null or too long text the position stays 0 and the record
  // goes out without data.
  msg_data_add_string(items.buffer, &items.position, text);
  return msg_put_data(code, group, subgroup, priority, flags, items.position, items.buffer);
}

int msg_put_string2(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                    const char* text1, const char* text2) {
  Items items;
  msg_data_add_string(items.buffer, &items.position, text1);
  // Dropped on its own when too little room is left. After a first text of 600 characters (602
  // bytes), one of 392 still fits exactly.
  msg_data_add_string(items.buffer, &items.position, text2);
  return msg_put_data(code, group, subgroup, priority, flags, items.position, items.buffer);
}

int msg_put_string_float(errorcode_t code, uint32_t group, uint32_t subgroup, uint32_t priority, uint32_t flags,
                         const char* text, float value) {
  Items items;
  msg_data_add_string(items.buffer, &items.position, text);
  // Follows the text directly, or stands first when the text was left out. Both fit up to 989
  // characters of text: 991 + 5 = 996.
  msg_data_add_float(items.buffer, &items.position, value);
  return msg_put_data(code, group, subgroup, priority, flags, items.position, items.buffer);
}

}  // extern "C"
