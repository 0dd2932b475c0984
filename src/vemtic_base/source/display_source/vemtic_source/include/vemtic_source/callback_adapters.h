#pragma once
// The adapters between the engine's handler classes and a host that only has plain function
// pointers: each adapter holds the host's functions (and the handle it was registered on),
// implements the engine's handler operations, writes one DEBUG record per event and calls the
// host. The registration functions of the engine interface create them.
#include <cstdint>
#include <set>
#include <string>

#include "syscheck/errorcode.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_source/vemtic_compiler.h"

namespace VemticDll {

class VemticRuntime;
class MonitorEmulation;

// Terminal output of the monitor emulation that goes on to the master.
class MonitorEmulationDataCallbackHandler : public virtual PostScript::CallbackHandler {
 public:
  virtual void OnDataTransmit(char* data, uint32_t size) = 0;
};

// What the adapters ask of the handle they were registered on. The runtime and monitor
// handles install their answers; a function left null, like a null handle, answers nothing.
// A colour-table answer sets *table to 256 entries (0x00RRGGBB) and returns 0; a scope
// answer sets *scope (1 to 10, 0 unknown) and returns 0.
struct AdapterHandleQueries {
  uint32_t (*runtime_legacy_color_table)(VemticRuntime* runtime, uint32_t** table) = nullptr;
  uint32_t (*runtime_variable_scope)(VemticRuntime* runtime, const char* name, uint32_t* scope) = nullptr;
  uint32_t (*monitor_legacy_color_table)(MonitorEmulation* monitor, uint32_t** table) = nullptr;
  uint32_t (*monitor_variable_scope)(MonitorEmulation* monitor, const char* name, uint32_t* scope) = nullptr;
};
// Replaces the installed answers (an empty record removes them).
void SetAdapterHandleQueries(const AdapterHandleQueries& queries);
// Replaces the runtime handle's or the monitor handle's half of the installed answers.
void SetRuntimeHandleQueries(decltype(AdapterHandleQueries::runtime_legacy_color_table) colour_table,
                             decltype(AdapterHandleQueries::runtime_variable_scope) scope);
void SetMonitorHandleQueries(decltype(AdapterHandleQueries::monitor_legacy_color_table) colour_table,
                             decltype(AdapterHandleQueries::monitor_variable_scope) scope);

// The only variables whose changes reach the host (outputs of the project).
constexpr uint32_t kReportedVariableScope = 3;

}  // namespace VemticDll

// ---- The host's functions (all results and counts 32-bit unsigned).
typedef uint32_t (*FrameRenderedCallback_type)(uint32_t* pixels, uint32_t width, uint32_t height);
typedef void (*OnBeepCallback_type)(uint32_t duration, uint32_t frequency, uint32_t volume);
typedef void (*OnMultibeepStartCallback_type)(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                              uint32_t frequency2, uint32_t volume);
typedef void (*OnMultibeepStopCallback_type)(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                             uint32_t frequency2, uint32_t volume);
typedef uint32_t (*OnConfigurationReadCallback_type)(const char* key, char* value, uint32_t length);
typedef uint32_t (*OnConfigurationSetCallback_type)(const char* key, const char* value);
// name, value type (the engine's value tag), value text
typedef void (*VariableCallback_type)(const char* name, uint32_t type, const char* value);
typedef void (*MonitorEmulationDataCallback_type)(char* data, uint32_t size);
typedef void (*DatabaseCallback_type)(const char* statement);
typedef void (*CompileProgressCallback_type)(uint32_t progress, uint32_t* user);
typedef void (*VariableTransferCallback_type)(const char* names);

class DelphiFrameRenderedCallbackHandler : public PostScript::FrameRenderedCallbackHandler {
 public:
  DelphiFrameRenderedCallbackHandler(VemticDll::VemticRuntime* runtime, VemticDll::MonitorEmulation* monitor,
                                     FrameRenderedCallback_type callback)
      : runtime_(runtime), monitor_(monitor), callback_(callback) {}
  // Frames that arrive while a project is being prepared are dropped.
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override;
  // Palette indices become 32-bit pixels through the legacy colour table of the handle (the
  // built-in palette when no handle has one).
  uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) override;

 private:
  VemticDll::VemticRuntime* runtime_;
  VemticDll::MonitorEmulation* monitor_;
  FrameRenderedCallback_type callback_;
};

class DelphiAudioCallbackHandler : public PostScript::AudioCallbackHandler {
 public:
  DelphiAudioCallbackHandler(VemticDll::VemticRuntime* runtime, VemticDll::MonitorEmulation* monitor,
                             OnBeepCallback_type beep, OnMultibeepStartCallback_type start,
                             OnMultibeepStopCallback_type stop)
      : runtime_(runtime), monitor_(monitor), beep_(beep), start_(start), stop_(stop) {}
  void OnBeep(uint32_t duration, uint32_t frequency, uint32_t volume) override;
  void OnMultibeepStart(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                        uint32_t volume) override;
  void OnMultibeepStop(uint32_t duration1, uint32_t duration2, uint32_t frequency1, uint32_t frequency2,
                       uint32_t volume) override;

 private:
  // The handles it was registered on, kept like every adapter's; the beeps need neither.
  [[maybe_unused]] VemticDll::VemticRuntime* runtime_;
  [[maybe_unused]] VemticDll::MonitorEmulation* monitor_;
  OnBeepCallback_type beep_;
  OnMultibeepStartCallback_type start_;
  OnMultibeepStopCallback_type stop_;
};

class DelphiConfigurationCallbackHandler : public PostScript::ConfigurationCallbackHandler {
 public:
  DelphiConfigurationCallbackHandler(VemticDll::MonitorEmulation* monitor, OnConfigurationReadCallback_type read,
                                     OnConfigurationSetCallback_type set)
      : monitor_(monitor), read_(read), set_(set) {}
  void OnConfigurationRead(const char* key, char* buffer, uint32_t length) override;
  uint32_t OnConfigurationSet(const char* key, const char* value) override;
  // The same with the host's answer (0 without a host function).
  uint32_t ReadConfiguration(const char* key, char* buffer, uint32_t length);
  uint32_t SetConfiguration(const char* key, const char* value);

 private:
  // The handle it was registered on, kept like every adapter's; the host answers alone.
  [[maybe_unused]] VemticDll::MonitorEmulation* monitor_;
  OnConfigurationReadCallback_type read_;
  OnConfigurationSetCallback_type set_;
};

class DelphiVariableCallbackHandler : public PostScript::VariableCallbackHandler {
 public:
  DelphiVariableCallbackHandler(VariableCallback_type callback, VemticDll::VemticRuntime* runtime,
                                VemticDll::MonitorEmulation* monitor)
      : callback_(callback), runtime_(runtime), monitor_(monitor) {}
  // Only variables of the output scope reach the host.
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override;

 private:
  VariableCallback_type callback_;
  VemticDll::VemticRuntime* runtime_;
  VemticDll::MonitorEmulation* monitor_;
};

class DelphiMonitorEmulationDataCallbackHandler : public VemticDll::MonitorEmulationDataCallbackHandler {
 public:
  explicit DelphiMonitorEmulationDataCallbackHandler(MonitorEmulationDataCallback_type callback)
      : callback_(callback) {}
  void OnDataTransmit(char* data, uint32_t size) override;

 private:
  MonitorEmulationDataCallback_type callback_;
};

class DelphiDatabaseCallbackHandler : public PostScript::DatabaseCallbackHandler {
 public:
  explicit DelphiDatabaseCallbackHandler(DatabaseCallback_type callback) : callback_(callback) {}
  // The parts of a project's select become one statement text for the host.
  uint32_t OnSqlSelectEncountered(uint32_t id, const char* from, const char* select, const char* where,
                                  const char* into) override;

 private:
  DatabaseCallback_type callback_;
};

class DelphiCompileProgressCallbackHandler : public VemticDll::SteppedCompileProgressHandler {
 public:
  DelphiCompileProgressCallbackHandler(uint32_t stepLines, CompileProgressCallback_type callback, uint32_t* user)
      : SteppedCompileProgressHandler(stepLines), callback_(callback), user_(user) {}
  void OnProgressChanged(uint32_t progress, const std::string& file) override;

 private:
  CompileProgressCallback_type callback_;
  uint32_t* user_;
};

class DelphiVariableAccessCallbackHandler : public PostScript::VariableAccessCallbackHandler {
 public:
  DelphiVariableAccessCallbackHandler(VariableTransferCallback_type callback, VemticDll::VemticRuntime* runtime,
                                      VemticDll::MonitorEmulation* monitor)
      : callback_(callback), runtime_(runtime), monitor_(monitor) {}
  // names: one name, or several each ended by a line feed; each name reaches the host once.
  void OnVariableAccess(const char* names, const PostScript::GenericValue& value) override;

 private:
  VariableTransferCallback_type callback_;
  // The handles it was registered on, kept like every adapter's; names reach the host without them.
  [[maybe_unused]] VemticDll::VemticRuntime* runtime_;
  [[maybe_unused]] VemticDll::MonitorEmulation* monitor_;
  std::set<std::string> reported_;
};
