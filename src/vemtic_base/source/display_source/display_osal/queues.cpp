// POSIX message queues with the layer's time-out convention. The names go through the
// queue-name setting, so that tests and second instances get queues of their own.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

#include "display_osal/display_osal.h"
#include "display_osal/queue_clock.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/settings.h"

namespace {

// Why the calling thread's last msgQCreate failed (empty after a success).
thread_local std::string last_fault;

// Only the owner and its group may read or write the system's queues.
constexpr mode_t kQueueMode = 0660;

std::atomic<osal::ClockReader> clock_reader{&clock_gettime};

// Nanoseconds of the monotonic clock, through the reader in force.
int64_t MonotonicNs() {
  timespec ts{};
  clock_reader.load(std::memory_order_acquire)(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A deadline that has passed already: the timed calls then fail at once when they would
// have to wait, without touching the descriptor's flags (which other threads share).
constexpr timespec kNoWait{0, 0};

// A call that was not to wait reports a full or empty queue as a non-blocking call does.
void AsNonBlocking() {
  if (errno == ETIMEDOUT) errno = EAGAIN;
}

// A timed send or receive: `attempt` tries the call without waiting (true when it is done,
// with errno set otherwise); between tries the descriptor is polled for room or a message, at
// most until timeout_ms have passed on the monotonic clock. The poll's own time-out is relative,
// so neither a step of the calendar clock nor a signal stretches or cuts the wait. Another
// reader (or writer) of the queue may take what the poll saw: the call then waits on for the
// rest of its time. At the deadline the call fails with ETIMEDOUT, as the queue call would.
template <typename Attempt>
bool TimedWait(mqd_t queue, short events, int timeout_ms, Attempt attempt) {
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeout_ms) * 1000000LL;
  for (;;) {
    if (attempt()) return true;
    if (errno != ETIMEDOUT && errno != EAGAIN) return false;
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd ready{queue, events, 0};
    const timespec rest{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    if (ppoll(&ready, 1, &rest, nullptr) < 0 && errno != EINTR) return false;
  }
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
    rc = TimedWait(queue, POLLOUT, timeout_ms, [&] { return mq_timedsend(queue, data, length, prio, &kNoWait) == 0; })
             ? 0
             : -1;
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
  ssize_t n = -1;
  if (timeout_ms == -1) {
    n = mq_receive(queue, data, max_length, nullptr);
  } else if (timeout_ms == 0 || timeout_ms < -1) {
    n = mq_timedreceive(queue, data, max_length, nullptr, &kNoWait);
    if (n < 0) AsNonBlocking();
  } else {
    TimedWait(queue, POLLIN, timeout_ms, [&] {
      n = mq_timedreceive(queue, data, max_length, nullptr, &kNoWait);
      return n >= 0;
    });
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

void osal::SetQueueClockReader(ClockReader reader) {
  clock_reader.store(reader ? reader : &clock_gettime, std::memory_order_release);
}
