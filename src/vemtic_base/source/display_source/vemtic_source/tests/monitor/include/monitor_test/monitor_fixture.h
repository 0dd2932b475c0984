#pragma once
// A monitor emulation in a private root for the tests: small queues, the graphic controller,
// a user-configuration stub the test steers, the panel flag file, the recording terminal
// controller, a message store and a clock the terminal thread may read while the test moves it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vemtic_engine/RuntimeContainer.h"
#include "display_std_lib/clock.h"
#include "message_component/test_message_store.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_test/temp_root.h"

namespace monitor_test {

// What the user-configuration stub answers (shared by every stub the containers make).
struct UserConfigAnswers {
  std::atomic<int32_t> refresh_result{0};
  std::atomic<int32_t> refresh_calls{0};
  std::atomic<int32_t> inverse{0};
  std::atomic<int32_t> camera_mode{-1};
  std::string serial = "SN-4711";
  std::string hw_id = "HW-80";
  std::string spf = "SPF-81";
  std::string mac = "0011223344AA";
};
UserConfigAnswers& Answers();

// A clock whose time the test moves while other threads read it.
class SharedClock : public vemtic::Clock {
 public:
  explicit SharedClock(int64_t start_ms = 100000) : ns_(start_ms * 1000000) {}
  int64_t MonotonicNs() override { return ns_.load(); }
  std::time_t CalendarSeconds() override { return 0; }
  void AdvanceMs(int64_t ms) { ns_.fetch_add(ms * 1000000); }

 private:
  std::atomic<int64_t> ns_;
};

// Collects what the emulation sends to the master.
struct DataSink : VemticDll::MonitorEmulationDataCallbackHandler {
  void OnDataTransmit(char* data, uint32_t size) override;
  std::string Text();
  // Waits until the text holds at least `count` bytes (true) or the time passed (false).
  bool WaitFor(size_t count, int timeout_ms);
  std::mutex lock;
  std::string text;
};

// The environment of one test: root, queues, services, flag file, message store.
class Environment {
 public:
  explicit Environment(bool panel_ready = true);
  ~Environment();
  vemtic::test::TempRoot root;
  std::unique_ptr<vemtic::test::MessageStore> messages;
  // What the emulations made here get their terminal controller from: the recording controller
  // (Controller()) unless a test empties it for the display's own.
  MonitorTerminalFactory terminals;
  // What they build their container with: the display's graphic controller and a
  // user-configuration stub; none: the services registered for the flat interface.
  std::optional<RuntimeContainerServices> services;
  std::string project() const { return root.path() + "/project"; }
};

// The newest recording controller that the emulation made (null before).
RecordingTermCtrl* Controller();
// How many recording controllers the emulations have made so far: a test that waits for a new
// controller waits for this count to grow (a new controller may take the old one's place in
// memory, so its address tells nothing).
int ControllersMade();

// The host's side of the link with a master on loopback, as the application has it: received
// blocks go to the emulation, the terminal's replies to the master, and a connection the master
// closes restarts the emulation. One link at a time.
class MasterLink {
 public:
  MasterLink(MonitorEmulationHandle handle, uint16_t port);
  ~MasterLink();
  bool connected() const { return connected_; }
  bool closed() const { return closed_.load(); }

 private:
  struct ToMaster;
  MonitorEmulationHandle handle_;
  ToMaster* to_master_ = nullptr;  // kept by the handle
  int fd_ = -1;
  bool connected_ = false;
  std::atomic<bool> closed_{false};
  std::thread reader_;
};

// A monitor emulation made through the engine interface, stopped and deleted at the end.
class Emulation {
 public:
  explicit Emulation(Environment& env, uint32_t login_mode = 0, uint32_t engine = 1);
  // One of several side by side: project folder "project_<name>" and queues of its own.
  Emulation(Environment& env, const std::string& name);
  ~Emulation();
  MonitorEmulationPrivate& Private() { return handle->Private(); }
  RuntimeContainer& Container() { return *handle->Private().GetContainer(); }
  void StartThread();
  // Stops the thread (when started) and waits for it.
  void StopThread();
  // Waits until the condition holds or the time passed.
  static bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 3000);

  MonitorEmulationHandle handle = nullptr;
  DataSink sink;

 private:
  std::thread thread_;
};

}  // namespace monitor_test
