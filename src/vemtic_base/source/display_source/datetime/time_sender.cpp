// The SetTime road to the clock service.
#include "datetime/time_sender.h"

#include <zmq.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "clockd.pb-c.h"
#include "datetime/time_date.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace {

std::atomic<TimeSender*> g_sender{nullptr};

}  // namespace

TimeSender::TimeSender(void* zmq_context) : context_(zmq_context) {
  if (context_ == nullptr) {
    context_ = zmq_ctx_new();
    owns_context_ = context_ != nullptr;
  }
  if (context_ == nullptr) {
    VLOG_ERROR << "No ZMQ context for the clock service";
    return;
  }
  socket_ = zmq_socket(context_, ZMQ_PUSH);
  if (socket_ == nullptr) {
    VLOG_ERROR << "Could not create the clock service socket: " << zmq_strerror(zmq_errno());
    return;
  }
  int linger = 0;
  zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
  // A new time waits for no one: without a connected clock service the send is refused at
  // once, instead of the time being queued and set late, when it is no longer true.
  int immediate = 1;
  zmq_setsockopt(socket_, ZMQ_IMMEDIATE, &immediate, sizeof immediate);
  // The clock service never sends: only its handshake (READY with its socket type, about 30
  // bytes, 300 with the longest identity) comes back. Whatever holds the port and sends more
  // is cut off at the frame's header instead of filling this process.
  const int64_t max_frame = kMaxInboundFrame;
  zmq_setsockopt(socket_, ZMQ_MAXMSGSIZE, &max_frame, sizeof max_frame);
  endpoint_ = "tcp://localhost:" + std::to_string(vemtic::settings::Port(62002));
  connected_ns_ = vemtic::MonotonicNs();
  if (zmq_connect(socket_, endpoint_.c_str()) != 0) {
    VLOG_ERROR << "Could not connect to the clock service at " << endpoint_;
  }
}

TimeSender::~TimeSender() {
  TimeSender* self = this;
  g_sender.compare_exchange_strong(self, nullptr);
  if (socket_ != nullptr) zmq_close(socket_);
  if (owns_context_) zmq_ctx_term(context_);
}

int TimeSender::Send(const void* data, size_t length) {
  if (socket_ == nullptr) return -1;
  const int sent = zmq_send(socket_, data, length, ZMQ_DONTWAIT);
  // No connection to take it: the service is not there yet, or the connection was cut, after
  // which ZeroMQ never connects again by itself. A connection that had a second to come up
  // is started anew, so that a later time reaches the service once it is back.
  if (sent < 0 && zmq_errno() == EAGAIN && vemtic::MonotonicNs() - connected_ns_ >= kReconnectAfterNs) {
    zmq_disconnect(socket_, endpoint_.c_str());
    zmq_connect(socket_, endpoint_.c_str());
    connected_ns_ = vemtic::MonotonicNs();
  }
  return sent;
}

void time_sender_install(TimeSender* sender) { g_sender.store(sender); }

TimeSender* time_sender_installed() { return g_sender.load(); }

int send_zmq_time_msg(const char* text) {
  TimeSender* sender = g_sender.load();
  if (sender == nullptr) {
    VLOG_WARN << "set new time: no clock service connection, " << (text ? text : "(null)") << " not sent";
    return -1;
  }
  Clockd__SetTime message;
  clockd__set_time__init(&message);
  message.timestamp = const_cast<char*>(text ? text : "");
  message.src_app = const_cast<char*>("legacy_vemtic_app");
  std::vector<uint8_t> buffer(clockd__set_time__get_packed_size(&message));
  clockd__set_time__pack(&message, buffer.data());
  VLOG_INFO << "set new time: " << (text ? text : "(null)");
  return sender->Send(buffer.data(), buffer.size());
}
