#pragma once
// camhub follows every camera with a CamhubMonitor: a small state machine on a thread of its
// own. Offline, it waits for the viewer's ready flag and for the camera to answer IS_ONLINE
// "yes"; online, it waits for firmware-check requests; CamStateUpdate (cam_state_update.h)
// checks and updates the firmware. One mutex, shared by all monitors, lets only one camera
// update at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "camhub_server/qtx_camera_client.h"

namespace camhub {

class CamhubMonitor;

// Where the firmware updater reaches a camera: its configured IP address and TCP port.
struct CameraAddress {
  std::string ip;
  uint16_t port = 0;
};
using CameraAddressLookup = std::function<std::optional<CameraAddress>(int index)>;

// Sleeps that long; a sleep cut short by a signal goes on for the rest. With a ManualClock
// installed it moves that clock on instead, so that tests step through waits at once.
void SleepMs(int64_t ms);

class CameraState {
 public:
  explicit CameraState(CamhubMonitor* monitor) : monitor_(monitor) {}
  virtual ~CameraState() = default;
  CameraState(const CameraState&) = delete;
  CameraState& operator=(const CameraState&) = delete;
  // One step of the state, on the monitor's thread.
  virtual void Operate() = 0;

 protected:
  CamhubMonitor* monitor_;
};

class CamStateOffline : public CameraState {
 public:
  using CameraState::CameraState;
  void Operate() override;
};

class CamStateOnline : public CameraState {
 public:
  using CameraState::CameraState;
  void Operate() override;
};

class CamhubMonitor {
 public:
  CamhubMonitor(QTXCameraClient* client, int index, std::mutex* update_mutex);
  ~CamhubMonitor();
  CamhubMonitor(const CamhubMonitor&) = delete;
  CamhubMonitor& operator=(const CamhubMonitor&) = delete;

  // The thread body: one step, then the period's sleep, until stop.
  void run();
  void stop() { stop_.store(true); }
  // One step as run takes it: the state's Operate; a state replaced during it dies after it.
  void step();

  // Installs the successor state. Called from the current state's Operate, which keeps
  // running: the replaced state is destroyed when that Operate has returned.
  void setState(std::unique_ptr<CameraState> state);
  CameraState* state() const { return state_.get(); }

  QTXCameraClient* getClient() const { return client_; }
  int getIndex() const { return index_; }
  std::mutex* getUpdateMutex() const { return update_mutex_; }

  bool isUpdateRequested() const { return update_requested_; }
  void setUpdateRequested(bool requested) { update_requested_ = requested; }
  bool isUpdateAll() const { return update_all_.load(); }
  void setUpdateAll(bool update_all) { update_all_.store(update_all); }

  void setPeriod(int64_t period_ms) { period_ms_ = period_ms; }
  int64_t period() const { return period_ms_; }

  // The camera's address for the firmware updater (the program fills it from the camera
  // configuration); without one an update fails instead of flashing a guessed device.
  void setAddressLookup(CameraAddressLookup lookup) { address_lookup_ = std::move(lookup); }
  std::optional<CameraAddress> cameraAddress() const;

 private:
  std::unique_ptr<CameraState> state_;
  QTXCameraClient* client_;
  int32_t index_;
  std::atomic<bool> stop_{false};
  std::mutex* update_mutex_;
  int64_t period_ms_ = 1000;
  bool update_requested_ = false;
  std::atomic<bool> update_all_{false};
  std::unique_ptr<CameraState> retired_;  // replaced during the running Operate
  CameraAddressLookup address_lookup_;
};

}  // namespace camhub
