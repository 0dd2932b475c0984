#pragma once
// legacy_vemtic_app's one long-lived object: it owns the configuration, the link to the
// master, the window, the shared frame buffer, the audio service, the key/value store, the
// heartbeats, the watchdog queue and the monitor emulation, and runs the main loop.
#include <mqueue.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "callback_registries.h"
#include "configuration.h"
#include "app_network/connection_checks.h"
#include "installation/installation.h"
#include "key_value_store.h"
#include "app_network/message_service.h"
#include "vemtic_engine/engine.h"
#include "wayland_window/wayland_window.h"

class HeartbeatClient;

namespace VemticDll {
class MonitorEmulation;
}

namespace VemticApp {

class AudioService;
class SharedFramebuffer;

// Pins the calling thread to one CPU; 22 (EINVAL) for a CPU that is not online.
int SetThreadAffinity(int cpu);

class Application : private InstallationHost {
 public:
  // `services`: what the monitor emulation's container is built with (the program's
  // composition root hands them over); none: the services registered for the flat interface.
  explicit Application(std::optional<RuntimeContainerServices> services = std::nullopt);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Start-up and main loop on the calling (main) thread: 0 after a stop request, -1 when
  // start-up fails.
  int32_t Start();
  int32_t Initialize(const Configuration& config);
  // {-1, null} when no emulation could be made; an emulation without its queues is not kept,
  // its fault is the program's start fault.
  std::tuple<int, VemticDll::MonitorEmulation*> CreateMonitorEmulationAndRegisterCallbacks(const Configuration& config);
  // Back to INIT with a restarted monitor emulation; any thread.
  int32_t Restart();
  // Ends the main loop. Callable from any thread (also the monitor emulation's own): it only
  // sets the stop flag and drops the data callback; the main thread stops the rest.
  void Shutdown();
  void SuspendHeartbeats() override;
  uint32_t InstallDefaultFont();
  void ConfigureMonitorEmulations(VemticDll::MonitorEmulation* handle, const std::string& project_path);

  std::string GetProjectPath() const;
  std::string GetFontDirectory() const;
  std::string GetDefaultFontFile() const;
  std::string GetConfigurationFile() const;
  std::string GetKeyValueStoreFile() const;

  ApplicationState State() const { return state_; }
  const Configuration& configuration() const { return configuration_; }
  // The link to the master: further receive callbacks may be added before Start.
  Network::MessageService& link() { return *link_; }

  uint32_t ReadKeyValue(const std::string& key, std::string& value);
  uint32_t SetKeyValue(const std::string& key, const std::string& value);

 private:
  const std::optional<RuntimeContainerServices> container_services_;
  // The installation's view of the application.
  void ScreenAddDownloadText(const std::string& section, const std::string& text) override;
  void ScreenAddDownloadBar(int mode, const std::string& section, int value) override;
  void CameraUpdate() override;

  void MainLoopPass(std::vector<FileListElement>& installed, int& update_count, uint8_t master_subnet);
  void Configure(const char* key, const std::string& value);
  // Runs start on the main thread with the CPUs the process had before the main thread was
  // pinned, then pins it again: the threads start makes do not inherit the pin.
  void WithProcessCpus(const std::function<void()>& start);
  void StartConfigurationGui();
  void StopMonitorEmulationAndJoin();
  void PollWatchdogQueue();
  asio::ip::tcp::endpoint MasterEndpoint() const;
  void HeartbeatCall(int which, const std::function<void(HeartbeatClient&)>& call);

  VemticDll::MonitorEmulation* handle_ = nullptr;
  // The application mutex: lockers are served in turn (see TurnLock).
  TurnLock mutex_;
  // Runs the monitor emulation; started by Initialize, joined by the stop sequence.
  std::thread terminal_thread_;
  std::atomic<bool> stop_{false};
  std::atomic<ApplicationState> state_{ApplicationState::UNDEFINED};
  Configuration configuration_;
  std::unique_ptr<Network::MessageService> link_;
  wayland_objects window_{};
  std::unique_ptr<AudioService> audio_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<SharedFramebuffer> framebuffer_;
  mqd_t watchdog_queue_ = static_cast<mqd_t>(-1);
  std::string watchdog_queue_name_;
  // Why the program cannot work (a queue it needs could not be made); empty when it can.
  std::string start_fault_;
  std::unique_ptr<HeartbeatClient> copypage_heartbeat_;
  std::unique_ptr<HeartbeatClient> mainloop_heartbeat_;
  std::mutex heartbeat_lock_[2];
  void* zmq_context_ = nullptr;
  std::string start_directory_;
  std::string default_font_file_ = "/usr/default/font/droidsans.ttf";
  std::string configuration_directory_ = "/etc/korvalde/";
  std::string project_folder_name_ = "vemprj";
  std::unique_ptr<Installation> installation_;
  ConnectionSupervisor supervisor_;
  HostTargets targets_;
  bool window_open_ = false;
  cpu_set_t process_cpus_{};
  bool process_cpus_known_ = false;
};

}  // namespace VemticApp
