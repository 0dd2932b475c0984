// The PS task of a container: switches while a project runs, stops while it waits for its
// frame, a container that goes with its project still running, and long runs of switches.
#include "vemtic_engine/project_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "bytecode_asm.h"
#include "vemtic_engine/SafeExecuter.h"

using namespace PsOpcode;

namespace {

// A frame time-out no test waits for: a project in its frame wait only leaves it when woken.
constexpr int32_t kNeverMs = 600000;

// 7 on the stack, and the run ends.
void Seven(ByteCode& b) { b.Num(7); }

// Frames forever.
void FrameLoop(ByteCode& b) { b.Forever(true); }

// Runs forever without a frame.
void BusyLoop(ByteCode& b) { b.Forever(false); }

ProjectTable Program(void (*build)(ByteCode&)) {
  auto code = std::make_shared<ByteCode>();
  build(*code);
  ProjectTable table;
  table.table = &code->table;
  table.owner = code;
  return table;
}

struct RunnerFixture : RunFixture {
  // The project ends before the fixture's engine goes.
  ~RunnerFixture() { runner().Close(); }
  ProjectRunner& runner() { return container.GetProjectRunner(); }
  void WaitUntilRunning() {
    while (!psd().IsRunning()) std::this_thread::yield();
  }
};

TEST(ProjectRunner, SwitchWhileRunningStopsTheOldProjectAndRunsTheNewOne) {
  for (void (*running)(ByteCode&) : {FrameLoop, BusyLoop}) {
    RunnerFixture f;
    f.container.SetDeferredRenderingTimeout(kNeverMs);
    ProjectRunner& runner = f.runner();
    EXPECT_EQ(runner.state(), ProjectRunner::State::Idle);
    ASSERT_TRUE(runner.Switch(Program(running)).ok());
    EXPECT_EQ(runner.state(), ProjectRunner::State::Running);
    f.WaitUntilRunning();
    ProjectTable seven = Program(Seven);
    const CPSTab* table = seven.table;
    ASSERT_TRUE(runner.Switch(std::move(seven)).ok());
    EXPECT_EQ(f.container.GetTable(), table);
    // Join alone does not stop: the new project ends by itself.
    runner.Join();
    EXPECT_EQ(runner.state(), ProjectRunner::State::Idle);
    EXPECT_EQ(runner.LastResult(), 0u);
    EXPECT_EQ(f.Top().v.i, 7);
    EXPECT_EQ(f.recorder.completions, 1);
  }
}

TEST(ProjectRunner, StopWhileWaitingForTheFrameWakesTheProject) {
  RunnerFixture f;
  f.container.SetDeferredRenderingTimeout(kNeverMs);
  ASSERT_TRUE(f.runner().Switch(Program(FrameLoop)).ok());
  f.WaitUntilRunning();
  f.runner().Stop();
  EXPECT_FALSE(f.runner().Running());
  EXPECT_EQ(f.recorder.completions, 0);
  // The stop held only for the runner's run: the next run of the interpreter goes on.
  ByteCode b;
  b.Num(3);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.Top().v.i, 3);
}

// A container that goes while its project runs (or waits for its frame) ends the project first.
TEST(ProjectRunner, ContainerGoesWithoutAStop) {
  for (bool host_interface : {false, true}) {
    SCOPED_TRACE(host_interface);
    std::unique_ptr<RuntimeContainer> container;
    if (host_interface) {
      container = std::make_unique<VemticRuntimeContainer>(640, 480);
    } else {
      container = std::make_unique<RuntimeContainer>(640, 480, PostScript::RenderingEngineType::WithoutBackend, 0);
    }
    container->ReplaceActiveBackend(std::make_unique<PS_Without_Backend>(*container));
    container->SetDeferredRenderingTimeout(kNeverMs);
    ASSERT_TRUE(container->GetProjectRunner().Switch(Program(FrameLoop)).ok());
    while (!container->GetInterpreter()->IsRunning()) std::this_thread::yield();
    container.reset();
  }
}

TEST(ProjectRunner, ManySwitchesInARowLeaveOneThreadRunningTheLast) {
  RunnerFixture f;
  f.container.SetDeferredRenderingTimeout(0);
  ProjectRunner& runner = f.runner();
  void (*const programs[])(ByteCode&) = {FrameLoop, BusyLoop, Seven};
  for (int k = 0; k < 149; ++k) {
    ProjectTable next = Program(programs[k % 3]);
    const CPSTab* table = next.table;
    ASSERT_TRUE(runner.Switch(std::move(next)).ok()) << k;
    ASSERT_EQ(f.container.GetTable(), table) << k;
    ASSERT_TRUE(runner.Running()) << k;
    if (k % 5 == 0) runner.Stop();
    if (k % 7 == 0) runner.Start();
  }
  // The last one (k = 148) is the endless busy loop.
  EXPECT_NE(runner.state(), ProjectRunner::State::Ended);
  runner.Stop();
  EXPECT_EQ(runner.state(), ProjectRunner::State::Idle);
}

// A project that switches itself (a system operator on the runner's own thread) goes on on the
// same thread with the new table once its run has ended.
TEST(ProjectRunner, SwitchOnItsOwnThreadRestartsInPlace) {
  RunnerFixture f;
  f.container.SetDeferredRenderingTimeout(5);
  ASSERT_TRUE(f.runner().Switch(Program(FrameLoop)).ok());
  f.WaitUntilRunning();
  struct SwitchToSeven : SafeExecuter {
    explicit SwitchToSeven(ProjectRunner& r) : runner(r) {}
    uint32_t execute() override {
      ran_on = std::this_thread::get_id();
      return runner.Switch(Program(Seven)).code();
    }
    ProjectRunner& runner;
    std::thread::id ran_on;
  } change(f.runner());
  ASSERT_EQ(f.psd().ExecuteSafely(change), 0u);
  ASSERT_NE(change.ran_on, std::this_thread::get_id()) << "the frame did not come: the switch ran here";
  f.runner().Join();
  EXPECT_EQ(f.Top().v.i, 7);
  EXPECT_EQ(f.recorder.completions, 1);
  EXPECT_EQ(f.runner().state(), ProjectRunner::State::Idle);
}

// Close lets the container go of the runner's table; a table installed by someone else stays.
TEST(ProjectRunner, CloseDropsOnlyItsOwnTables) {
  RunnerFixture f;
  ASSERT_TRUE(f.runner().Install(Program(Seven)).ok());
  EXPECT_FALSE(f.runner().Running());
  f.runner().Close();
  EXPECT_EQ(f.container.GetTable(), nullptr);
  ByteCode mine;
  f.container.SetPSTab(&mine.table);
  f.runner().Close();
  EXPECT_EQ(f.container.GetTable(), &mine.table);
}

}  // namespace
