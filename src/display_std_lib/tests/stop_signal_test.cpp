// The stop request: a signal only raises the flag and wakes a poll; the program's thread does
// the rest. Runs in a child process, so that the test program keeps its own signal handling.
#include "display_std_lib/stop_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace {

class StopSignal : public ::testing::TestWithParam<int> {};

// Runs body in a child process and gives its exit status (-1 when a signal ended it).
int ExitOfChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_P(StopSignal, RaisesTheFlagWithItsNumberAndWakesAPoll) {
  const int signal = GetParam();
  EXPECT_EQ(ExitOfChild([signal] {
              vemtic::InstallStopSignals();
              if (vemtic::StopRequested() || vemtic::StopWakeDescriptor() < 0) return 10;
              ::raise(signal);
              // The process is still here: the handler took the signal.
              pollfd wake{vemtic::StopWakeDescriptor(), POLLIN, 0};
              if (::poll(&wake, 1, 5000) != 1) return 11;
              return vemtic::StopFlag().load() == signal ? 0 : 12;
            }),
            0);
}

// The handler's write fails once the wake pipe is full (EAGAIN): the code the signal cut into
// still finds its own errno afterwards.
TEST_P(StopSignal, KeepsTheErrnoOfTheCodeItInterrupts) {
  const int signal = GetParam();
  EXPECT_EQ(ExitOfChild([signal] {
              vemtic::InstallStopSignals();
              const int pipe_size = ::fcntl(vemtic::StopWakeDescriptor(), F_SETPIPE_SZ, 4096);
              if (pipe_size <= 0) return 10;
              for (int i = 0; i <= pipe_size; ++i) ::raise(signal);
              errno = ERANGE;
              ::raise(signal);
              return errno == ERANGE ? 0 : 11;
            }),
            0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
