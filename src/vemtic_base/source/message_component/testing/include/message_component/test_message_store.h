// The message store's end of "/msg_put_queue", for tests: it opens the queue and the sender,
// and reads back the records the code under test puts. Construct it after the test's
// TempRoot: the queue name is private to that root.
#pragma once

#include <mqueue.h>

#include <cstdint>
#include <vector>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"

namespace vemtic::test {

class MessageStore {
 public:
  MessageStore() {
    msg_put_close();
    queue_ = msgQCreate(MSG_PUT_QUEUE, 16, MSG_RECORD_SIZE, 0);
    msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
  }
  ~MessageStore() {
    msg_put_close();
    if (queue_ != 0) mq_close(queue_);
    msgQUnlink(MSG_PUT_QUEUE);
  }
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;

  bool open() const { return queue_ != 0; }
  // Every record put since the last call, oldest first (records that do not decode are left out).
  std::vector<msg_record_t> Records() {
    std::vector<msg_record_t> records;
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    int n;
    while ((n = msgQReceive(queue_, bytes.data(), MSG_RECORD_SIZE, 0)) > 0) {
      msg_record_t r;
      if (msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &r) == 1) records.push_back(r);
    }
    return records;
  }
  // Info word i (0 or 1) of an info record; 0 when the record has none.
  static uint32_t Info(const msg_record_t& r, int i) {
    uint32_t value = 0;
    uint16_t pos = 0;
    for (int k = 0; k <= i; ++k) {
      value = 0;
      if (msg_data_get_u32(r.data, &pos, &value) != 1) return 0;
    }
    return value;
  }

 private:
  mqd_t queue_ = 0;
};

}  // namespace vemtic::test
