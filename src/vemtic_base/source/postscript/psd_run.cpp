// The run loop and run control: the entry of the PS task thread, ranges of the code, stop and
// pause requests, breakpoints, error reports, and the services other threads use to wait for,
// reset and reach into a running interpreter.
#include <cstdint>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "psd_steps.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

errorcode_t PsByteCodeInterpreter::StartOrResumeInterpret(int32_t startPc, uint32_t endPc) {
  semTake(run_sem_, -1);
  last_frame_ns_ = vemtic::MonotonicNs();
  SetPageSize(container_->GetPageWidth(), container_->GetPageHeight());
  errorcode_t result;
  if (halted_) {
    result = RunLoop();
  } else {
    const CPSTab* table = container_->GetTable();
    if (!table) {
      result = kApiNoTable;
    } else if (!container_->GetActiveBackend()) {
      result = PS_ERR_NO_BACKEND;
    } else if (table->GetWordCount() < 1) {
      result = PS_ERR_EMPTY_TABLE;
    } else {
      const int32_t count = table->GetWordCount();
      const int32_t signed_end = static_cast<int32_t>(endPc);
      const int32_t end = (endPc != 0xFFFFFFFFu && signed_end < count) ? signed_end : count;
      const int32_t start = startPc < 0 ? 0 : startPc;
      result = InterpretRange(start, end, true, true);
    }
  }
  semGive(run_sem_);
  return result;
}

errorcode_t PsByteCodeInterpreter::InterpretRange(int32_t start, int32_t end, bool initTypeset,
                                                  bool restoreColour) {
  if (start < 0 || end < 0) return PS_ERR_NEGATIVE_RANGE;
  text_marker_ = -1;
  if (initTypeset) {
    if (const errorcode_t rc = InitTypesetMode()) return rc;
  }
  pc = start;
  call_depth_ = 0;
  repeat_index_ = 0;
  PS* backend = container_ ? container_->GetActiveBackend() : nullptr;
  const uint32_t colour = restoreColour && backend ? backend->currentcolor(nullptr) : 0;
  end_word_ = end;
  const errorcode_t result = RunLoop();
  backend = container_ ? container_->GetActiveBackend() : nullptr;
  if (restoreColour && backend) backend->setcolor(colour);
  return result;
}

errorcode_t PsByteCodeInterpreter::InterpretRangeAt(int32_t start, int32_t end, bool setPage, int32_t dx,
                                                    int32_t dy) {
  if (semTake(run_sem_, 0) != 0) return PS_ERR_BUSY;
  if (setPage) SetPageSize(container_->GetPageWidth(), container_->GetPageHeight());
  PS* backend = container_->GetActiveBackend();
  if ((dx != 0 || dy != 0) && backend) backend->translate(dx, dy);
  const errorcode_t result = InterpretRange(start, end, true, true);
  semGive(run_sem_);
  return result;
}

void PsByteCodeInterpreter::SetPageSize(int32_t width, int32_t height) {
  if (width <= 0 && height <= 0) {
    if (const CPSTab* table = container_ ? container_->GetTable() : nullptr) {
      width = table->GetBoundingBox(2);
      height = table->GetBoundingBox(3);
    }
  }
  page_width_ = width;
  page_height_ = height;
  if (PS* backend = container_ ? container_->GetActiveBackend() : nullptr) {
    backend->initpage(static_cast<double>(static_cast<uint32_t>(width)),
                      static_cast<double>(static_cast<uint32_t>(height)));
  }
}

errorcode_t PsByteCodeInterpreter::RunLoop() {
  // Cleared first and the held stop read after: a hold that comes meanwhile is not lost.
  stop_request_ = 0;
  if (stop_held_) stop_request_ = 1;
  pause_request_ = 0;
  halted_ = 0;
  running_ = 1;
  const Handler* const slots = dispatch_;
  const uint8_t* const inlined = InlineOpcodeIndex(inline_dispatch_);
  RuntimeContainer* const container = container_;
  PsStackEntry* const s = stk;
  // Where each of the loop's own cases begins, in the order of PsInlineOp.
  static const void* const kCases[] = {
      &&table_handler, &&op_nop,  &&op_push_num, &&op_push_bool, &&op_push_real, &&op_push_array, &&op_push_true,
      &&op_push_false, &&op_pop,  &&op_dup,      &&op_exch,      &&op_add,       &&op_sub,        &&op_mul,
      &&op_if,         &&op_else, &&op_loop,     &&op_repeat_begin, &&op_repeat,
  };
  static_assert(sizeof kCases / sizeof kCases[0] == PS_INLINE_REPEAT + 1, "a case for every inline opcode");

  // The run's registers live in locals. Only a table handler (a project switch, the frame
  // operator, a call) or the host it reports to can move pc, the stack or the repeat blocks,
  // change the call depth or the end, or replace the table: the registers are written back
  // before one runs and read again after it, with the limit that depth and end give.
  const uint32_t* code = nullptr;
  uint32_t count = 0;
  uint32_t limit = 0;  // below it a word needs neither the end test nor the code bound test
  int32_t p = 0;
  int sp = 0;
  int32_t repeats = 0;
  uint32_t word = 0;
  errorcode_t result = 0;
  const auto take_registers = [&] {
    const CPSTab* table = container->GetTable();
    const int32_t words = table ? table->GetWordCount() : 0;
    count = words > 0 ? static_cast<uint32_t>(words) : 0u;
    code = table ? table->GetCode() : nullptr;
    p = pc;
    sp = stkpnt;
    repeats = repeat_index_;
    const uint32_t end_limit = end_word_ > 0 ? static_cast<uint32_t>(end_word_) : 0u;
    limit = call_depth_ == 0 && end_limit < count ? end_limit : count;
  };
  const auto put_registers = [&] {
    pc = p;
    stkpnt = sp;
    repeat_index_ = repeats;
  };
  take_registers();
  // The first word runs whatever the end and the requests say, as every word after it does
  // before those are read.
  goto fetch;

  // The next word after one that neither jumped nor called: below the limit it cannot be the
  // end of the run or lie outside the code, and the requests of other threads can wait for the
  // next jump or table handler, which comes within the length of the code since pc only grows.
#define PS_NEXT_WORD()                                                                    \
  do {                                                                                    \
    ++p;                                                                                  \
    if (static_cast<uint32_t>(p) >= limit) goto check;                                    \
    word = code[p];                                                                       \
    goto* kCases[inlined[word < PS_DISPATCH_SIZE ? word : PS_DISPATCH_SIZE]];              \
  } while (0)
  // The same after a jump: the requests are read as well.
#define PS_NEXT_JUMPED()                                                                  \
  do {                                                                                    \
    ++p;                                                                                  \
    if (static_cast<uint32_t>(p) >= limit || RequestPending()) goto check;                \
    word = code[p];                                                                       \
    goto* kCases[inlined[word < PS_DISPATCH_SIZE ? word : PS_DISPATCH_SIZE]];              \
  } while (0)
#define PS_PUSH_WORD(tag)                                     \
  do {                                                        \
    const uint32_t at = static_cast<uint32_t>(p) + 1;         \
    if (at < count && HasRoomAt(sp, 1)) {                    \
      PsPushWordStep(s, sp, p, at, code[at], tag);            \
      PS_NEXT_WORD();                                         \
    }                                                         \
    goto table_handler;                                       \
  } while (0)
#define PS_ARITHMETIC(op)                                     \
  do {                                                        \
    if (HasEntriesAt(sp, 2) && PsTwoNumbers(s, sp)) {         \
      PsArithmeticStep<op>(s, sp);                            \
      PS_NEXT_WORD();                                         \
    }                                                         \
    goto table_handler;                                       \
  } while (0)

check:
  if (p >= end_word_ && call_depth_ == 0) {
    put_registers();
    container->OnInterpretRanToCompletion(static_cast<uint32_t>(p), static_cast<uint32_t>(end_word_));
    goto done;
  }
  if (RequestPending()) {
    put_registers();
    if (stop_request_ || halted_) goto done;
    variable_reset_request_ = 0;
    container->RebuildVariables();
    take_registers();
  }
fetch:
  if (static_cast<uint32_t>(p) >= count) {
    // A damaged jump inside a procedure, or a table that shrank: never read outside the code.
    // The host hears of it, but the run ends whatever it answers.
    put_registers();
    run_count_ = 0;
    run_code_ = nullptr;
    pc = static_cast<int32_t>(count);
    HandleOperatorError(PS_ERR_RANGE);
    container->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
    running_ = 0;
    return PS_ERR_RANGE;
  }
  word = code[p];
  goto* kCases[inlined[word < PS_DISPATCH_SIZE ? word : PS_DISPATCH_SIZE]];

  // The common case of the hottest opcodes, as their table handlers do it; any case a handler
  // would refuse (stack bounds, operand types, an operand beyond the code, no free repeat
  // counter) goes to the handler, which reports it.
op_nop:
  PS_NEXT_WORD();
op_push_num:
  PS_PUSH_WORD(IS_NUM);
op_push_bool:
  PS_PUSH_WORD(IS_BOOL);
op_push_real:
  PS_PUSH_WORD(IS_REAL);
op_push_array:
  PS_PUSH_WORD(IS_ARRAY);
op_push_true:
  if (!HasRoomAt(sp, 1)) goto table_handler;
  PsPushBoolStep(s, sp, 1);
  PS_NEXT_WORD();
op_push_false:
  if (!HasRoomAt(sp, 1)) goto table_handler;
  PsPushBoolStep(s, sp, 0);
  PS_NEXT_WORD();
op_pop:
  if (!HasEntriesAt(sp, 1)) goto table_handler;
  --sp;
  PS_NEXT_WORD();
op_dup:
  if (!HasEntriesAt(sp, 1) || !HasRoomAt(sp, 1)) goto table_handler;
  PsDupStep(s, sp);
  PS_NEXT_WORD();
op_exch:
  if (!HasEntriesAt(sp, 2)) goto table_handler;
  PsExchStep(s, sp);
  PS_NEXT_WORD();
op_add:
  PS_ARITHMETIC(PsAddOp);
op_sub:
  PS_ARITHMETIC(PsSubOp);
op_mul:
  PS_ARITHMETIC(PsMulOp);
op_if:
  if (!HasEntriesAt(sp, 2)) goto table_handler;
  PsIfStep(s, sp, p);
  PS_NEXT_JUMPED();
op_else:
  if (!HasEntriesAt(sp, 1)) goto table_handler;
  PsElseStep(s, sp, p);
  PS_NEXT_JUMPED();
op_loop:
  if (!HasEntriesAt(sp, 1)) goto table_handler;
  PsLoopStep(s, sp, p);
  PS_NEXT_JUMPED();
op_repeat_begin:
  if (!HasEntriesAt(sp, 2) || !PsRepeatBeginFits(PsRepeatCount(s[sp - 2]), repeats)) goto table_handler;
  PsRepeatBeginStep(s, sp, p, PsRepeatCount(s[sp - 2]), repeat_counters_, repeats);
  PS_NEXT_JUMPED();
op_repeat:
  if (!HasEntriesAt(sp, 1) || !PsRepeatOpen(repeats)) goto table_handler;
  PsRepeatStep(s, sp, p, repeat_counters_, repeats);
  PS_NEXT_JUMPED();

table_handler:
  // The opcode's table handler, with the run's code as its window on the operand words.
  put_registers();
  run_code_ = code;
  run_count_ = count;
  result = word < PS_DISPATCH_SIZE ? (this->*slots[word])() : PS_ERR_NO_HANDLER;
  if (result != 0) {
    result = HandleOperatorError(result);
    if (result != 0) {
      container->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
      ++pc;
      goto done;
    }
  }
  take_registers();
  ++p;
  goto check;

#undef PS_NEXT_WORD
#undef PS_NEXT_JUMPED
#undef PS_PUSH_WORD
#undef PS_ARITHMETIC

done:
  run_count_ = 0;
  run_code_ = nullptr;
  if (result != 0) {
    running_ = 0;
    return result;
  }
  if (stop_request_) stkpnt = PS_STACK_BOTTOM;
  if (halted_) container->OnInterpretPause();
  if (variable_reset_request_) {
    variable_reset_request_ = 0;
    container->RebuildVariables();
  }
  running_ = 0;
  return 0;
}

errorcode_t PsByteCodeInterpreter::HandleOperatorError(errorcode_t rc) {
  (void)sysstate_set(SYSSTATE_PS_RUN);  // a change the state table refuses keeps the state; the run goes on
  if (rc == PS_ERR_STACK_BREAK) {
    if (!container_->GetIgnoreStackBreakpoints()) halted_ = 1;
    return 0;
  }
  const int32_t saved = pc;
  pc = saved + 1;
  const errorcode_t result = container_->ReportInterpretError(rc, pc, container_->GetErrorText());
  // A handler may have looked at pc; the failing word's position stays the loop's.
  pc = saved;
  if (result == 0) {
    container_->SetRunStatus(PS_RUN_STATUS_PENDING_ERROR, 0);
    container_->SetErrorText(std::string());
    return 0;
  }
  return result;
}

errorcode_t PsByteCodeInterpreter::RequestStop(uint32_t mode) {
  if (mode != 0) {
    stop_request_ = 1;
  } else {
    pause_request_ = 1;
  }
  return 0;
}

void PsByteCodeInterpreter::HoldStop(bool on) {
  stop_held_ = on ? 1 : 0;
  if (!on) return;
  stop_request_ = 1;
  semGive(wake_sem_);
}

errorcode_t PsByteCodeInterpreter::WaitForRunEnd() {
  if (semTake(run_sem_, 1000) != 0) return PS_ERR_BUSY;
  semGive(run_sem_);
  return 0;
}

errorcode_t PsByteCodeInterpreter::RequestVariableReset() {
  if (semTake(run_sem_, 0) == 0) {
    container_->RebuildVariables();
    semGive(run_sem_);
  } else {
    variable_reset_request_ = 1;
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::ExecuteSafely(SafeExecuter& executer) {
  if (!running_) {
    executer.execute();
    return 0;
  }
  executers_.Add(&executer);
  executer.Wait();
  return 0;
}

errorcode_t PsByteCodeInterpreter::ExecuteOperator(CPSTab* /*table*/, uint32_t opcode) {
  if (opcode >= PS_DISPATCH_SIZE) return PS_ERR_NO_HANDLER;
  running_ = 1;
  const errorcode_t rc = (this->*dispatch_[opcode])();
  running_ = 0;
  return rc;
}
