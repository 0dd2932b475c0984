// POSIX message queues with the layer's time-out convention. The names go through the
// queue-name setting, so that tests and second instances get queues of their own.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "display_osal/display_osal.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/settings.h"

namespace {

// Why the calling thread's last msgQCreate failed (empty after a success).
thread_local std::string last_fault;

// Only the owner and its group may read or write the system's queues.
constexpr mode_t kQueueMode = 0660;

timespec RealtimeDeadline(int timeout_ms) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += timeout_ms / 1000;
  ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// A deadline that has passed already: the timed calls then fail at once when they would
// have to wait, without touching the descriptor's flags (which other threads share).
constexpr timespec kNoWait{0, 0};

// A call that was not to wait reports a full or empty queue as a non-blocking call does.
void AsNonBlocking() {
  if (errno == ETIMEDOUT) errno = EAGAIN;
}

STATUS Send(mqd_t queue, const void* buffer, uint32_t length, int timeout_ms, int priority, bool allow_blocking) {
  if (!buffer && length > 0) {
    errno = EFAULT;
    return -1;
  }
  static const char kEmpty = 0;
  const char* data = buffer ? static_cast<const char*>(buffer) : &kEmpty;
  const unsigned prio = priority < 0 ? 0u : static_cast<unsigned>(priority);
  int rc;
  if (timeout_ms == -1 && allow_blocking) {
    rc = mq_send(queue, data, length, prio);
  } else if (timeout_ms == 0 || timeout_ms < -1 || (timeout_ms == -1 && !allow_blocking)) {
    rc = mq_timedsend(queue, data, length, prio, &kNoWait);
    if (rc != 0) AsNonBlocking();
  } else {
    timespec deadline = RealtimeDeadline(timeout_ms);
    rc = mq_timedsend(queue, data, length, prio, &deadline);
  }
  return rc == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

mqd_t msgQCreate(const char* name, int max_msgs, int max_msg_length, int /*options*/) {
  if (!name || max_msgs < 1 || max_msg_length < 1) {
    last_fault = osal::QueueFaultText(name ? name : "(no name)", max_msgs, max_msg_length, EINVAL);
    errno = EINVAL;
    return 0;
  }
  mq_attr attr{};
  attr.mq_maxmsg = max_msgs > OSAL_MAX_QUEUE_MSGS ? OSAL_MAX_QUEUE_MSGS : max_msgs;
  attr.mq_msgsize = max_msg_length;
  const std::string queue_name = vemtic::settings::QueueName(name);
  // An existing queue keeps the sizes its creator gave it.
  mqd_t q = mq_open(queue_name.c_str(), O_RDWR | O_CREAT, kQueueMode, &attr);
  if (q == static_cast<mqd_t>(-1)) {
    const int error = errno;
    last_fault = osal::QueueFaultText(queue_name, attr.mq_maxmsg, attr.mq_msgsize, error);
    errno = error;
    return 0;
  }
  last_fault.clear();
  if (q == 0) {
    // Descriptor 0 (standard input was closed) would read as a failure: the queue moves to
    // another descriptor.
    const int moved = fcntl(q, F_DUPFD_CLOEXEC, 1);
    mq_close(q);
    return moved < 0 ? 0 : static_cast<mqd_t>(moved);
  }
  return q;
}

STATUS msgQSend(mqd_t queue, const void* buffer, uint32_t length, int timeout_ms, int priority) {
  return Send(queue, buffer, length, timeout_ms, priority, true);
}

STATUS msgQTimedSend(mqd_t queue, const void* buffer, uint32_t length, int timeout_ms, int priority) {
  return Send(queue, buffer, length, timeout_ms, priority, false);
}

int msgQReceive(mqd_t queue, void* buffer, uint32_t max_length, int timeout_ms) {
  if (!buffer) {
    errno = EFAULT;
    return -1;
  }
  char* data = static_cast<char*>(buffer);
  ssize_t n;
  if (timeout_ms == -1) {
    n = mq_receive(queue, data, max_length, nullptr);
  } else if (timeout_ms == 0 || timeout_ms < -1) {
    n = mq_timedreceive(queue, data, max_length, nullptr, &kNoWait);
    if (n < 0) AsNonBlocking();
  } else {
    timespec deadline = RealtimeDeadline(timeout_ms);
    n = mq_timedreceive(queue, data, max_length, nullptr, &deadline);
  }
  return n < 0 ? -1 : static_cast<int>(n);
}

int msgQNumMsgs(mqd_t queue) {
  mq_attr attr{};
  if (mq_getattr(queue, &attr) != 0) return -1;
  return static_cast<int>(attr.mq_curmsgs);
}

int msgQUnlink(const char* name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  return mq_unlink(vemtic::settings::QueueName(name).c_str());
}

}  // extern "C"

std::string osal::LastQueueFault() { return last_fault; }
