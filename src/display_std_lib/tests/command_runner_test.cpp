/*
 * Tests the running of external commands and, at the end, the replaceable clock. The first group
 * starts real programs and checks exit codes, time limits, cancelling and the delivery of output
 * by line. The tests with the recording runner start nothing: they script answers and look at what
 * was asked for. Scoped objects swap in the fake runner or clock and restore the former one when
 * their block ends.
 */
#include "display_std_lib/command_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "display_std_lib/clock.h"
#include "vemtic_test/temp_root.h"

using namespace std::chrono_literals;

// printf repeats its format until the arguments are used up, so each argument shows up followed by
// its own bar. A shell would have replaced $(echo no) and split the text at the semicolon.
TEST(CommandRunner, RunsArgumentVectorWithoutShell) {
  vemtic::ProcessCommandRunner runner;
  // A value with shell syntax reaches the program as one plain argument.
  auto r = runner.Run({"printf", "%s|", "a b", "$(echo no); rm -rf /x"}, 5000ms);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "a b|$(echo no); rm -rf /x|");
}

TEST(CommandRunner, ExitCodesAndMissingPrograms) {
  vemtic::ProcessCommandRunner runner;
  EXPECT_EQ(runner.Run({"false"}, 5000ms).exit_code, 1);
  auto missing = runner.Run({"no-such-program-here"}, 5000ms);
  // A missing program shows in started, not in an exit code such as the 127 a shell would give. An
  // empty argument vector counts as not started too.
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(runner.Run({}, 5000ms).started);
}

TEST(CommandRunner, TimeOutKillsTheProgram) {
  vemtic::ProcessCommandRunner runner;
  const auto start = std::chrono::steady_clock::now();
  auto r = runner.Run({"sleep", "20"}, 100ms);
  EXPECT_TRUE(r.timed_out);
  // A death by signal is reported the way a shell does it, as 128 plus the signal number: 128 + 9
  // = 137.
  EXPECT_EQ(r.exit_code, 128 + SIGKILL);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A caller calls a run off through a descriptor: the program and the child it started are killed
// at once, the lines that arrived before are kept, and the result is no success.
TEST(CommandRunner, ACancelDescriptorKillsTheProgramAndItsChildren) {
  int called_off[2];
  ASSERT_EQ(::pipe(called_off), 0);
  std::vector<std::string> lines;
  vemtic::RunOptions options;
  // Longer than the child's 30 seconds, so the time limit cannot be what ends the run.
  options.timeout = 60s;
  options.cancel_fd = called_off[0];
  options.on_line = [&](const std::string& line) {
    lines.push_back(line);
    if (line == "up") {
      // Writing from inside the line callback makes sure that the program is running and its first
      // line has arrived before the cancel.
      ASSERT_EQ(::write(called_off[1], "x", 1), 1);
    }
  };
  // The child keeps the output open: only killing the whole group ends the run.
  auto r = vemtic::ProcessCommandRunner().RunLines({"sh", "-c", "sleep 30 & echo up; wait"}, options);
  ::close(called_off[0]);
  ::close(called_off[1]);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.timed_out);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_EQ(lines, std::vector<std::string>{"up"});
}

TEST(CommandRunner, StartDoesNotWait) {
  vemtic::test::TempDir dir;
  vemtic::ProcessCommandRunner runner;
  const std::string flag = dir / "started";
  int pid = runner.Start({"touch", flag});
  EXPECT_GT(pid, 0);
  // Waits at most 200 times 10 ms, about two seconds. touch leaves an empty file, so the attempt
  // to open it is what ends the loop.
  for (int i = 0; i < 200 && vemtic::test::ReadFile(flag).empty() && !std::ifstream(flag); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(static_cast<bool>(std::ifstream(flag)));
  EXPECT_EQ(runner.Start({"no-such-program-here"}), -1);
}

TEST(CommandRunner, RecordingRunnerReplacesTheRealOne) {
  vemtic::RecordingCommandRunner fake;
  vemtic::CommandResult failed;
  failed.started = true;
  failed.exit_code = 3;
  failed.output = "no";
  fake.OnProgram("reboot", failed);
  {
    vemtic::ScopedCommandRunner scope(fake);
    EXPECT_EQ(vemtic::Commands().Run({"reboot"}).exit_code, 3);
    // A program without a scripted answer counts as a success.
    EXPECT_TRUE(vemtic::Commands().Run({"sync"}).ok());
    vemtic::Commands().Start({"panelcfg_gui"});
  }
  // Run and Start are recorded apart: reboot and sync are in Calls, panelcfg_gui is in Started.
  EXPECT_EQ(fake.Calls().size(), 2u);
  EXPECT_EQ(fake.Calls()[0], std::vector<std::string>{"reboot"});
  EXPECT_EQ(fake.Started().size(), 1u);
  EXPECT_EQ(&vemtic::Commands(), &vemtic::Commands());
}

TEST(CommandRunner, RunLinesInADirectoryHandsOverEachLine) {
  vemtic::test::TempDir dir;
  vemtic::ProcessCommandRunner runner;
  std::vector<std::string> lines;
  vemtic::RunOptions options;
  options.directory = dir.path();
  options.timeout = 5000ms;
  options.on_line = [&lines](const std::string& line) { lines.push_back(line); };
  // Three characters over the limit: the line is delivered in two pieces, kMaxLine characters and
  // then "xxx".
  const std::string long_line(vemtic::RunOptions::kMaxLine + 3, 'x');
  // The "sh" behind the script becomes $0 and long_line becomes $1. The final printf ends without
  // a newline, and its text must still arrive as a line.
  auto r = runner.RunLines({"sh", "-c", "pwd; printf '\\n'; echo \"$1\"; printf 'last'", "sh", long_line}, options);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.output, "");
  const std::vector<std::string> expected = {dir.path(), "", long_line.substr(0, vemtic::RunOptions::kMaxLine),
                                             "xxx", "last"};
  EXPECT_EQ(lines, expected);
  // A folder that does not exist keeps even a valid program from starting.
  options.directory = dir / "missing";
  EXPECT_FALSE(runner.RunLines({"true"}, options).started);
}

TEST(CommandRunner, RunLinesWithoutStandardError) {
  vemtic::ProcessCommandRunner runner;
  std::vector<std::string> lines;
  vemtic::RunOptions options;
  options.timeout = 5000ms;
  options.with_stderr = false;
  options.on_line = [&lines](const std::string& line) { lines.push_back(line); };
  ASSERT_TRUE(runner.RunLines({"sh", "-c", "echo answer; echo complaint >&2"}, options).ok());
  EXPECT_EQ(lines, std::vector<std::string>{"answer"});
}

TEST(CommandRunner, RecorderReplaysScriptedLines) {
  vemtic::RecordingCommandRunner fake;
  vemtic::CommandResult answer;
  answer.started = true;
  answer.exit_code = 0;
  answer.output = "one\n\ntwo";
  fake.OnProgram("./install.sh", answer);
  std::vector<std::string> lines;
  vemtic::RunOptions options;
  // The folder need not exist, since the recorder just notes it. Run has no folder to give, hence
  // the empty second entry in Directories.
  options.directory = "/work";
  options.on_line = [&lines](const std::string& line) { lines.push_back(line); };
  EXPECT_TRUE(fake.RunLines({"./install.sh"}, options).ok());
  fake.Run({"sync"}, 1000ms);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two"}));
  EXPECT_EQ(fake.Directories(), (std::vector<std::string>{"/work", ""}));
  EXPECT_EQ(fake.Calls().size(), 2u);
}

TEST(Clock, ManualClockDrivesTheProgramClock) {
  vemtic::ManualClock clock(5'000'000'000LL, 1'600'000'000);
  {
    vemtic::ScopedClock scope(clock);
    EXPECT_EQ(vemtic::MonotonicMs(), 5000u);
    clock.AdvanceUs(1500);
    // 1500 microseconds are 1,500,000 ns on top of the initial 5,000,000,000.
    EXPECT_EQ(vemtic::MonotonicNs(), 5'001'500'000LL);
    EXPECT_EQ(vemtic::CalendarSeconds(), 1'600'000'000);
  }
  // Outside the block the system clock is back: it does not run backwards, and its calendar time
  // differs from the made-up one.
  const auto a = vemtic::MonotonicNs();
  EXPECT_GE(vemtic::MonotonicNs(), a);
  EXPECT_NE(vemtic::CalendarSeconds(), 1'600'000'000);
}
