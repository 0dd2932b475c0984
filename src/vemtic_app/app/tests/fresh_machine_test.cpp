// A fresh machine: scripts/run.sh's steps in an IPC namespace of their own with the kernel's
// default queue limit (fs.mqueue.msg_max 10). A step whose programs need deeper queues ends by
// itself, within its time, with the program's reason (the queue, the limit and its value, how
// to raise it); a step without queues passes. Nothing runs on half-built.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "vemtic_test/ipc_namespace.h"
#include "vemtic_test/temp_root.h"

namespace {

struct StepCase {
  const char* step;     // the function of run.sh
  bool makes_queues;    // its programs need queues deeper than 10 messages
  const char* program;  // the program whose reason the output shows
};

// The case as ctest lists it.
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.step; }

class FreshMachine : public ::testing::TestWithParam<StepCase> {};

TEST_P(FreshMachine, StepPassesOrEndsWithTheReason) {
  if (!vemtic::test::CanRunWithTheDefaultQueueLimit()) {
    GTEST_SKIP() << "machine limit: no IPC namespace with its own queue limit for this process (needs root)";
  }
  const StepCase& c = GetParam();
  vemtic::test::TempRoot root;
  const std::string out = root.path() + "/step";
  // run.sh starts a service under a user id of its own in a root open to it; the folders above
  // that root must let it pass, as the build folder that run.sh uses does.
  ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
  // The limit as a fresh machine has it, inside the namespace only; the step under the same
  // bound run.sh gives it.
  const vemtic::CommandResult result = vemtic::ProcessCommandRunner().Run(
      {"env", "build=" BUILD_DIR, "run=" + root.path(), "STEP_OUT=" + out, "timeout", "-k", "10", "240", "unshare",
       "--ipc", "sh", "-c", "{ echo 10 > /proc/sys/fs/mqueue/msg_max; } 2>/dev/null; exec bash \"$0\" --step \"$@\"", RUN_SH,
       c.step},
      std::chrono::minutes(5));
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timed_out) << result.output;
  EXPECT_NE(result.exit_code, 124) << "the step did not end by itself\n" << result.output;
  EXPECT_EQ(result.output.find("terminal queue is missing"), std::string::npos) << result.output;
  if (!c.makes_queues) {
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return;
  }
  EXPECT_NE(result.exit_code, 0) << result.output;
  for (const std::string& text : {std::string(c.program) + ": cannot make the POSIX queue \"/",
                                  std::string("exceed the limit fs.mqueue.msg_max (/proc/sys/fs/mqueue/msg_max, now 10)"),
                                  std::string("raise it as root with 'sysctl -w fs.mqueue.msg_max=10000'")}) {
    EXPECT_NE(result.output.find(text), std::string::npos) << text << "\n" << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(RunSteps, FreshMachine,
                         ::testing::Values(StepCase{"app_demo", true, "legacy_vemtic_app"},
                                           StepCase{"panelcfg_step", true, "panelcfg"},
                                           StepCase{"camhub_demo", true, "camhub"},
                                           StepCase{"clockd_step", false, "clockd"}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.step); });

}  // namespace
