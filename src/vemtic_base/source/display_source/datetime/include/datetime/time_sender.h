#pragma once
// The PUSH socket on which the display program hands SetTime messages to the clock service
// ("tcp://localhost:" port 62002). The runtime container holds one and installs it; the
// clock setters send through whichever is installed. Sends never wait: a clock service
// that is not running must not stall the terminal that asked.
#include <cstddef>

class TimeSender {
 public:
  // A null context makes the sender create and own one.
  explicit TimeSender(void* zmq_context = nullptr);
  ~TimeSender();
  TimeSender(const TimeSender&) = delete;
  TimeSender& operator=(const TimeSender&) = delete;

  // One ZeroMQ message; the bytes sent, or -1.
  int Send(const void* data, size_t length);

 private:
  void* context_ = nullptr;
  bool owns_context_ = false;
  void* socket_ = nullptr;
};

// Installs the sender the clock setters use (nullptr removes it). The caller keeps ownership.
void time_sender_install(TimeSender* sender);
TimeSender* time_sender_installed();
