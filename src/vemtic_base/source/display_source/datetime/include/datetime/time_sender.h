#pragma once
// The PUSH socket on which the display program hands SetTime messages to the clock service
// ("tcp://localhost:" port 62002). The runtime container holds one and installs it; the
// clock setters send through whichever is installed. Sends never wait: a clock service
// that is not running must not stall the terminal that asked.
#include <cstddef>
#include <cstdint>
#include <string>

class TimeSender {
 public:
  // A null context makes the sender create and own one.
  explicit TimeSender(void* zmq_context = nullptr);
  ~TimeSender();
  TimeSender(const TimeSender&) = delete;
  TimeSender& operator=(const TimeSender&) = delete;

  // One ZeroMQ message; the bytes sent, or -1.
  int Send(const void* data, size_t length);

  // The longest frame the socket takes in from the service's side (ZMQ_MAXMSGSIZE).
  static constexpr int64_t kMaxInboundFrame = 1024;
  // A refused send starts the connection anew once it has had this long (program clock).
  static constexpr int64_t kReconnectAfterNs = 1'000'000'000;

 private:
  void* context_ = nullptr;
  bool owns_context_ = false;
  void* socket_ = nullptr;
  std::string endpoint_;
  int64_t connected_ns_ = 0;
};

// Installs the sender the clock setters use (nullptr removes it). The caller keeps ownership.
void time_sender_install(TimeSender* sender);
TimeSender* time_sender_installed();
