#pragma once
// The main program's side of the clock service in tests and benchmarks: a PUSH socket to the
// service's PULL port and a SUB socket on its PUB port, on loopback.
#include <sys/mman.h>
#include <zmq.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "clockd.pb.h"

namespace clockd_test {

class ClockPeer {
 public:
  ClockPeer(int subscribe_port, int publish_port) : context_(zmq_ctx_new()) {
    int linger = 0;
    sub_ = zmq_socket(context_, ZMQ_SUB);
    zmq_setsockopt(sub_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(sub_, ZMQ_SUBSCRIBE, "", 0);
    const std::string monitor_address = "inproc://clockd-peer-monitor";
    zmq_socket_monitor(sub_, monitor_address.c_str(), ZMQ_EVENT_HANDSHAKE_SUCCEEDED);
    monitor_ = zmq_socket(context_, ZMQ_PAIR);
    zmq_setsockopt(monitor_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_connect(monitor_, monitor_address.c_str());
    zmq_connect(sub_, ("tcp://127.0.0.1:" + std::to_string(publish_port)).c_str());
    push_ = zmq_socket(context_, ZMQ_PUSH);
    zmq_setsockopt(push_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_socket_monitor(push_, "inproc://clockd-peer-push-monitor", ZMQ_EVENT_DISCONNECTED);
    push_monitor_ = zmq_socket(context_, ZMQ_PAIR);
    zmq_setsockopt(push_monitor_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_connect(push_monitor_, "inproc://clockd-peer-push-monitor");
    zmq_connect(push_, ("tcp://127.0.0.1:" + std::to_string(subscribe_port)).c_str());
  }
  ~ClockPeer() {
    zmq_socket_monitor(sub_, nullptr, 0);
    zmq_socket_monitor(push_, nullptr, 0);
    zmq_close(monitor_);
    zmq_close(push_monitor_);
    zmq_close(sub_);
    zmq_close(push_);
    zmq_ctx_term(context_);
    if (oversize_ != nullptr) ::munmap(oversize_, oversize_size_);
  }
  ClockPeer(const ClockPeer&) = delete;
  ClockPeer& operator=(const ClockPeer&) = delete;

  // Waits until the subscription is in place, so that no TimeUpdate passes unseen.
  bool WaitSubscribed(int timeout_ms = 5000) {
    if (!WaitEvent(monitor_, timeout_ms)) return false;
    // The subscription travels right after the handshake.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  }
  bool PushBytes(const std::string& bytes) { return zmq_send(push_, bytes.data(), bytes.size(), 0) >= 0; }
  // A message of `size` bytes that costs this process no memory: its bytes are the pages of
  // an anonymous mapping that nothing writes, handed to ZeroMQ without a copy.
  bool PushOversize(std::size_t size) {
    if (oversize_ == nullptr) {
      oversize_ = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (oversize_ == MAP_FAILED) {
        oversize_ = nullptr;
        return false;
      }
      oversize_size_ = size;
    }
    zmq_msg_t msg;
    zmq_msg_init_data(&msg, oversize_, std::min(size, oversize_size_), [](void*, void*) {}, nullptr);
    const bool sent = zmq_msg_send(&msg, push_, 0) >= 0;
    if (!sent) zmq_msg_close(&msg);
    return sent;
  }
  // Waits until the service has cut the PUSH socket's connection.
  bool WaitPushDisconnected(int timeout_ms) { return WaitEvent(push_monitor_, timeout_ms); }
  // Pushes the timestamp again every 200 ms until its TimeUpdate arrives: after a cut
  // connection the socket connects anew on its own, and what was on the way is lost.
  std::optional<TimeUpdate> PushUntilAnnounced(const std::string& timestamp, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!Push(timestamp)) return std::nullopt;
      if (auto update = Next(200)) return update;
    }
    return std::nullopt;
  }
  bool Push(const std::string& timestamp, const std::string& src_app = "legacy_vemtic_app") {
    SetTime request;
    request.set_timestamp(timestamp);
    request.set_src_app(src_app);
    return PushBytes(request.SerializeAsString());
  }
  // The next TimeUpdate (with its raw bytes), or nothing within the time-out.
  std::optional<TimeUpdate> Next(int timeout_ms, std::string* raw = nullptr) {
    zmq_pollitem_t item{sub_, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeout_ms) <= 0) return std::nullopt;
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    if (zmq_msg_recv(&msg, sub_, 0) < 0) {
      zmq_msg_close(&msg);
      return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(zmq_msg_data(&msg)), zmq_msg_size(&msg));
    zmq_msg_close(&msg);
    if (raw) *raw = bytes;
    TimeUpdate update;
    update.ParseFromString(bytes);
    return update;
  }

 private:
  // Takes the next event (two frames) of a socket monitor.
  static bool WaitEvent(void* monitor, int timeout_ms) {
    zmq_pollitem_t item{monitor, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeout_ms) <= 0) return false;
    for (int frame = 0; frame < 2; ++frame) {
      zmq_msg_t msg;
      zmq_msg_init(&msg);
      zmq_msg_recv(&msg, monitor, 0);
      zmq_msg_close(&msg);
    }
    return true;
  }

  void* context_;
  void* sub_ = nullptr;
  void* monitor_ = nullptr;
  void* push_ = nullptr;
  void* push_monitor_ = nullptr;
  void* oversize_ = nullptr;
  std::size_t oversize_size_ = 0;
};

}  // namespace clockd_test
