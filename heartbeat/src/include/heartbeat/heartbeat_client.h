#pragma once
// Heartbeats of a watched task to the system monitor: one serialized SystemMonitor.Task per
// ZeroMQ message on a PUSH socket to the local machine. Sends never wait: a monitor that is
// not running must not stall the task that reports to it.
#include <chrono>
#include <cstdint>
#include <string>

#include "healthmon_interface.pb.h"

class HeartbeatClient {
 public:
  // With a context of its own.
  HeartbeatClient(const std::string& task_name, SystemMonitor::Application application,
                  std::chrono::milliseconds period, uint32_t port);
  // With a shared ZeroMQ context; a null context leaves the client without a socket (every
  // call then returns -1).
  HeartbeatClient(const std::string& task_name, SystemMonitor::Application application,
                  std::chrono::milliseconds period, uint32_t port, void* zmq_context);
  ~HeartbeatClient();
  HeartbeatClient(const HeartbeatClient&) = delete;
  HeartbeatClient& operator=(const HeartbeatClient&) = delete;

  void init_heartbeat(const std::string& task_name, SystemMonitor::Application application,
                      std::chrono::milliseconds period, uint32_t port, void* zmq_context);

  // The results are the bytes sent, or -1 when there is no socket or ZeroMQ could not take
  // the message at once.
  int RegisterTask();
  // Sends a heartbeat when the period has passed since the last one; 0 when not yet due.
  int Update();
  int SuspendHeartbeat(uint64_t code, const std::string& reason);
  int UnregisterTask();

  const SystemMonitor::TaskInfo& task_info() const { return task_info_; }

  // The longest frame the socket takes in from the monitor's side (ZMQ_MAXMSGSIZE).
  static constexpr int64_t kMaxInboundFrame = 1024;

 private:
  int SendTask(const SystemMonitor::Task& task);

  SystemMonitor::TaskInfo task_info_;
  int64_t last_sent_ns_ = 0;
  std::chrono::milliseconds period_{0};
  void* context_ = nullptr;
  bool owns_context_ = false;
  void* socket_ = nullptr;
  std::string endpoint_;
};
