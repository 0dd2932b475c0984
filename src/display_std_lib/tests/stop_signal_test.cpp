// The stop request: a signal only raises the flag and wakes a poll; the program's thread does
// the rest. Runs in a child process, so that the test program keeps its own signal handling.
#include "display_std_lib/stop_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, RaisesTheFlagWithItsNumberAndWakesAPoll) {
  const int signal = GetParam();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vemtic::InstallStopSignals();
    if (vemtic::StopRequested() || vemtic::StopWakeDescriptor() < 0) ::_exit(10);
    ::raise(signal);
    // The process is still here: the handler took the signal.
    pollfd wake{vemtic::StopWakeDescriptor(), POLLIN, 0};
    if (::poll(&wake, 1, 5000) != 1) ::_exit(11);
    ::_exit(vemtic::StopFlag().load() == signal ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "Sigint" : "Sigterm");
                         });

}  // namespace
