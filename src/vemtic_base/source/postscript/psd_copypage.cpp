// COPYPAGE, the interpreter's heartbeat: shows the frame, lets a pending pause take effect,
// paces the frames at the deferred rendering time-out (input ends the wait at once), loads the
// host's query answers, runs the host operations queued during the frame and switches the
// back-end between frames.
#include <algorithm>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "graphic/graph_screen.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"

// Frames keep a timetable: each is due one time-out after the previous one was due, so the
// time taken to wake up is not added to every frame. A frame that ran late starts a new
// timetable, and so does a wake-up by input.
errorcode_t PsByteCodeInterpreter::WaitFrame(int32_t timeout_ms, bool* woken) {
  *woken = false;
  if (timeout_ms <= 0) return 0;
  const int64_t now = vemtic::MonotonicNs();
  const int64_t due = last_frame_ns_ + int64_t{timeout_ms} * 1000000;
  if (now >= due) {
    last_frame_ns_ = now;
    return 0;
  }
  // The wait is counted in whole milliseconds, rounded up: the frame never comes early. It is
  // never longer than one time-out.
  const int64_t wait_ms = std::min<int64_t>((due - now + 999999) / 1000000, timeout_ms);
  const bool input =
      vemtic::TimedWait(static_cast<int>(wait_ms), [this](int ms) { return semTake(wake_sem_, ms) == 0; });
  if (!input) {
    last_frame_ns_ = due;
    return 0;
  }
  *woken = true;
  // Several wake-ups before a frame count as one.
  while (semTake(wake_sem_, 0) == 0) {
  }
  last_frame_ns_ = vemtic::MonotonicNs();
  return 0;
}

// The cross goes over the page while the legacy screen asks for it and while the link with the
// master is broken, so that nobody takes frozen values for live ones.
bool PsByteCodeInterpreter::MarkingWanted() const {
  const graph_screen_t* screen = container_->GetLegacyScreen();
  return (screen && screen->marking == 1) || container_->GetCommFaultMarker() == 1;
}

errorcode_t PsByteCodeInterpreter::psd_copypage() {
  PS* backend = container_->GetActiveBackend();
  if (!backend) return PS_ERR_NO_BACKEND;
  if (MarkingWanted()) DrawMarkingCross();
  const errorcode_t shown = backend->copypage();
  if (pause_request_) stop_request_ = 1;
  if (shown != 0) return shown;
  container_->UpdateFlashState();

  bool woken = false;
  WaitFrame(container_->GetDeferredRenderingTimeout(), &woken);
  errorcode_t q = 0;
  if (TargetRuntime* runtime = container_->GetTargetRuntime()) {
    PsVariableTableHold hold(container_, -1);
    q = runtime->ProcessQueryResults(container_->GetRuntimeVariables());
  }
  // Answers arrived with the wake-up: let the next frame start at once as well.
  if (woken && q != 0) semGive(wake_sem_);

  backend = container_->GetActiveBackend();
  if (backend) backend->setcolorindex(static_cast<int32_t>(container_->ForegroundBaseColor()));
  // Every frame starts with a hairline in user space.
  line_width_ = 0.0;
  non_scaling_ = 0;
  if (backend) backend->setlinewidth(0.0);

  executers_.RunAll();
  if (CPSVars* vars = container_->GetRuntimeVariables()) vars->SnapshotForceList();
  return q;
}

errorcode_t PsByteCodeInterpreter::SwitchGraphicEngine(PostScript::RenderingEngineType::Enum type) {
  engine_switch_.SetEngineType(type);
  engine_switch_.Rearm();
  executers_.Add(&engine_switch_);
  return 0;
}

uint32_t SwitchGraphicEngineExecuter::execute() {
  RuntimeContainer* container = interpreter_->GetContainer();
  if (!container) return 0;
  // The old engine goes before the new one is made: both may hold a page of the display's size.
  container->ReplaceActiveBackend(nullptr);
  container->ReplaceActiveBackend(container->CreateEngine(type_, 1, nullptr, static_cast<double>(container->GetWidth()),
                                                         static_cast<double>(container->GetHeight())));
  PS* fresh = container->GetActiveBackend();
  if (!fresh) return 0;
  if (fresh->isLegacyGraphic()) {
    // The legacy graphic has no font machinery: texts use the project's own fonts when it has them.
    if (interpreter_->IsTypesetAvailable(0)) interpreter_->SetTypesetMode(0);
  } else {
    interpreter_->InitTypesetMode();
    fresh->selectfont("", 10.0);
  }
  fresh->initpage(static_cast<double>(static_cast<uint32_t>(interpreter_->GetPageWidth())),
                  static_cast<double>(static_cast<uint32_t>(interpreter_->GetPageHeight())));
  return 0;
}
