// The run entry for hosts that handle operator errors themselves, the page background and the
// diagonal marking cross drawn over a frame.
#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "syscheck/sysstate.h"
#include "syscheck/taskinfo.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

errorcode_t PsByteCodeInterpreter::InterpretWithCallback(const PsInterpretErrorCallback& callback, int32_t start,
                                                         int32_t end, int32_t width, int32_t height) {
  if (errorcode_t rc = InitTypesetMode()) return rc;
  if (!container_) return kApiNoTable;
  CPSTab* table = container_->GetTable();
  if (width == -1 || height == -1) {
    width = table ? table->GetBoundingBox(2) : 0;
    height = table ? table->GetBoundingBox(3) : 0;
  }
  page_width_ = width;
  page_height_ = height;
  if (PS* backend = ActiveBackend()) {
    backend->initpage(static_cast<double>(static_cast<uint32_t>(width)),
                      static_cast<double>(static_cast<uint32_t>(height)));
  }
  PaintBackground();
  pc = (end >= 0 && start >= 0 && start < end) ? start : 0;
  // A run left behind by an earlier error must not hold calls or a text open.
  call_depth_ = 0;
  text_marker_ = -1;
  for (;;) {
    // The table is read again for every word: a project switch may replace it.
    table = container_->GetTable();
    if (!table || pc < 0 || pc >= table->GetWordCount() || table->GetStopWord() != 0) break;
    const uint32_t word = table->GetCode()[pc];
    const errorcode_t rc = word < PS_DISPATCH_SIZE ? (this->*dispatch_[word])() : PS_ERR_NO_HANDLER;
    if (rc == PS_CAIRO_ERR_CAIRO) {
      // The back-end cannot draw any more: tell the message store and the watchdog, and give
      // the host time before it decides what to do.
      msg_put_info(rc, PS_PRIO_ERROR, 0, word, static_cast<uint32_t>(pc));
      (void)taskinfo_set_last_run(TASKINFO_ID_PS, static_cast<uint32_t>(tickGet()));  // a valid id
      taskDelay(backend_failure_pause_ms_);
      return rc;
    }
    if (rc != 0) {
      (void)sysstate_set(SYSSTATE_PS_EXIT);  // a change the state table refuses keeps the state; the run goes on
      if (!callback) {
        container_->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
        return rc;
      }
      const errorcode_t verdict = callback(rc, PsInterpretErrorRecord{pc, 0.0, table});
      if (verdict != 0) {
        container_->SetRunStatus(PS_RUN_STATUS_ERROR_STOP, 1);
        return verdict;
      }
    }
    ++pc;
  }
  return 0;
}

errorcode_t PsByteCodeInterpreter::PaintBackground() {
  if (!container_) return 0;
  PS* active = ActiveBackend();
  if (!ps_legacy_services().uses_palette256()) {
    // Sixteen colours: the legacy graphic erases in its background colour itself.
    PS* legacy = container_->GetTerminalBackend();
    if (!legacy) legacy = active;
    if (legacy) {
      legacy->setcolorindex(17);
      legacy->erasepage();
      legacy->setcolorindex(16);
    }
    return 0;
  }
  if (!active) return 0;
  active->setcolorindex(static_cast<int32_t>(container_->BackgroundBaseColor()));
  // The whole device, whatever the program's matrix: save it, fill in the page's initial
  // matrix and put it back. The helper entry above the live stack is left as it was found.
  if (HasRoom(1)) {
    PsStackEntry& saved = stk[stkpnt++];
    saved.valtype = IS_MATRIX;
    active->defaultmatrix(saved.v.matrix.m);
    psd_currentmatrix();
    psd_initmatrix();
    active->rectfill(-1.0, -1.0, active->getwidth() + 1.0, active->getheight() + 1.0);
    psd_setmatrix();
  } else {
    active->rectfill(-1.0, -1.0, active->getwidth() + 1.0, active->getheight() + 1.0);
  }
  active->setcolorindex(static_cast<int32_t>(container_->ForegroundBaseColor()));
  return 0;
}

errorcode_t PsByteCodeInterpreter::DrawMarkingCross() {
  PS* backend = ActiveBackend();
  if (!backend) return 0;
  const CPSTab* table = container_->GetTable();
  const double w = table ? table->GetBoundingBox(2) : 0.0;
  const double h = table ? table->GetBoundingBox(3) : 0.0;
  struct Line {
    double x0, y0, x1, y1;
  };
  auto draw = [backend](const Line& l) {
    backend->moveto(l.x0, l.y0);
    backend->lineto(l.x1, l.y1);
    backend->stroke();
  };
  const uint32_t colour = backend->currentcolor(nullptr);
  // A two-pixel black edge on each side of both diagonals ...
  backend->setcolorindex(0);
  const Line edges[] = {
      {0, 3, w - 3, h}, {0, 2, w - 2, h}, {2, 0, w, h - 2}, {3, 0, w, h - 3},
      {0, h - 3, w - 3, 0}, {0, h - 2, w - 2, 0}, {2, h, w, 2}, {3, h, w, 3},
  };
  for (const Line& l : edges) draw(l);
  // ... around diagonals three pixels wide.
  backend->setcolorindex(15);
  const Line core[] = {
      {0, 1, w - 1, h}, {0, 0, w, h}, {1, 0, w, h - 1}, {0, h, w, 0}, {1, h, w, 1}, {0, h - 1, w - 1, 0},
  };
  for (const Line& l : core) draw(l);
  backend->setcolor(colour);
  return 0;
}
