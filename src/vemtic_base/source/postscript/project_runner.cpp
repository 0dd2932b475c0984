// The PS task of one container (see project_runner.h).
#include "vemtic_engine/project_runner.h"

#include <utility>

#include "display_std_lib/logging.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd.h"

namespace {

// The runner whose thread this is (none on other threads).
thread_local const ProjectRunner* t_runner = nullptr;

}  // namespace

ProjectTable ProjectTable::Own(std::unique_ptr<CPSTab> table) {
  ProjectTable own;
  own.table = table.get();
  own.owner = std::shared_ptr<CPSTab>(std::move(table));
  return own;
}

ProjectRunner::ProjectRunner(RuntimeContainer& container) : container_(container) {}

ProjectRunner::~ProjectRunner() { Close(); }

bool ProjectRunner::OnOwnThread() const { return t_runner == this; }

ProjectRunner::State ProjectRunner::state() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}

bool ProjectRunner::Running() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_ != State::Idle;
}

errorcode_t ProjectRunner::LastResult() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_result_;
}

ProjectTable ProjectRunner::Share(const CPSTab* table) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (table && current_.table == table) return current_;
  if (table && previous_.table == table) return previous_;
  ProjectTable borrowed;
  borrowed.table = const_cast<CPSTab*>(table);
  return borrowed;
}

vemtic::Status ProjectRunner::InstallLocked(ProjectTable table) {
  // The runner's own thread may install beside a controlling one: the container's table and
  // the runner's stay one pair.
  std::lock_guard<std::mutex> install(install_lock_);
  const vemtic::Status rc(container_.SetPSTab(table.table));
  // The table before stays: the run that switched may still be in it.
  ProjectTable gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    gone = std::move(previous_);
    previous_ = std::move(current_);
    current_ = std::move(table);
  }
  return rc;
}

vemtic::Status ProjectRunner::Install(ProjectTable table) {
  if (OnOwnThread()) return InstallLocked(std::move(table));
  std::lock_guard<std::mutex> control(control_);
  return InstallLocked(std::move(table));
}

void ProjectRunner::RequestStop() {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ != State::Running && state_ != State::Restarting) return;
  state_ = State::Stopping;
  if (PsByteCodeInterpreter* interpreter = container_.GetInterpreter()) interpreter->HoldStop(true);
}

void ProjectRunner::StopLocked() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  state_ = State::Idle;
}

void ProjectRunner::Stop() {
  if (OnOwnThread()) {
    RequestStop();
    return;
  }
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
}

void ProjectRunner::Join() {
  if (OnOwnThread()) return;
  std::lock_guard<std::mutex> control(control_);
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  state_ = State::Idle;
}

void ProjectRunner::StartLocked() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::Running;
  }
  thread_ = std::thread([this] { Body(); });
}

void ProjectRunner::Start() {
  if (OnOwnThread()) return;
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
  StartLocked();
}

vemtic::Status ProjectRunner::Switch(ProjectTable table, const std::function<vemtic::Status()>& ready) {
  if (OnOwnThread()) {
    vemtic::Status rc = InstallLocked(std::move(table));
    if (rc.ok() && ready) rc = ready();
    if (!rc.ok()) return rc;
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::Running) {
      state_ = State::Restarting;
      if (PsByteCodeInterpreter* interpreter = container_.GetInterpreter()) interpreter->HoldStop(true);
    }
    return vemtic::Status::Ok();
  }
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
  vemtic::Status rc = InstallLocked(std::move(table));
  if (rc.ok() && ready) rc = ready();
  if (!rc.ok()) return rc;
  StartLocked();
  return rc;
}

void ProjectRunner::Close() {
  if (OnOwnThread()) return;
  ProjectTable current;
  ProjectTable previous;
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
  std::lock_guard<std::mutex> install(install_lock_);
  {
    std::lock_guard<std::mutex> hold(lock_);
    current = std::move(current_);
    previous = std::move(previous_);
  }
  // The container lets go of the table before the table goes.
  const CPSTab* installed = container_.GetTable();
  if (installed && (installed == current.table || installed == previous.table)) {
    // The table is let go of in any case; only the variables of the next one could not be made.
    if (const errorcode_t rc = container_.SetPSTab(nullptr)) VLOGF_WARN("rc=0x%.8x: variables kept", rc);
  }
}

void ProjectRunner::Body() {
  t_runner = this;
  for (;;) {
    VLOGF_INFO("PS Task started: runtime=%p", static_cast<void*>(&container_));
    PsByteCodeInterpreter* interpreter = container_.GetInterpreter();
    // The whole program: an end word of 0 would run nothing at all.
    const errorcode_t rc = interpreter ? interpreter->StartOrResumeInterpret(-1, 0xFFFFFFFFu) : 0;
    VLOGF_INFO("PS Task stopped: runtime=%p", static_cast<void*>(&container_));
    std::lock_guard<std::mutex> hold(lock_);
    last_result_ = rc;
    if (state_ == State::Restarting) {
      state_ = State::Running;
      if (interpreter) interpreter->HoldStop(false);
      continue;
    }
    if (state_ == State::Running) state_ = State::Ended;
    // No run of this thread follows: other runs of the interpreter go on unstopped.
    if (interpreter) interpreter->HoldStop(false);
    return;
  }
}
