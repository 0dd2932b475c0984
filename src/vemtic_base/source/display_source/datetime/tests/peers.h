#pragma once
// The peers of the date and time routines in tests: the clock service's PULL socket on a
// free loopback port (the message store's end of the queue is message_component's).
#include <unistd.h>
#include <zmq.h>

#include <optional>
#include <string>
#include <utility>

#include "clockd.pb-c.h"
#include "datetime/time_sender.h"
#include "display_std_lib/settings.h"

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
      Clockd__SetTime probe;
      clockd__set_time__init(&probe);
      uint8_t bytes[8];
      size_t n = clockd__set_time__pack(&probe, bytes);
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
    Clockd__SetTime* decoded = clockd__set_time__unpack(nullptr, zmq_msg_size(&msg), static_cast<const uint8_t*>(zmq_msg_data(&msg)));
    zmq_msg_close(&msg);
    if (decoded == nullptr) return std::make_pair(std::string("<not a SetTime message>"), std::string());
    auto result = std::make_pair(std::string(decoded->timestamp), std::string(decoded->src_app));
    clockd__set_time__free_unpacked(decoded, nullptr);
    return result;
  }

 private:
  void* context_;
  void* socket_;
  bool bound_ = false;
};

}  // namespace datetime_test
