// Reasons of failed queue opens. The limits are read where the kernel shows them for the
// calling process's IPC namespace.
#include "display_osal/queue_fault.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "display_std_lib/logging.h"

namespace {

constexpr const char* kMqueueLimits = "/proc/sys/fs/mqueue/";

// The current value of a queue limit, or -1 when it cannot be read.
long MqueueLimit(const char* name) {
  std::ifstream in(std::string(kMqueueLimits) + name);
  long value = -1;
  // A failed parse can set value to 0, which would pass for a real limit, hence the explicit -1.
  if (!(in >> value)) return -1;
  return value;
}

std::string Shown(long value) { return value < 0 ? std::string("unknown") : std::to_string(value); }

// Gives the same change in two forms: for msg_max and 10000, "sysctl -w fs.mqueue.msg_max=10000"
// or an echo of 10000 into the file under kMqueueLimits.
std::string RaiseHint(const char* name, long needed) {
  return "raise it as root with 'sysctl -w fs.mqueue." + std::string(name) + "=" + std::to_string(needed) +
         "' (or 'echo " + std::to_string(needed) + " > " + kMqueueLimits + name + "')";
}

std::string QueueMemoryText() {
  rlimit limit{};
  std::string budget = "unknown";
  if (::getrlimit(RLIMIT_MSGQUEUE, &limit) == 0) {
    // rlim_cur is the soft limit, the one in force for this process.
    budget = limit.rlim_cur == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit.rlim_cur) + " bytes";
  }
  return "the POSIX queue memory of this user (RLIMIT_MSGQUEUE, 'ulimit -q', now " + budget +
         ") is used up by queues of this user's processes, or this process has no descriptor left; "
         "remove queues left behind (they are listed in /dev/mqueue when it is mounted) or raise 'ulimit -q' as root";
}

}  // namespace

namespace osal {

// The reason comes in as a parameter because reading the limits can change errno; msgQCreate saves
// errno before the call and restores it afterwards.
std::string QueueFaultText(const std::string& queue, long depth, long size, int error) {
  std::string text = "cannot make the POSIX queue \"" + queue + "\" (" + std::to_string(depth) + " messages of " +
                     std::to_string(size) + " bytes): " + std::strerror(error) + ": ";
  switch (error) {
    // EINVAL does not say which argument was refused, so the sizes are compared with the current
    // limits, depth first; when both are too large, only the depth is named. With msg_max at 10, a
    // depth of 100 takes the first branch, while a depth of 0 falls through to the general text.
    // The >= 0 tests keep an unreadable limit (-1) from making every size look too large.
    case EINVAL: {
      const long msg_max = MqueueLimit("msg_max");
      const long msgsize_max = MqueueLimit("msgsize_max");
      if (msg_max >= 0 && depth > msg_max) {
        // The suggested 10000 equals OSAL_MAX_QUEUE_MSGS, the most msgQCreate asks for, so the
        // raised limit fits whatever depth it requests.
        return text + std::to_string(depth) + " messages exceed the limit fs.mqueue.msg_max (" + kMqueueLimits +
               "msg_max, now " + Shown(msg_max) + "), which binds a process without CAP_SYS_RESOURCE; " +
               RaiseHint("msg_max", 10000);
      }
      if (msgsize_max >= 0 && size > msgsize_max) {
        return text + std::to_string(size) + "-byte messages exceed the limit fs.mqueue.msgsize_max (" +
               kMqueueLimits + "msgsize_max, now " + Shown(msgsize_max) +
               "), which binds a process without CAP_SYS_RESOURCE; " + RaiseHint("msgsize_max", 65536);
      }
      return text + "the name or the sizes are not valid (fs.mqueue.msg_max now " + Shown(msg_max) +
             ", fs.mqueue.msgsize_max now " + Shown(msgsize_max) + ")";
    }
    // Both errors get one text, which names the memory budget as well as the descriptors.
    case EMFILE:
    case ENOMEM:
      return text + QueueMemoryText();
    case ENOSPC:
      return text + "the number of queues reached the limit fs.mqueue.queues_max (" + kMqueueLimits +
             "queues_max, now " + Shown(MqueueLimit("queues_max")) + "); remove queues left behind or " +
             RaiseHint("queues_max", 1024);
    case EACCES:
      return text + "the name holds a second '/' (check the queue-name prefix), or the queue exists and its "
                    "permissions refuse this process (remove it or run the program as the queue's owner)";
    default:
      return text + "see mq_open(3)";
  }
}

// Only reports and returns; ending the program is left to the caller. The log is flushed first so
// that the record is handed on before that exit. A null program name is replaced, as streaming a
// null char pointer is undefined.
void ReportStartFault(const char* program, const std::string& text) {
  VLOG_ERROR << text;
  vemtic::log::Flush();
  std::cerr << (program ? program : "program") << ": " << text << std::endl;
}

}  // namespace osal
