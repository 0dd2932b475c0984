// Control flow: procedure calls and returns, conditional and loop jumps, repeat blocks, exits
// and the skipping of procedure bodies met in straight-line code. A handler that jumps leaves
// pc on the word before the next one to run; the run loop then advances it.
#include "psd_steps.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

// Calls run through a stack of records shared by psd_goto, psd_exec and psd_return. The two
// callers test the depth and the upper end of the target, EnterProcedure saves the caller's pc,
// and psd_return restores it. Conditionals, loops and repeats test their operand entries here and
// leave the jump to the step helpers, which work on the same stack and pc. Repeat nesting lives in
// repeat_counters_ under repeat_index_, so an exit that leaves a repeat must also close its
// counter.
errorcode_t PsByteCodeInterpreter::psd_goto() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  if (call_depth_ > PS_CALL_DEPTH - 1) return PS_ERR_CALL_DEPTH;
  const int32_t target = stk[stkpnt - 1].v.i;
  const int32_t count = CodeWordCount();
  if (target < 0 || target >= count) {
    pc = count;
    return PS_ERR_RANGE;
  }
  --stkpnt;
  EnterProcedure(target);
  return 0;
}

void PsByteCodeInterpreter::EnterProcedure(int32_t target) {
  // pc still stands on the calling word, so after psd_return the run loop's advance lands on the
  // word behind the call. Depth and target must have been tested before.
  call_stack_[call_depth_] = {pc, target};
  ++call_depth_;
  pc = target - 1;
}

errorcode_t PsByteCodeInterpreter::psd_exec() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  const PsStackEntry& e = stk[stkpnt - 1];
  // A negative target means there is nothing to run: the entry is dropped and the run goes on.
  // This comes before the type test, so a variable reference with a negative value is dropped too.
  if (e.v.i < 0) {
    --stkpnt;
    return 0;
  }
  if (e.valtype == IS_VARREF) return PS_ERR_EXEC_VARIABLE;
  const int32_t target = e.v.i;
  const int32_t count = CodeWordCount();
  if (target >= count) {
    pc = count;
    return PS_ERR_RANGE;
  }
  if (call_depth_ > PS_CALL_DEPTH - 1) return PS_ERR_CALL_DEPTH;
  --stkpnt;
  EnterProcedure(target);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_return() {
  if (call_depth_ > 0) {
    // Caps the index at PS_CALL_DEPTH - 1, the highest record the callers' depth test lets
    // EnterProcedure fill.
    if (call_depth_ > PS_CALL_DEPTH) call_depth_ = PS_CALL_DEPTH;
    PsCallRecord& record = call_stack_[call_depth_ - 1];
    const int32_t origin = record.origin;
    const int32_t count = CodeWordCount();
    if (origin >= count) {
      pc = count;
      return PS_ERR_RANGE;
    }
    pc = origin;
    record.origin = 0;
    --call_depth_;
    if (origin >= 0) return 0;
  }
  // Reached with no open call or after a negative origin. Outside strict mode neither is an error.
  if (pc >= 0) return 0;
  return container_ && container_->GetStrictMode() ? PS_ERR_RANGE : 0;
}

errorcode_t PsByteCodeInterpreter::psd_if() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  PsIfStep(stk, stkpnt, pc);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_else_begin() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsElseStep(stk, stkpnt, pc);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_loop() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  PsLoopStep(stk, stkpnt, pc);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_repeat_begin() {
  if (!HasEntries(2)) return PS_ERR_STACK_UNDER;
  const int32_t count = PsRepeatCount(stk[stkpnt - 2]);
  if (!PsRepeatBeginFits(count, repeat_index_)) return PS_ERR_CALL_DEPTH;
  PsRepeatBeginStep(stk, stkpnt, pc, count, repeat_counters_, repeat_index_);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_repeat() {
  if (!HasEntries(1)) return PS_ERR_STACK_UNDER;
  if (!PsRepeatOpen(repeat_index_)) return PS_ERR_BAD_OPERAND;
  PsRepeatStep(stk, stkpnt, pc, repeat_counters_, repeat_index_);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_exit() {
  uint32_t w;
  if (errorcode_t rc = InlineWord(1, &w)) return rc;
  const int32_t distance = static_cast<int32_t>(w);
  if (distance < 1) return PS_ERR_RANGE;
  const int32_t count = CodeWordCount();
  const int32_t target = PsJump(pc, distance);
  // The jump lands on the REPEAT word itself, which will not run again, so its counter is closed
  // here. With repeat_index_ 2, slot 2 is cleared and the index becomes 1.
  if (target >= 0 && target < count && container_->GetTable()->GetCode()[target] == PsOpcode::REPEAT) {
    if (repeat_index_ < 1 || repeat_index_ >= PS_REPEAT_COUNTERS) return PS_ERR_BAD_OPERAND;
    repeat_counters_[repeat_index_--] = 0;
  }
  pc = target;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_exit_repeat() {
  uint32_t w;
  if (errorcode_t rc = InlineWord(1, &w)) return rc;
  const int32_t distance = static_cast<int32_t>(w);
  if (distance < 1) return PS_ERR_RANGE;
  if (repeat_index_ < 1 || repeat_index_ >= PS_REPEAT_COUNTERS) return PS_ERR_BAD_OPERAND;
  repeat_counters_[repeat_index_--] = 0;
  pc = PsJump(pc, distance);
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_quit() {
  pc = CodeWordCount();
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_proc_begin() {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  const int32_t count = table ? table->GetWordCount() : 0;
  const uint32_t* code = table ? table->GetCode() : nullptr;
  if (pc < 0) pc = 0;
  while (pc < count) {
    ++pc;
    if (pc >= count) break;
    if (code[pc] == PsOpcode::RETURN) {
      // The inline operand of these pushes may equal RETURN. In PUSH_num, 0x7032, RETURN the scan
      // passes the second word and stops at the third.
      const uint32_t before = code[pc - 1];
      if (before != PsOpcode::PUSH_num && before != PsOpcode::PUSH_i_hide && before != PsOpcode::PUSH_f) break;
    }
  }
  // A body without its RETURN runs to the end of the code: the run then ends there.
  if (pc >= count) pc = count - 1;
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_stack() { return PS_ERR_STACK_BREAK; }
