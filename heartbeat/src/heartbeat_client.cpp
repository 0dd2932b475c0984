// Heartbeat client of the system monitor.
#include "heartbeat/heartbeat_client.h"

#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <string>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

HeartbeatClient::HeartbeatClient(const std::string& task_name, SystemMonitor::Application application,
                                 std::chrono::milliseconds period, uint32_t port) {
  void* context = zmq_ctx_new();
  init_heartbeat(task_name, application, period, port, context);
  owns_context_ = context != nullptr;
}

HeartbeatClient::HeartbeatClient(const std::string& task_name, SystemMonitor::Application application,
                                 std::chrono::milliseconds period, uint32_t port, void* zmq_context) {
  init_heartbeat(task_name, application, period, port, zmq_context);
}

HeartbeatClient::~HeartbeatClient() {
  // Linger 0 (set at creation): unsent heartbeats are dropped, closing never waits.
  if (socket_ != nullptr) zmq_close(socket_);
  if (owns_context_) zmq_ctx_term(context_);
}

void HeartbeatClient::init_heartbeat(const std::string& task_name, SystemMonitor::Application application,
                                     std::chrono::milliseconds period, uint32_t port, void* zmq_context) {
  VLOG_INFO << "Initialize Heartbeat Client";
  period_ = period;
  // One period and a nanosecond ago: the first Update is due at once, even on a clock that
  // has not moved since.
  last_sent_ns_ = vemtic::MonotonicNs() - std::chrono::duration_cast<std::chrono::nanoseconds>(period).count() - 1;
  task_info_.set_task_name(task_name);
  task_info_.set_task_id(static_cast<uint64_t>(getpid()));
  task_info_.set_application(application);
  if (socket_ != nullptr) {  // set up again: the earlier socket goes
    zmq_close(socket_);
    socket_ = nullptr;
  }
  if (owns_context_ && context_ != zmq_context) {
    zmq_ctx_term(context_);
    owns_context_ = false;
  }
  context_ = zmq_context;
  if (context_ == nullptr) {
    VLOG_ERROR << "No ZMQ context has been created!";
    return;
  }
  socket_ = zmq_socket(context_, ZMQ_PUSH);
  if (socket_ == nullptr) {
    VLOG_ERROR << "Could not create zmq socket: " << zmq_strerror(zmq_errno());
    return;
  }
  int linger = 0;
  zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
  // A PUSH socket still takes in and keeps what the other side sends, though nothing reads
  // it. The monitor sends only its handshake (READY with its socket type and at most a
  // 255-byte identity, about 300 bytes): whatever listens on the port and sends more is cut
  // off at the frame's header instead of filling this process.
  const int64_t max_frame = kMaxInboundFrame;
  zmq_setsockopt(socket_, ZMQ_MAXMSGSIZE, &max_frame, sizeof max_frame);
  const uint16_t resolved = vemtic::settings::Port(static_cast<uint16_t>(port));
  endpoint_ = "tcp://localhost:" + std::to_string(resolved);
  VLOG_INFO << "Connecting to zmq socket";
  if (zmq_connect(socket_, endpoint_.c_str()) != 0) {
    VLOG_ERROR << "Could not connect to zmq socket!";
  }
}

int HeartbeatClient::RegisterTask() {
  VLOG_INFO << "Register Task at System Monitor";
  SystemMonitor::Task task;
  *task.mutable_registration()->mutable_task_info() = task_info_;
  return SendTask(task);
}

int HeartbeatClient::Update() {
  VLOG_VERB << "Sending Heartbeat Update";
  const int64_t now = vemtic::MonotonicNs();
  if (now - last_sent_ns_ <= std::chrono::duration_cast<std::chrono::nanoseconds>(period_).count()) return 0;
  last_sent_ns_ = now;
  SystemMonitor::Task task;
  SystemMonitor::HeartBeat* heartbeat = task.mutable_heartbeat();
  *heartbeat->mutable_task_info() = task_info_;
  heartbeat->set_time_stamp(now);
  heartbeat->set_error_code(0);
  return SendTask(task);
}

int HeartbeatClient::SuspendHeartbeat(uint64_t code, const std::string& reason) {
  VLOG_INFO << "Suspend Heartbeat updates";
  SystemMonitor::Task task;
  SystemMonitor::SuspendRequest* request = task.mutable_suspend_request();
  *request->mutable_task_info() = task_info_;
  request->set_code(code);
  request->set_reason(reason);
  return SendTask(task);
}

int HeartbeatClient::UnregisterTask() {
  VLOG_INFO << "Unregister Task at System Monitor";
  SystemMonitor::Task task;
  *task.mutable_deregistration()->mutable_task_info() = task_info_;
  return SendTask(task);
}

int HeartbeatClient::SendTask(const SystemMonitor::Task& task) {
  if (socket_ == nullptr) return -1;
  std::string buffer(task.ByteSizeLong(), '\0');
  if (!task.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()))) return -1;
  const int sent = zmq_send(socket_, buffer.data(), buffer.size(), ZMQ_DONTWAIT);
  if (sent < 0 && zmq_errno() == EAGAIN) {
    // Nothing takes the message: the queue for an absent monitor is full, or the connection
    // was cut (the other side sent what no monitor sends), after which ZeroMQ never connects
    // again by itself. Connect anew; the heartbeats queued so far are stale anyway.
    zmq_disconnect(socket_, endpoint_.c_str());
    zmq_connect(socket_, endpoint_.c_str());
  }
  return sent;
}
