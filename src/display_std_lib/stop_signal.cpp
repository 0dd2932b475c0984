// Only async-signal-safe work in the handler: one atomic store and one write(2), with errno kept
// for the code the signal interrupted.
#include "display_std_lib/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vemtic {

namespace {

std::atomic<int> stop_flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
int wake_pipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  // The interrupted code may be about to read errno of its own call: the write here (EAGAIN on
  // a full pipe) must not change it.
  const int saved_errno = errno;
  stop_flag.store(signal);
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

}  // namespace

void InstallStopSignals(bool restart_calls) {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart_calls ? SA_RESTART : 0;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

std::atomic<int>& StopFlag() { return stop_flag; }

int StopWakeDescriptor() { return wake_pipe[0]; }

}  // namespace vemtic
