// The run loop and run control: the entry of the PS task thread, ranges of the code, stop and
// pause requests, breakpoints, error reports, and the services other threads use to wait for,
// reset and reach into a running interpreter.
#include <cstdint>

#include "PS.h"
#include "PSTab.h"
#include "RuntimeContainer.h"
#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "ps_opcodes.h"
#include "psd.h"
#include "psd_codes.h"
#include "syscheck/sysstate.h"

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
      result = PS_ERR_NO_TABLE;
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
  stop_request_ = 0;
  pause_request_ = 0;
  halted_ = 0;
  running_ = 1;
  const Handler* const slots = dispatch_;
  RuntimeContainer* const container = container_;
  errorcode_t result = 0;
  for (;;) {
    // The table is read again for every word: a project switch may replace it between frames.
    const CPSTab* table = container->GetTable();
    const int32_t words = table ? table->GetWordCount() : 0;
    const uint32_t count = words > 0 ? static_cast<uint32_t>(words) : 0u;
    if (static_cast<uint32_t>(pc) >= count) {
      // A damaged jump inside a procedure, or a table that shrank: never read outside the code.
      // The host hears of it, but the run ends whatever it answers.
      run_count_ = 0;
      pc = static_cast<int32_t>(count);
      HandleOperatorError(PS_ERR_RANGE);
      container->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
      running_ = 0;
      return PS_ERR_RANGE;
    }
    const uint32_t* code = table->GetCode();
    run_code_ = code;
    run_count_ = count;
    const uint32_t word = code[pc];
    const errorcode_t rc = word < PS_DISPATCH_SIZE ? (this->*slots[word])() : PS_ERR_NO_HANDLER;
    if (rc != 0) {
      const errorcode_t e = HandleOperatorError(rc);
      if (e != 0) {
        container->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
        ++pc;
        result = e;
        break;
      }
    }
    ++pc;
    if (pc >= end_word_ && call_depth_ == 0) {
      container->OnInterpretRanToCompletion(static_cast<uint32_t>(pc), static_cast<uint32_t>(end_word_));
      break;
    }
    // The requests of other threads, read together: one test per word while none is pending.
    if ((stop_request_.load(std::memory_order_relaxed) | halted_.load(std::memory_order_relaxed) |
         variable_reset_request_.load(std::memory_order_relaxed)) != 0) {
      if (stop_request_ || halted_) break;
      variable_reset_request_ = 0;
      container->RebuildVariables();
    }
  }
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
  sysstate_set(SYSSTATE_PS_RUN);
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
