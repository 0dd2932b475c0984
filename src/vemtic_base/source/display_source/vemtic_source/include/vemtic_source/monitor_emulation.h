#pragma once
// The monitor emulation behind a monitor-emulation handle: its runtime container, the
// terminal queue that carries the master's bytes, keys and control messages to the terminal
// loop, its settings, and the external access to the project's variables.
//
// Stand-in until the terminals exist: the terminal loop takes the queue's messages and hands
// data and keys to a terminal sink (none yet: they are dropped), there is no login, no PS task
// and no trace of the bytes sent to the master. The terminal side replaces this class.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mqueue.h>
#include <mutex>
#include <string>
#include <vector>

#include "display_osal/base_types.h"
#include "ps_callbacks.h"
#include "vemtic_source/handler_keeper.h"
#include "ps_types.h"
#include "vemtic_source/callback_adapters.h"

class RuntimeContainer;

// Messages of the terminal queue.
constexpr uint32_t kTerminalData = 1;
constexpr uint32_t kTerminalKey = 2;
constexpr uint32_t kTerminalRestart = 4;
constexpr uint32_t kTerminalStop = 5;
constexpr uint32_t kTerminalChunk = 2048;

// The value that lets the engine interface release the emulation's data handler.
constexpr uint32_t kMonitorReleaseGuard = 0x5EA1ED00;

constexpr errorcode_t kTerminalStopTimeout = 0x43000037;

class MonitorEmulationPrivate {
 public:
  // Called on the terminal thread for every data or key message (type, bytes, count).
  using TerminalSink = std::function<void(uint32_t type, const uint8_t* data, uint32_t size)>;

  MonitorEmulationPrivate(const char* project_path, uint32_t login_mode, uint32_t width, uint32_t height,
                          uint32_t engine, uint32_t portrait);
  virtual ~MonitorEmulationPrivate();
  MonitorEmulationPrivate(const MonitorEmulationPrivate&) = delete;
  MonitorEmulationPrivate& operator=(const MonitorEmulationPrivate&) = delete;

  // The terminal loop, in the caller's thread, until a stop message has been handled.
  void Start();
  errorcode_t Restart();
  errorcode_t Stop();
  errorcode_t Keyboard(char key);
  errorcode_t SendDataToMonitorEmulation(const uint8_t* data, uint32_t size);
  errorcode_t Configure(const std::string& key, const std::string& value);
  errorcode_t SetCallbackHandler(PostScript::CallbackHandler* handler);
  errorcode_t Release(uint32_t guard);
  errorcode_t MouseAction(int32_t x, int32_t y, uint32_t action);
  errorcode_t SetDeferredRenderingTimeout(int32_t ms);
  static errorcode_t GetLegacyColorTable(uint32_t** table);
  errorcode_t ExtVarInterfaceGetVariable(const char* name, PostScript::GenericValue& value);
  errorcode_t GetVariableType(const char* name, uint32_t* scope);
  errorcode_t ExtVarInterfaceSetVariable(const char* name, const char* value);

  // The Download panel of the registered runtime container's graphic controller: a text line,
  // or a bar's total (mode 0) or current value (mode 1), then a redraw when one is due.
  static errorcode_t ScreenAddDownloadText(const char* section, const char* text);
  static errorcode_t ScreenAddDownloadBar(uint32_t mode, const char* section, int32_t value);
  // The redraw interval shared by the download functions and the terminal loop: true (and the
  // interval starts again) when 250 ms have passed since the last redraw (500 ms during a data
  // download), or when nothing was drawn yet.
  static bool TakeRedrawTurn();
  // Forgets the last redraw (tests).
  static void ResetRedrawTurn();

  // The trace file ("data_file"); empty: no trace.
  std::string GetTraceFile() const;
  std::string GetSetting(const std::string& key) const;
  bool IsRunning() const { return running_.load(); }
  RuntimeContainer* GetContainer() const { return container_.get(); }
  VemticDll::MonitorEmulationDataCallbackHandler* GetDataHandler() const { return data_handler_.load(); }
  void SetTerminalSink(TerminalSink sink);

 private:
  errorcode_t Post(uint32_t type, const uint8_t* data, uint32_t size);
  // The runtime container whose variables the host reaches: the registered one.
  RuntimeContainer* VariableContainer() const;

  std::string project_path_;
  uint32_t login_mode_;
  uint32_t engine_;
  std::unique_ptr<RuntimeContainer> container_;
  mqd_t queue_ = static_cast<mqd_t>(0);
  std::atomic<bool> running_{false};
  std::atomic<VemticDll::MonitorEmulationDataCallbackHandler*> data_handler_{nullptr};
  std::atomic<int32_t> deferred_timeout_ms_{0};
  mutable std::mutex lock_;  // settings and sink
  std::map<std::string, std::string> settings_;
  TerminalSink sink_;
};

namespace VemticDll {

// The handle a host holds: owns its emulation.
class MonitorEmulation {
 public:
  MonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width, int32_t height, uint32_t engine,
                   uint32_t portrait);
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
