#pragma once
// The monitor emulation behind a monitor-emulation handle: it owns the runtime container, the
// terminal controller with the monitor image record, the queues through which other threads
// reach the terminal thread ("/qid_terminal", "/qid_keyboard", "/qid_psonline_send") and the
// stream that carries the terminals' replies to the master. Start runs the terminal thread:
// it feeds the master's bytes and the keys to the terminals, answers the master's login
// prompt, logs in again after an input time-out, paces the redraw of the system screens and
// shows a pending runtime error.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mqueue.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display_osal/base_types.h"
#include "display_std_lib/status.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_engine/ps_types.h"
#include "vemtic_source/callback_adapters.h"
#include "vemtic_source/handler_keeper.h"
#include "vemtic_source/monitor_runtime_error.h"
#include "vemtic_source/monitor_settings.h"
#include "vemtic_source/monitor_terminal.h"

class RuntimeContainer;
struct RuntimeContainerServices;

// The key that lets the engine interface release the emulation's data handler.
constexpr uint32_t kMonitorReleaseGuard = 10008;

// The runtime container of the monitor emulation made last (project preparation works on
// it); null before the first and after that emulation is deleted.
RuntimeContainer* monitor_current_ps_container();

class MonitorEmulationPrivate {
 public:
  // The terminal controller and the image record come from `terminals` (empty: the display's
  // own, see MonitorTerminalFactory). The container is built with `services` (its drawing
  // set-up, user configuration, camera client); null: the services registered for the flat
  // interface, with the display's graphic controller when none is registered.
  MonitorEmulationPrivate(const char* project_path, uint32_t login_mode, uint32_t width, uint32_t height,
                          uint32_t engine, uint32_t portrait, MonitorQueueNames queue_names = {},
                          MonitorTerminalFactory terminals = {}, const RuntimeContainerServices* services = nullptr);
  virtual ~MonitorEmulationPrivate();
  MonitorEmulationPrivate(const MonitorEmulationPrivate&) = delete;
  MonitorEmulationPrivate& operator=(const MonitorEmulationPrivate&) = delete;

  // The terminal thread, in the caller's thread, until a stop has been handled.
  void Start();
  errorcode_t Restart();
  errorcode_t Stop();
  errorcode_t Keyboard(char key);
  // action 0 press, 2 move, any other value release; y counts from the top.
  errorcode_t MouseAction(int32_t x, int32_t y, uint32_t action);
  // Queues the master's bytes in order. While the terminal thread runs, a full queue makes the
  // caller wait (the link's reader, so TCP throttles the master); bytes that cannot be queued
  // because the thread does not run or stops are counted, logged and reported
  // (kTerminalDataLost), and the thread logs in again once it runs.
  errorcode_t SendDataToMonitorEmulation(const uint8_t* data, uint32_t size);
  errorcode_t Configure(const std::string& key, const std::string& value);
  errorcode_t SetCallbackHandler(PostScript::CallbackHandler* handler);
  errorcode_t Release(uint32_t key);
  static errorcode_t GetLegacyColorTable(uint32_t** table);
  errorcode_t SetDeferredRenderingTimeout(int32_t ms);
  errorcode_t ReinitTerminal();
  uint32_t SetDefaults();

  // Download screen of the graphic controller of `container` (null: nothing to write on).
  static errorcode_t ScreenAddDownloadText(RuntimeContainer* container, const char* section, const char* text);
  static errorcode_t ScreenAddDownloadBar(RuntimeContainer* container, uint32_t mode, const char* section,
                                          int32_t value);

  // Host access to the project's variables.
  errorcode_t ExtVarInterfaceGetVariable(const char* name, PostScript::GenericValue& value);
  errorcode_t GetVariableType(const char* name, uint32_t* code);
  errorcode_t ExtVarInterfaceSetVariable(const char* name, const char* text);
  errorcode_t GetVariableIdentifiers(std::vector<std::string>& names, uint32_t filter);
  errorcode_t GetVariableIndex(const char* name, int32_t* index);

  // The trace file ("data_file"); empty: no trace.
  std::string GetTraceFile() const;
  uint32_t GetReconnectTimeout() const { return reconnect_timeout_ms_.load(); }
  int32_t GetDeferredRenderingTimeout() const { return deferred_timeout_ms_.load(); }
  bool IsRunning() const { return running_.load() != 0; }
  // Master's bytes lost so far (see SendDataToMonitorEmulation).
  uint64_t LostDataBytes() const { return lost_bytes_.load(); }
  // Why a queue the object needs could not be made at construction (the first such fault);
  // empty when all were made. The terminal cannot work without them: the host ends.
  const std::string& StartFault() const { return start_fault_; }
  // The code of that fault (the row of the queue that failed); ok when all were made.
  vemtic::Status StartStatus() const { return start_status_; }
  RuntimeContainer* GetContainer() const { return container_.get(); }
  VemticDll::MonitorEmulationDataCallbackHandler* GetDataHandler() const { return data_handler_.load(); }
  PostscriptRuntimeError& RuntimeError() { return runtime_error_; }
  // The terminal controller (terminal thread; tests read the recording one).
  TerminalControl* GetTerminalController() const { return controller_.get(); }

 private:
  // Control requests for the terminal thread (bits of control_).
  static constexpr uint32_t kControlRestart = 1;
  static constexpr uint32_t kControlStop = 2;
  static constexpr uint32_t kControlStandalone = 4;
  static constexpr uint32_t kControlResync = 8;

  errorcode_t Post(uint32_t type, const uint8_t* data, uint32_t size, int timeout_ms);
  // Queues one record of the master's bytes (back-pressure, see SendDataToMonitorEmulation).
  errorcode_t PostData(const uint8_t* data, uint32_t size, uint64_t epoch);
  // Control requests do not depend on room in the queue: the request is a flag the thread takes
  // on its next pass; the record sent beside it only wakes the thread when there is room.
  void RequestControl(uint32_t bit, uint32_t kind);
  // Takes the pending control requests (terminal thread) and acts on a restart.
  uint32_t TakeControl();
  // Tells producers waiting for room in the queue to look again.
  void WakeProducers();
  // Whether a received data record was queued for a connection that a restart has ended.
  bool IsStaleData();
  void StartStandalone(bool external_variables);
  void JoinStandalone();
  // One terminal-thread pass; false when the loop ends.
  bool Pass(uint64_t* last_input_ms, uint64_t* last_color_switch_ms, bool* standalone);
  errorcode_t InputAndControl(uint32_t* kind, bool* standalone);
  errorcode_t CheckOutputData();
  void SendLogin();
  void CountPass(bool sleep);
  // Ends PS online mode when it runs (the PS-online terminal's leave acts once per enter).
  void LeavePsOnline();
  void DropController();
  // Keeps the first fault of the construction as the start fault.
  void NoteStartFault(errorcode_t code, const std::string& text);
  void ForwardPendingMouse();

  // The queue descriptors are 0 when a queue is missing.
  mutable std::mutex data_file_lock_;
  std::string data_file_;
  std::string project_path_;
  const MonitorQueueNames queue_names_;
  const MonitorTerminalFactory terminals_;
  uint32_t width_;
  uint32_t height_;
  uint32_t engine_;
  std::atomic<int32_t> deferred_timeout_ms_{100};
  std::unique_ptr<RuntimeContainer> container_;
  std::atomic<VemticDll::MonitorEmulationDataCallbackHandler*> data_handler_{nullptr};
  std::atomic<int32_t> running_{0};
  mqd_t terminal_queue_ = static_cast<mqd_t>(0);
  mqd_t keyboard_queue_ = static_cast<mqd_t>(0);
  mqd_t psonline_queue_ = static_cast<mqd_t>(0);
  std::string start_fault_;
  vemtic::Status start_status_;
  std::unique_ptr<TerminalControl> controller_;
  std::unique_ptr<MonitorImageRecord> image_;
  std::unique_ptr<std::stringstream> output_;
  uint32_t login_mode_;
  MonitorLoginWords login_words_;
  std::atomic<uint32_t> reconnect_timeout_ms_{2000};
  std::unique_ptr<MonitorEmulationVariableCallbackHandler> variable_adapter_;
  std::unique_ptr<MonitorEmulationInterpretErrorCallbackHandler> error_adapter_;
  PostscriptRuntimeError runtime_error_;
  int32_t pass_counter_ = 20;
  void* zmq_context_ = nullptr;
  std::mutex standalone_lock_;
  std::thread standalone_thread_;
  // A login word went into the output stream: the next output trace masks it.
  bool login_in_output_ = false;

  // Producers of the master's bytes against restarts: data records are numbered in the order
  // they were queued (under post_lock_), a restart marks the number queued before it, and the
  // terminal thread discards the records up to that mark (they answer an ended connection).
  std::mutex post_lock_;
  std::condition_variable room_;
  uint64_t data_queued_ = 0;
  uint64_t restart_epoch_ = 0;
  std::atomic<uint64_t> stale_until_{0};
  uint64_t data_taken_ = 0;  // terminal thread
  std::atomic<uint32_t> control_{0};
  std::atomic<uint64_t> lost_bytes_{0};
  std::atomic<uint64_t> last_loss_log_ms_{0};
};

namespace VemticDll {

// The handle a host holds: owns its emulation.
class MonitorEmulation {
 public:
  MonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width, int32_t height, uint32_t engine,
                   uint32_t portrait, MonitorQueueNames queue_names = {}, MonitorTerminalFactory terminals = {},
                   const RuntimeContainerServices* services = nullptr);
  virtual ~MonitorEmulation();
  MonitorEmulation(const MonitorEmulation&) = delete;
  MonitorEmulation& operator=(const MonitorEmulation&) = delete;

  MonitorEmulationPrivate& Private() { return *private_; }
  // Keeps a handler registered through this handle until the handle goes.
  PostScript::CallbackHandler* Adopt(std::unique_ptr<PostScript::CallbackHandler> handler) {
    return adapters_.Adopt(std::move(handler));
  }

 private:
  HandlerKeeper adapters_;  // declared first: freed after the private part
  std::unique_ptr<MonitorEmulationPrivate> private_;
};

}  // namespace VemticDll

// The engine interface's CreateMonitorEmulationHandle with the terminal controller and image
// record of `terminals` (the host's own; empty: the display's) and the container services of
// `services` (null: the registered ones, as the flat function has it).
VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char* project_path, uint32_t login_mode,
                                                          int32_t width, int32_t height, uint32_t engine,
                                                          uint32_t portrait, const MonitorTerminalFactory& terminals,
                                                          const RuntimeContainerServices* services = nullptr);

// A monitor emulation, or why there is none: the code of the failure and, for a queue the
// emulation could not make, the start fault's text (which queue, why, how to raise the limit).
// An emulation ends as a handle does (DeleteMonitorEmulationHandle: its thread stopped, its
// guard released), never by a plain delete.
struct MonitorEmulationDeleter {
  void operator()(VemticDll::MonitorEmulation* emulation) const;
};
using MonitorEmulationPtr = std::unique_ptr<VemticDll::MonitorEmulation, MonitorEmulationDeleter>;

struct [[nodiscard]] MonitorEmulationMade {
  vemtic::Result<MonitorEmulationPtr> emulation;
  // Empty when the emulation was made, or when its project path could not be made.
  std::string fault;
};

// CreateMonitorEmulationHandle for a C++ host that must not run without its queues: an
// emulation whose construction hit a start fault is deleted again and answered as its fault
// (code and text); a project path that cannot be made answers kApiBadArgument. The logs are
// those of CreateMonitorEmulationHandle.
MonitorEmulationMade CreateMonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width,
                                            int32_t height, uint32_t engine, uint32_t portrait,
                                            const MonitorTerminalFactory& terminals = {},
                                            const RuntimeContainerServices* services = nullptr);
