// The dialog's background jobs: a stop kills the programs the jobs run and joins every job;
// nothing starts after it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "panelcfg_gui/background_jobs.h"
#include "panelcfg_gui/version_info.h"

namespace panelcfg {
namespace {

// Jobs that each run a real program which would sleep for 30 s: the stop kills the programs, so
// the jobs return with their answers called off instead of waiting out the program.
TEST(BackgroundJobs, StopKillsTheRunningProgramsAndJoinsEveryJob) {
  constexpr int kJobs = 3;
  std::mutex lock;
  std::condition_variable changed;
  int up = 0;
  std::vector<vemtic::CommandResult> results;
  BackgroundJobs jobs;
  for (int i = 0; i < kJobs; ++i) {
    ASSERT_TRUE(jobs.Start([&](const BackgroundJobs::Stop& stop) {
      vemtic::ProcessCommandRunner runner;
      vemtic::RunOptions options;
      options.timeout = std::chrono::seconds(60);
      options.cancel_fd = stop.fd();
      options.on_line = [&](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        ++up;
        changed.notify_all();
      };
      const vemtic::CommandResult result = runner.RunLines({"sh", "-c", "echo up; exec sleep 30"}, options);
      std::lock_guard<std::mutex> guard(lock);
      results.push_back(result);
    }));
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return up == kJobs; }));
  }
  EXPECT_EQ(jobs.Running(), static_cast<std::size_t>(kJobs));

  jobs.StopAndJoin();
  EXPECT_EQ(jobs.Running(), 0u);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kJobs));
  for (const vemtic::CommandResult& result : results) {
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timed_out);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.signal, SIGKILL);
  }

  // Closed for good: a job handed over later never runs, a second stop returns at once.
  bool ran = false;
  EXPECT_FALSE(jobs.Start([&ran](const BackgroundJobs::Stop&) { ran = true; }));
  jobs.StopAndJoin();
  EXPECT_FALSE(ran);
}

// The owner's end stops and joins: a job that only waits for the stop has returned by then, and a
// program started after the stop is killed at once.
TEST(BackgroundJobs, TheOwnersEndJoinsAJobWaitingForTheStop) {
  bool returned = false;
  vemtic::CommandResult late;
  {
    BackgroundJobs jobs;
    ASSERT_TRUE(jobs.Start([&](const BackgroundJobs::Stop& stop) {
      while (!stop.requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      vemtic::RunOptions options;
      options.cancel_fd = stop.fd();
      late = vemtic::ProcessCommandRunner().RunLines({"sleep", "30"}, options);
      returned = true;
    }));
  }
  EXPECT_TRUE(returned);
  EXPECT_TRUE(late.cancelled);
  EXPECT_FALSE(late.ok());
}

// The jobs and the programs they start yield to the owner: they run kJobNiceness steps below it.
TEST(BackgroundJobs, JobsAndTheirProgramsRunBelowTheOwnersPriority) {
  errno = 0;
  const int owner = ::getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  const int expected = std::min(19, owner + BackgroundJobs::kJobNiceness);
  int job = 0;
  std::vector<std::string> program;
  {
    BackgroundJobs jobs;
    ASSERT_TRUE(jobs.Start([&](const BackgroundJobs::Stop& stop) {
      job = ::getpriority(PRIO_PROCESS, 0);
      program = ProgramLines({"nice"}, stop.fd());
    }));
    for (int i = 0; i < 2000 && jobs.Running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(job, expected);
  EXPECT_EQ(program, std::vector<std::string>{std::to_string(expected)});
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), owner);
}

}  // namespace
}  // namespace panelcfg
