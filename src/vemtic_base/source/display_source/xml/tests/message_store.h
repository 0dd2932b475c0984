#pragma once
// The message store's end of "/msg_put_queue" in a private test root: takes the records
// that the code under test puts.
#include <cstring>
#include <vector>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "vemtic_test/temp_root.h"

namespace xmltest {

class MessageStore {
 public:
  MessageStore() {
    msg_put_close();
    store_ = msgQCreate(MSG_PUT_QUEUE, 16, MSG_RECORD_SIZE, 0);
    msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
  }
  ~MessageStore() {
    msg_put_close();
    msgQUnlink(MSG_PUT_QUEUE);
  }
  int Count() { return msgQNumMsgs(store_); }
  // The next record; its code is 0 when there is none.
  msg_record_t Take() {
    msg_record_t r{};
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    const int n = msgQReceive(store_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    if (n > 0) msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &r);
    return r;
  }
  // The two info words of an info record (tag 0 items).
  static uint32_t Info(const msg_record_t& r, int i) {
    uint32_t v = 0;
    std::memcpy(&v, r.data + 1 + i * 5, 4);
    return v;
  }

 private:
  vemtic::test::TempRoot root_;
  mqd_t store_ = 0;
};

}  // namespace xmltest
