// COPYPAGE, the interpreter's heartbeat: shows the frame, lets a pending pause take effect,
// paces the frames at the deferred rendering time-out (input ends the wait at once), loads the
// host's query answers, runs the host operations queued during the frame and switches the
// back-end between frames.
#include "PS.h"
#include "PSTab.h"
#include "PSVars.h"
#include "RuntimeContainer.h"
#include "TargetRuntime.h"
#include "display_osal/display_osal.h"
#include "psd.h"
#include "psd_codes.h"

errorcode_t PsByteCodeInterpreter::WaitFrame(uint64_t now_ms, int32_t timeout_ms, bool* woken) {
  *woken = false;
  if (timeout_ms <= 0) return 0;
  const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now_ms - last_copypage_ms_));
  if (elapsed >= timeout_ms) {
    last_copypage_ms_ = now_ms;
    return 0;
  }
  if (semTake(wake_sem_, timeout_ms - elapsed) == 0) {
    *woken = true;
    // Several wake-ups before a frame count as one.
    while (semTake(wake_sem_, 0) == 0) {
    }
  }
  last_copypage_ms_ = tickGet();
  return 0;
}

errorcode_t PsByteCodeInterpreter::psd_copypage() {
  PS* backend = container_->GetActiveBackend();
  if (!backend) return PS_ERR_NO_BACKEND;
  const errorcode_t shown = backend->copypage();
  if (pause_request_) stop_request_ = 1;
  if (shown != 0) return shown;
  container_->UpdateFlashState();

  bool woken = false;
  WaitFrame(tickGet(), container_->GetDeferredRenderingTimeout(), &woken);
  errorcode_t q = 0;
  if (TargetRuntime* runtime = container_->GetTargetRuntime()) q = runtime->ProcessQueryResults(container_->GetRuntimeVariables());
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
  PS* old = container->GetActiveBackend();
  container->SetActiveBackend(nullptr);
  delete old;
  PS* fresh = PS::Create(*container, type_, 1, nullptr, static_cast<double>(container->GetWidth()),
                         static_cast<double>(container->GetHeight()));
  container->SetActiveBackend(fresh);
  if (!fresh) return 0;
  if (!fresh->isLegacyGraphic()) fresh->selectfont("", 10.0);
  fresh->initpage(static_cast<double>(static_cast<uint32_t>(interpreter_->GetPageWidth())),
                  static_cast<double>(static_cast<uint32_t>(interpreter_->GetPageHeight())));
  return 0;
}
