/*
 * Advances one camera's state machine, one Operate call per step. The running state chooses the
 * sleep before the next step through setPeriod and may install a successor through setState.
 * CamStateOffline requests a check as it installs CamStateOnline, so every camera that comes
 * online goes straight on to CamStateUpdate.
 */
#include "camhub_server/camhub_monitor.h"

#include <chrono>
#include <thread>

#include "camhub_server/cam_state_update.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"

namespace camhub {

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  if (auto* manual = dynamic_cast<vemtic::ManualClock*>(&vemtic::CurrentClock())) {
    manual->AdvanceMs(ms);
    std::this_thread::yield();
    return;
  }
  // sleep_for resumes after a signal for the time that is left.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

CamhubMonitor::CamhubMonitor(QTXCameraClient* client, int index, std::mutex* update_mutex)
    : client_(client), index_(index), update_mutex_(update_mutex) {
  state_ = std::make_unique<CamStateOffline>(this);
}

CamhubMonitor::~CamhubMonitor() = default;

// The replaced state moves to retired_ because its Operate is still running and goes on using
// monitor_ after this call. A second call within the same Operate would destroy that running
// state, so a step may install one successor at most.
void CamhubMonitor::setState(std::unique_ptr<CameraState> state) {
  retired_ = std::move(state_);
  state_ = std::move(state);
}

void CamhubMonitor::step() {
  state_->Operate();
  retired_.reset();
}

void CamhubMonitor::run() {
  while (!stop_.load()) {
    step();
    if (period_ms_ >= 1) SleepMs(period_ms_);
  }
}

std::optional<CameraAddress> CamhubMonitor::cameraAddress() const {
  if (!address_lookup_) return std::nullopt;
  return address_lookup_(index_);
}

void CamStateOffline::Operate() {
  const int index = monitor_->getIndex();
  VLOG_INFO << "Camera " << index << ": CAMERA STATE OFFLINE";
  // Retry pace while the flag exists but the camera gives no "yes"; a missing flag slows it to
  // 1000 ms.
  monitor_->setPeriod(250);
  if (!ReadyFlagExists(index)) {
    VLOG_DEBUG << "Camera " << index << ": Camera app not yet ready";
    monitor_->setPeriod(1000);
    return;
  }
  std::string answer;
  if (!monitor_->getClient()->FlagCommand(IS_ONLINE, answer, false, index, NewMagic())) {
    VLOG_DEBUG << "Camera " << index << ": CamStateOffline: get is online failed";
    return;
  }
  if (answer == "yes") {
    monitor_->setState(std::make_unique<CamStateOnline>(monitor_));
    monitor_->setUpdateRequested(true);
    monitor_->setPeriod(0);
  }
}

void CamStateOnline::Operate() {
  VLOG_INFO << "Camera " << monitor_->getIndex() << ": CAMERA STATE ONLINE";
  if (monitor_->isUpdateRequested() || monitor_->isUpdateAll()) {
    // Cleared before the handover, or the next online step would start the same check again.
    monitor_->setUpdateRequested(false);
    monitor_->setUpdateAll(false);
    monitor_->setState(std::make_unique<CamStateUpdate>(monitor_));
    monitor_->setPeriod(0);
    return;
  }
  monitor_->setPeriod(1000);
}

}  // namespace camhub
