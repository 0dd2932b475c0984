#pragma once
// The main program's connection to camhub: the five camera commands over CamhubService, one
// settings cache per selected camera name with its monitor and synchroniser threads, and the
// subscriber of the firmware updater's progress.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "camclient/camera_cache.h"
#include "camera_update_interface.pb.h"
#include "instruction.grpc.pb.h"

namespace camclient {

// Periods and limits of the client. Production uses the defaults; tests shorten them. The
// periods run on the program's clock, so a test's clock decides when the next poll comes.
struct ClientTiming {
  std::chrono::microseconds monitor_period{std::chrono::seconds(1)};
  std::chrono::microseconds sync_period{std::chrono::milliseconds(50)};
  std::chrono::milliseconds deadline{250};
  // The subscriber's receive returns this often to look at the stop flag.
  std::chrono::milliseconds receive_timeout{200};
};

// Sleeps for the period on the program's clock; returns early once stop is set.
void SleepOnClock(std::chrono::microseconds period, const std::atomic<bool>& stop);

class CamhubClient;

class CacheContainer {
 public:
  CacheContainer(const std::string& name, CamhubClient* client);
  // Stops and joins both threads.
  ~CacheContainer();
  CacheContainer(const CacheContainer&) = delete;
  CacheContainer& operator=(const CacheContainer&) = delete;

  // Both threads end; the client's update subscriber ends too.
  void stop();
  // One synchroniser pass on the caller's thread (benchmarks), and the passes run so far.
  void runPass();
  uint64_t passes() const { return passes_.load(); }

  QTXCamera2Cache cache;
  std::mutex cache_mutex;

 private:
  void monitorCamera();
  void synchronizeCache();
  // One synchroniser pass; the caller holds cache_mutex in lock.
  void SyncPass(std::unique_lock<std::mutex>& lock);
  bool PassGoesOn() const;

  CamhubClient* const client;
  std::atomic<bool> stop_requested{false};
  std::atomic<uint64_t> passes_{0};
  std::thread monitor_thread;
  std::thread synchronizer_thread;
};

class CamhubClient {
 public:
  explicit CamhubClient(uint32_t grpc_port, ClientTiming timing = {});
  // Sets every stop flag and joins the containers' threads and the subscriber.
  ~CamhubClient();
  CamhubClient(const CamhubClient&) = delete;
  CamhubClient& operator=(const CamhubClient&) = delete;

  bool ControlCommand(InstrControlType type, int32_t& out, int32_t value);
  bool BoolCommand(InstrBoolType type, bool& out, bool force, bool set, int32_t camera_index, bool value);
  bool NumCommand(InstrNumType type, int32_t& out, bool force, bool set, int32_t camera_index, int32_t value);
  bool StrCommand(InstrStrType type, std::string& out, bool force, bool set, int32_t camera_index,
                  const std::string& value);
  bool FlagCommand(InstrFlagType type, std::string& out, bool force, int32_t camera_index);

  bool selectCamera(std::string name);
  // The selected container, or null.
  CacheContainer* selected() const { return selected_.load(); }
  // A consistent copy of the newest progress message.
  CameraUpdateInformation lastUpdate() const;
  // The camera whose firmware is being updated (levels CONNECTED to RUNNING of the newest
  // progress message), or kNoUpdate.
  static constexpr int64_t kNoUpdate = INT64_MIN;
  int64_t updatingCamera() const { return updating_camera_.load(); }
  bool updateStopped() const { return stop_update_.load(); }
  // The subscriber's handling of one received message of the given length (which may exceed
  // the receive buffer's kProgressBuffer bytes); false when it was dropped.
  static constexpr int kProgressBuffer = 1000;
  bool takeProgress(const char* data, int length);
  const ClientTiming& timing() const { return timing_; }
  // Number of containers (tests).
  std::size_t cacheCount() const;

 private:
  friend class CacheContainer;
  void cameraUpdateStatus();
  template <typename Request, typename Reply, typename Call>
  grpc::Status Rpc(Call call, const Request& request, Reply* reply);

  std::deque<CacheContainer> caches_;
  mutable std::mutex caches_mutex_;  // caches_ and the choice of selected_
  std::atomic<CacheContainer*> selected_{nullptr};
  const uint32_t grpc_port_;
  std::unique_ptr<CamhubService::Stub> stub_;
  std::mutex mutex_;
  const ClientTiming timing_;
  std::atomic<bool> stop_update_{false};
  std::atomic<bool> shutting_down_{false};
  mutable std::mutex update_mutex_;
  CameraUpdateInformation last_update_;
  std::atomic<int64_t> updating_camera_{kNoUpdate};
  std::thread update_thread_;
};

// The program's one client on camhub's port, made on first use.
CamhubClient& GlobalCamhubClient();

}  // namespace camclient
