// Control flow, the opcode table's name look-ups and the run loop's run control.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bytecode_asm.h"
#include "display_std_lib/clock.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_test/stepping_clock.h"

using namespace PsOpcode;

namespace {

// ---- names and dispatch ----

TEST(OpcodeTable, NamesOfOpcodes) {
  RunFixture f;
  // The mnemonic and the operator name come from different sources. A code without a mnemonic is
  // shown as its decimal number (0x7064 is 28772), and 0x8998 has a mnemonic although no handler
  // runs it.
  EXPECT_STREQ(CPSTab::GetMnemonic(0x7100), "PUSH_num");
  EXPECT_STREQ(CPSTab::GetMnemonic(0x7064), "28772");
  EXPECT_STREQ(CPSTab::GetMnemonic(0x8998), "STORE_SOURCE_STR");
  EXPECT_EQ(f.psd().GetOperatorName(0x9000), "unknown_function");
  // Different push opcodes report the same operator name, so that name cannot be used to tell
  // opcodes apart.
  for (uint32_t op : {0x7021u, 0x7034u, 0x7100u}) EXPECT_EQ(f.psd().GetOperatorName(op), "push_num");
  EXPECT_EQ(f.psd().GetOperatorName(0x7118), "unknown_function");  // TYPE's handler has no name
  EXPECT_EQ(f.psd().GetOperatorName(0x7701), "unknown_function");
  EXPECT_EQ(f.psd().GetOperatorName(0x7B0D), "copypage");
  EXPECT_EQ(f.psd().GetOperatorName(0x8001), "noperation");
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x1234), "unknown operator (0x1234)");
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x7A01), "IDENTMATRIX");
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x7A02), "IDENTMATRIX");
  EXPECT_EQ(PsByteCodeInterpreter::GetErrFuncName(0x7100), "Operator Stack Overflow (PUSH_num)");
  EXPECT_EQ(PsOpcode::InlineOperandWords(PUSH_m), 6u);
  // Nothing has run in this fixture yet, so there is no last operator to name.
  EXPECT_EQ(f.psd().GetLastOperatorName(), "");
}

// Calling Init() again, or creating a second interpreter, must leave the handler for an opcode
// unchanged.
TEST(OpcodeTable, OneTableForEveryInterpreterAndEveryInit) {
  RunFixture a;
  RunFixture b;
  const auto before = a.psd().GetHandler(ADD);
  a.psd().Init();
  EXPECT_TRUE(a.psd().GetHandler(ADD) == before);
  EXPECT_TRUE(b.psd().GetHandler(ADD) == before);
}

TEST(OpcodeTable, OpcodesWithoutHandlerFailAndTheRunMayContinue) {
  for (uint32_t op : {IFELSE, RUN, 0x8998u, 0x6FFFu, 0x9000u, 0xFFFFFFFFu}) {
    RunFixture f;
    f.recorder.continue_after_error = true;
    ByteCode b;
    b.Op(op).Num(5);
    // The run returns 0 because the host chose to go on, so the failure is visible in the recorder
    // and not in the return code. The bad opcode is skipped as a single word, which lets the push
    // after it execute normally.
    EXPECT_EQ(f.Run(b), 0u) << std::hex << op;
    ASSERT_EQ(f.recorder.errors.size(), 1u);
    EXPECT_EQ(f.recorder.errors[0], 0x47000019u);
    EXPECT_EQ(f.recorder.positions[0], 1);  // pc + 1
    EXPECT_EQ(f.psd().GetStackCount(), 1u);  // the run went on
    EXPECT_EQ(f.recorder.completions, 1);
  }
}

TEST(OpcodeTable, ErrorStopsTheRunWhenTheHostSaysSo) {
  RunFixture f;
  ByteCode b;
  b.Num(1).Op(IFELSE).Num(5);
  EXPECT_EQ(f.Run(b), 0x47000019u);
  // A number push takes two words, so IFELSE is word 2 and the pc stops at 3. The push of 5 is
  // never reached.
  EXPECT_EQ(f.psd().GetPc(), 3);  // one past the failing word
  EXPECT_EQ(f.container.GetRunStatus(PS_RUN_STATUS_ERROR_STOP), 1u);
  EXPECT_EQ(f.psd().GetStackCount(), 1u);
  EXPECT_EQ(f.psd().GetLastOperatorName(), "unknown_function");
}

// ---- control flow ----

// A procedure at the end of the code: main calls it n times through GOTO.
TEST(ControlFlow, GotoAndReturn) {
  // GOTO acts as a call: RETURN comes back to the word after it. The procedure leaves 41, main
  // then pushes 1 and adds, giving 42. QUIT keeps main from running on into the procedure's body,
  // and the target is patched in because the procedure's position is not known when main is
  // written.
  RunFixture f;
  ByteCode b;
  const int target_slot = b.NumSlot();
  b.Op(GOTO).Num(1).Op(ADD).Op(QUIT);
  const int proc = b.Here();
  b.Num(41).Op(RETURN);
  b.Patch(target_slot, proc);
  ASSERT_EQ(f.Run(b), 0u);
  ASSERT_EQ(f.psd().GetStackCount(), 1u);
  EXPECT_EQ(f.Top().v.i, 42);
}

// GOTO and EXEC obey the same limit of 50 open calls. Each round pushes its target and the call
// consumes it, so it is the call depth that runs out and not the operand stack.
TEST(ControlFlow, CallNestingIsLimited) {
  for (uint32_t call : {GOTO, EXEC}) {
    RunFixture f;
    ByteCode b;
    // A procedure that calls itself without returning.
    const int proc = b.Here();
    b.Num(proc).Op(call);
    EXPECT_EQ(f.Run(b), 0x470000f6u);
    EXPECT_EQ(f.psd().GetCallDepth(), 50);
    EXPECT_EQ(f.psd().GetStackCount(), 1u);  // the target of the 51st call stays
  }
}

TEST(ControlFlow, JumpTargetsOutsideTheCode) {
  // The code is three words long, a two-word push and GOTO, so target 3 is the first position past
  // the end. A refused GOTO leaves its target on the stack.
  for (int32_t target : {-1, 3, 1000000}) {
    RunFixture f;
    ByteCode b;
    b.Num(target).Op(GOTO);
    EXPECT_EQ(f.Run(b), 0x47000018u) << target;
    EXPECT_EQ(f.psd().GetStackCount(), 1u);
  }
  RunFixture f;
  ByteCode b;
  // EXEC treats a negative target differently from GOTO: it consumes the operand, reports no error
  // and carries on with the next word.
  b.Num(-7).Op(EXEC).Num(1);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 1u);  // only the 1
}

// With no open call, RETURN does nothing and the run continues with the push after it.
TEST(ControlFlow, ReturnWithoutCallSucceeds) {
  RunFixture f;
  ByteCode b;
  b.Op(RETURN).Num(3);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 1u);
}

// count REPEAT_BEGIN body REPEAT, with the body pushing 1 and adding.
int RepeatCount(const std::function<void(ByteCode&)>& push_count) {
  // Returns how many passes the body made: the sum starts at 0 and each pass adds 1. If anything
  // other than one value is left on the stack, -999 is returned, which no expected count matches.
  RunFixture f;
  ByteCode b;
  b.Num(0);
  push_count(b);
  const int slot = b.NumSlot();
  b.Op(REPEAT_BEGIN);
  const int body = b.Here();
  b.Num(1).Op(ADD);
  const int slot2 = b.NumSlot();
  b.Op(REPEAT);
  const int end = b.Here();
  // REPEAT jumps back to REPEAT_BEGIN; the zero count skips to after REPEAT.
  b.Patch(slot, end - body);
  b.Patch(slot2, end - body);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetRepeatDepth(), 0);
  return f.psd().GetStackCount() == 1 ? f.Top().v.i : -999;
}

// Zero skips the body, but a negative count still runs it once. INT32_MIN covers the end of the
// range, where subtracting one would overflow. A real count is cut to an integer with a small
// tolerance: 2.99999 gives 2, while 2.999999 is close enough to count as 3.
TEST(ControlFlow, RepeatCounts) {
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Num(3); }), 3);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Num(0); }), 0);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Num(-5); }), 1);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Num(INT32_MIN); }), 1);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Num(1); }), 1);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Real(2.99999f); }), 2);
  EXPECT_EQ(RepeatCount([](ByteCode& b) { b.Real(2.999999f); }), 3);
}

TEST(ControlFlow, TwentiethNestedRepeatIsAnError) {
  RunFixture f;
  ByteCode b;
  // Each block gets count 1 and distance 0 and is never closed, so the depth rises by one per
  // round. Nineteen blocks open; the twentieth fails with the same code as too many nested calls.
  for (int k = 0; k < 20; ++k) b.Num(1).Num(0).Op(REPEAT_BEGIN);
  EXPECT_EQ(f.Run(b), 0x470000f6u);
  EXPECT_EQ(f.psd().GetRepeatDepth(), 19);
}

TEST(ControlFlow, RepeatOrExitWithoutOpenBlock) {
  RunFixture f;
  ByteCode b;
  b.Num(4).Op(REPEAT);
  EXPECT_EQ(f.Run(b), 0x47000016u);
  RunFixture g;
  ByteCode c;
  c.Op(EXIT_REPEAT).Word(1).Op(NOPERATION);
  EXPECT_EQ(g.Run(c), 0x47000016u);
  RunFixture h;
  ByteCode d;
  // EXIT counts its distance from its own word: 0 + 3 lands on REPEAT at word 3. With no block
  // open, that ends in the same error as a lone REPEAT.
  d.Op(EXIT).Word(3).Op(NOPERATION).Op(REPEAT);
  EXPECT_EQ(h.Run(d), 0x47000016u);
}

// A false condition jumps from the word after IF to else_start, past ELSE_BEGIN. A true one runs
// the first branch, whose ELSE_BEGIN then skips the second, a distance of 2 for its single push.
// Running both branches would leave two values and return -1. Any non-zero number counts as true,
// so -3 takes the first branch.
TEST(ControlFlow, IfElseBranches) {
  // cond IF(then-distance) then... ELSE_BEGIN(else-distance) else...
  auto run = [](const std::function<void(ByteCode&)>& cond) {
    RunFixture f;
    ByteCode b;
    cond(b);
    const int d1 = b.NumSlot();
    b.Op(IF);
    const int then_start = b.Here();
    b.Num(1);
    const int d2 = b.NumSlot();
    b.Op(ELSE_BEGIN);
    const int else_start = b.Here();
    b.Num(2);
    const int end = b.Here();
    b.Patch(d1, else_start - then_start);
    b.Patch(d2, end - else_start);
    EXPECT_EQ(f.Run(b), 0u);
    return f.psd().GetStackCount() == 1 ? f.Top().v.i : -1;
  };
  EXPECT_EQ(run([](ByteCode& b) { b.Bool(true); }), 1);
  EXPECT_EQ(run([](ByteCode& b) { b.Bool(false); }), 2);
  EXPECT_EQ(run([](ByteCode& b) { b.Num(0); }), 2);
  EXPECT_EQ(run([](ByteCode& b) { b.Num(-3); }), 1);
  EXPECT_EQ(run([](ByteCode& b) { b.Real(0.0f); }), 2);
}

TEST(ControlFlow, ExitLeavesALoopAndClosesTheRepeatOnlyWhenItLandsOnIt) {
  RunFixture f;
  ByteCode b;
  // 2 REPEAT_BEGIN { loop { 5 EXIT->REPEAT } } REPEAT: the exit lands on REPEAT and closes it.
  b.Num(2);
  const int s1 = b.NumSlot();
  b.Op(REPEAT_BEGIN);
  const int body = b.Here();
  const int loop_start = b.Here();
  b.Op(LOOP_BEGIN).Num(5);
  const int exit_at = b.Here();
  // The 0 is a placeholder for the inline distance at exit_at + 1, patched once REPEAT's position
  // is known. It must not stay, since EXIT refuses a distance of 0.
  b.Op(EXIT).Word(0);
  const int ld = b.NumSlot();
  // LOOP counts back from its own word, so the distance is taken before LOOP is emitted and leads
  // to LOOP_BEGIN.
  b.Patch(ld, b.Here() - loop_start);
  b.Op(LOOP);
  const int s2 = b.NumSlot();
  const int repeat_at = b.Here();
  b.Op(REPEAT);
  b.Patch(exit_at + 1, repeat_at - exit_at);
  b.Patch(s1, b.Here() - body);
  b.Patch(s2, b.Here() - body);
  ASSERT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetRepeatDepth(), 0);
  // One pass only: the exit jumped over the body's end and REPEAT's distance.
  ASSERT_EQ(f.psd().GetStackCount(), 1u);
  // The repeat count was 2, so a second 5 on the stack would mean that the exit had left the block
  // open.
  EXPECT_EQ(f.Top().v.i, 5);
}

// A distance of 0 would make EXIT jump to itself forever, so it is refused like a jump out of the
// code.
TEST(ControlFlow, NonPositiveExitDistance) {
  RunFixture f;
  ByteCode b;
  b.Op(EXIT).Word(0);
  EXPECT_EQ(f.Run(b), 0x47000018u);
}

TEST(ControlFlow, ProcBeginSkipsBodyWithReturnCodeAsOperand) {
  RunFixture f;
  ByteCode b;
  // The skip has to step over whole instructions. The RETURN code at word 3 is only the operand of
  // a push; the real RETURN is word 6, so execution resumes at word 7 with the push of 4. A plain
  // search for the code would resume at word 4 and push 9 as well.
  b.Op(PROC_BEGIN).Word(0).Num(static_cast<int32_t>(RETURN)).Num(9).Op(RETURN).Num(4);
  ASSERT_EQ(f.Run(b), 0u);
  ASSERT_EQ(f.psd().GetStackCount(), 1u);
  EXPECT_EQ(f.Top().v.i, 4);
}

// If no RETURN follows, the skip reaches the end of the code and the run finishes without an
// error.
TEST(ControlFlow, ProcBeginWithoutReturnEndsTheRun) {
  RunFixture f;
  ByteCode b;
  b.Num(1).Op(PROC_BEGIN).Num(2);
  ASSERT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 1u);
}

// ---- run control ----

TEST(RunControl, RangesOfTheCode) {
  // A negative start means the beginning, and the end is exclusive: {5, 7} runs words 5 and 6. An
  // end of 0xFFFFFFFF or one past the code is cut to its length, so 100 still gives 10 words.
  // Other negative ends such as -5 are refused before anything runs, and no completion is
  // reported.
  struct Case {
    int32_t start;
    uint32_t end;
    uint32_t rc;
    uint32_t pushed;
  };
  // Ten NOPs with a COUNT-free marker: words are PUSHTRUE so the stack counts executed words.
  for (const Case& c : {Case{-1, 0xFFFFFFFFu, 0, 10}, Case{5, 7, 0, 2}, Case{-3, 7, 0, 7}, Case{0, 100, 0, 10},
                        Case{0, static_cast<uint32_t>(-5), 0x470000a5, 0}}) {
    RunFixture f;
    ByteCode b;
    for (int k = 0; k < 10; ++k) b.Op(PUSHTRUE);
    f.Load(b);
    EXPECT_EQ(f.psd().StartOrResumeInterpret(c.start, c.end), c.rc) << c.start << " " << c.end;
    EXPECT_EQ(f.psd().GetStackCount(), c.pushed) << c.start << " " << c.end;
    EXPECT_EQ(f.recorder.completions, c.rc == 0 ? 1 : 0);
  }
  RunFixture f;
  ByteCode b;
  b.Op(PUSHTRUE);
  f.Load(b);
  // InterpretRange does not adjust its arguments: the start of -1 that StartOrResumeInterpret
  // accepts is an error here.
  EXPECT_EQ(f.psd().InterpretRange(0, -5, true, true), 0x470000a5u);
  EXPECT_EQ(f.psd().InterpretRange(-1, 1, true, true), 0x470000a5u);
}

TEST(RunControl, MissingTableBackendOrCode) {
  RunFixture f;
  EXPECT_EQ(f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu), 0x47000090u);
  ByteCode empty;
  f.Load(empty);
  EXPECT_EQ(f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu), 0x47000072u);
  // The empty code is still loaded, yet the result changes from 0x47000072 to the backend error,
  // so the backend is checked before the code's length.
  f.container.SetActiveBackend(nullptr);
  EXPECT_EQ(f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu), 0x470000a7u);
}

TEST(RunControl, StackBreakpointHaltsAndResumes) {
  RunFixture f;
  ByteCode b;
  b.Num(1).Op(STACK).Num(2);
  f.Load(b);
  // A halt at a breakpoint also returns 0. IsHalted() and the recorder tell it apart from a
  // finished run, which is counted as a completion only after the resume.
  EXPECT_EQ(f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu), 0u);
  EXPECT_TRUE(f.psd().IsHalted());
  EXPECT_EQ(f.recorder.pauses, 1);
  EXPECT_EQ(f.psd().GetStackCount(), 1u);
  // Resumes after the breakpoint whatever the arguments.
  EXPECT_EQ(f.psd().StartOrResumeInterpret(0, 1), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 2u);
  EXPECT_EQ(f.recorder.completions, 1);

  RunFixture g;
  g.container.SetIgnoreStackBreakpoints(1);
  ByteCode c;
  c.Num(1).Op(STACK).Num(2);
  EXPECT_EQ(g.Run(c), 0u);
  EXPECT_EQ(g.recorder.pauses, 0);
  EXPECT_EQ(g.psd().GetStackCount(), 2u);
}

// COPYPAGE is in the code because requests take effect at a frame: a leftover one would end the
// run there, with one value on the stack instead of two.
TEST(RunControl, StopOrPauseRequestedBeforeARunIsDiscarded) {
  RunFixture f;
  ByteCode b;
  b.Num(1).Op(COPYPAGE).Num(2);
  f.psd().RequestStop(1);
  f.psd().RequestStop(0);
  EXPECT_EQ(f.Run(b), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 2u);
}

TEST(RunControl, PauseEndsTheRunAfterTheFrameWithAnEmptyStack) {
  RunFixture f;
  f.container.SetDeferredRenderingTimeout(5);
  ByteCode b;
  b.Num(9);
  b.Forever(true);
  f.Load(b);
  // Starts at 1 so that the 0 expected below has to come from the run itself.
  std::atomic<errorcode_t> rc{1};
  std::thread ps([&] { rc = f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
  while (!f.psd().IsRunning()) std::this_thread::yield();
  // The loop above waits until the run is under way, because a request made earlier would be
  // discarded when the run starts and join() would then never return.
  EXPECT_EQ(f.psd().RequestStop(0), 0u);
  ps.join();
  EXPECT_EQ(rc.load(), 0u);
  EXPECT_EQ(f.psd().GetStackCount(), 0u);
  EXPECT_EQ(f.recorder.completions, 0);
  // The run ended right after COPYPAGE.
  EXPECT_EQ(b.table.GetWord(f.psd().GetPc() - 1), COPYPAGE);
}

TEST(RunControl, WaitForRunEndTimesOutWhileRunning) {
  RunFixture f;
  f.container.SetDeferredRenderingTimeout(20);
  ByteCode b;
  b.Forever(true);
  f.Load(b);
  std::thread ps([&] { f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
  while (!f.psd().IsRunning()) std::this_thread::yield();
  // The run semaphore is held for the whole run: a host that waits gives up after its limit.
  EXPECT_EQ(semTake(f.psd().GetRunSemaphore(), 30), -1);
  // The code loops forever, so this stop has to come before join(). Once the run has ended, the
  // semaphore is free and the wait succeeds.
  f.psd().RequestStop(1);
  ps.join();
  EXPECT_EQ(f.psd().WaitForRunEnd(), 0u);
}

// Records the thread that executed it. A default thread id belongs to no running thread, so an
// executer that was never called fails the comparisons in the tests below.
struct CountingExecuter : SafeExecuter {
  uint32_t execute() override {
    ran_on = std::this_thread::get_id();
    return 0;
  }
  std::thread::id ran_on;
};

TEST(RunControl, ExecuteSafelyRunsOnThePsThreadAtTheNextFrame) {
  RunFixture f;
  f.container.SetDeferredRenderingTimeout(5);
  ByteCode b;
  b.Forever(true);
  f.Load(b);
  std::thread::id ps_id;
  std::thread ps([&] {
    ps_id = std::this_thread::get_id();
    f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu);
  });
  while (!f.psd().IsRunning()) std::this_thread::yield();
  CountingExecuter e;
  EXPECT_EQ(f.psd().ExecuteSafely(e), 0u);
  f.psd().RequestStop(1);
  ps.join();
  // Both ids are compared after join(), which guarantees that what the interpreter thread wrote is
  // visible here.
  EXPECT_EQ(e.ran_on, ps_id);
}

// This loop never reaches a frame, so the interpreter gets no chance to pick up the work, and
// ExecuteSafely runs it on the calling thread once its wait is over.
TEST(RunControl, ExecuteSafelyRunsInTheCallerWhenNoFrameComes) {
  RunFixture f;
  ByteCode b;
  b.Forever(false);
  f.Load(b);
  // The clock is installed before the thread starts and outlives it, since join() comes before the
  // end of the scope. Declared first, it is also destroyed after the ScopedClock that refers to
  // it.
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock scoped(clock);
  std::thread ps([&] { f.psd().StartOrResumeInterpret(-1, 0xFFFFFFFFu); });
  while (!f.psd().IsRunning()) std::this_thread::yield();
  CountingExecuter e;
  EXPECT_EQ(f.psd().ExecuteSafely(e), 0u);
  f.psd().RequestStop(1);
  ps.join();
  EXPECT_EQ(e.ran_on, std::this_thread::get_id());
  // It gave the interpreter its 250 ms first.
  EXPECT_EQ(clock.Waits(), (std::vector<vemtic::test::SteppingClock::Wait>{{250, false}}));
}

// Single operators work on the same stack without loaded code: 2 and 3 give 6. An opcode without a
// handler returns its error directly, and the interpreter does not count as running afterwards.
TEST(RunControl, ExecuteOperatorOutsideARun) {
  RunFixture f;
  f.psd().PushInteger(2);
  f.psd().PushInteger(3);
  EXPECT_EQ(f.psd().ExecuteOperator(nullptr, MUL), 0u);
  EXPECT_EQ(f.Top().v.i, 6);
  EXPECT_EQ(f.psd().ExecuteOperator(nullptr, 0x9000), 0x47000019u);
  EXPECT_EQ(f.psd().ExecuteOperator(nullptr, IFELSE), 0x47000019u);
  EXPECT_FALSE(f.psd().IsRunning());
}

// The project's table holds 3 while the runtime copy is set to 70. With no run active, the reset
// does not wait for a frame. The runtime table is fetched anew afterwards, because a pointer kept
// from before would refer to the replaced one.
TEST(RunControl, VariableResetOutsideARunRebuildsAtOnce) {
  RunFixture f;
  VariableTable vars;
  const int speed = vars.Add("speed");
  vars.table.GetVars()->SetInteger(speed, 3);
  f.container.SetPSTab(&vars.table);
  f.container.GetRuntimeVariables()->StoreInteger(speed, 70);
  EXPECT_EQ(f.psd().RequestVariableReset(), 0u);
  // A fresh runtime table replaced the old one: the project's own values again.
  ASSERT_NE(f.container.GetRuntimeVariables(), nullptr);
  EXPECT_EQ(f.container.GetRuntimeVariables()->GetInteger(speed), 3);
}

}  // namespace

namespace {

// Going on after an error needs a valid next word, which a pc outside the code does not have. The
// run must therefore end and return the error, even though the host agreed to continue and a call
// is still open.
TEST(RunControl, PcOutsideTheCodeEndsTheRunEvenWhenTheHostGoesOn) {
  RunFixture f;
  f.recorder.continue_after_error = true;
  ByteCode b;
  // main calls a procedure whose jump leaves the code; the call depth is then above 0.
  const int slot = b.NumSlot();
  b.Op(GOTO).Op(QUIT);
  const int proc = b.Here();
  b.Num(1000).Op(ELSE_BEGIN).Op(RETURN);
  b.Patch(slot, proc);
  EXPECT_EQ(f.Run(b), 0x47000018u);
  // Exactly one entry is expected: a run that kept going at the bad pc would report the error
  // again.
  EXPECT_EQ(f.recorder.errors, std::vector<uint32_t>{0x47000018u});
}

}  // namespace
