#pragma once
// The peers of the date and time routines in tests: the clock service's PULL socket on a
// free loopback port and the message store's end of the message queue.
#include <unistd.h>
#include <zmq.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clockd.pb-c.h"
#include "datetime/time_sender.h"
#include "display_osal/display_osal.h"
#include "display_std_lib/settings.h"
#include "message_component/msg_put.h"

namespace datetime_test {

class ClockService {
 public:
  ClockService() : context_(zmq_ctx_new()), socket_(zmq_socket(context_, ZMQ_PULL)) {
    int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    bound_ = zmq_bind(socket_, "tcp://127.0.0.1:*") == 0;
    char endpoint[64] = {0};
    size_t len = sizeof endpoint;
    zmq_getsockopt(socket_, ZMQ_LAST_ENDPOINT, endpoint, &len);
    std::string e(endpoint);
    vemtic::settings::SetPort(62002, static_cast<uint16_t>(std::stoi(e.substr(e.rfind(':') + 1))));
  }
  ~ClockService() {
    vemtic::settings::SetPort(62002, 0);
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  bool bound() const { return bound_; }
  // Waits (at most 5 s) until a sender is connected: it refuses messages before that.
  bool WaitConnected(TimeSender& sender) {
    for (int i = 0; i < 500; ++i) {
      SetTime probe;
      set_time__init(&probe);
      uint8_t bytes[8];
      size_t n = set_time__pack(&probe, bytes);
      if (sender.Send(bytes, n) >= 0) return Receive().has_value();
      usleep(10000);
    }
    return false;
  }
  // The next SetTime as (timestamp, src_app); nothing within the time-out.
  std::optional<std::pair<std::string, std::string>> Receive(int timeout_ms = 5000) {
    zmq_setsockopt(socket_, ZMQ_RCVTIMEO, &timeout_ms, sizeof timeout_ms);
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    if (zmq_msg_recv(&msg, socket_, 0) < 0) {
      zmq_msg_close(&msg);
      return std::nullopt;
    }
    SetTime* decoded = set_time__unpack(nullptr, zmq_msg_size(&msg), static_cast<const uint8_t*>(zmq_msg_data(&msg)));
    zmq_msg_close(&msg);
    if (decoded == nullptr) return std::make_pair(std::string("<not a SetTime message>"), std::string());
    auto result = std::make_pair(std::string(decoded->timestamp), std::string(decoded->src_app));
    set_time__free_unpacked(decoded, nullptr);
    return result;
  }

 private:
  void* context_;
  void* socket_;
  bool bound_ = false;
};

// The message store's end of the message queue (create it inside a TempRoot).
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
  struct Message {
    uint32_t code;
    uint32_t flags;
    uint32_t info1;
    uint32_t info2;
  };
  // Every record queued so far.
  std::vector<Message> Take() {
    std::vector<Message> out;
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    for (;;) {
      int n = msgQReceive(queue_, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
      if (n <= 0) break;
      msg_record_t record;
      if (!msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &record)) continue;
      Message m{record.code, record.flags, 0, 0};
      uint16_t pos = 0;
      msg_data_get_u32(record.data, &pos, &m.info1);
      msg_data_get_u32(record.data, &pos, &m.info2);
      out.push_back(m);
    }
    return out;
  }

 private:
  mqd_t queue_ = 0;
};

}  // namespace datetime_test
