// The engine interface's monitor-emulation functions: each logs its call and forwards to its
// emulation; the external-variable access and the callbacks of a monitor emulation.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "syscheck/errorcode.h"
#include "syscheck/taskinfo.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/callback_adapters.h"
#include "vemtic_source/interface_frame.h"
#include "vemtic_source/legacy_colors.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_interface.h"

using PostScript::GenericValue;
using vemtic::log::Severity;
using namespace vemtic_api;

namespace {

// Lets a host drive a monitor emulation through a handle. A call typically runs as a lambda inside
// Guarded, GuardedVoid or CheckedCall, logs its arguments before checking them, turns the handle
// into its MonitorEmulationPrivate and passes the work on. A handle is made once its project
// directory exists, is then started, fed and stopped, and has to end in
// DeleteMonitorEmulationHandle, which stops and releases the emulation before freeing it. Host
// callbacks are wrapped in adapter objects that the handle owns and the emulation is told about.
// Master data, mouse actions and keys also go to a trace file when one is set.
constexpr size_t kMaxProjectPath = 255;
const std::string kSeparator(74, '_');

// Passing a null pointer to a %s conversion is undefined, so log lines show this placeholder
// instead.
const char* OrNull(const char* text) { return text ? text : "(null)"; }
// %p expects a void*; the const is dropped for formatting and nothing is written through the
// result.
void* Ptr(const void* p) { return const_cast<void*>(p); }

// Trailing slashes are cut before the check, but a lone "/" is kept so that the root still counts.
// An empty path is no directory, and since stat follows links, a link to a directory is one.
bool DirectoryExists(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat info {};
  return !trimmed.empty() && ::stat(trimmed.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates every missing directory of the path (mode 0755).
errorcode_t MakeDirectoryPath(const std::string& path) {
  // Checked on the whole path before the first mkdir, so a path that is too long leaves no
  // half-made tree behind: 255 characters pass, 256 are refused.
  if (path.size() > kMaxProjectPath) return kFfsBadPath;
  // The search starts at index 1 so that a leading slash is not taken for an empty first part. For
  // "/a/b" the parts are "/a" and then, with slash at npos, the whole "/a/b"; the loop ends after
  // that last part.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // EEXIST is accepted because another process may create the directory between the check and
    // mkdir. It also comes back when a plain file has that name, so a result of 0 does not prove
    // that the last part is a directory.
    if (!part.empty() && !DirectoryExists(part) && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      // Directories made in earlier rounds stay in place when a later one fails.
      return static_cast<errorcode_t>(errno);
    }
    if (slash == std::string::npos) break;
  }
  return 0;
}

// Takes a null handle and answers null, so callers test one pointer before they touch the
// emulation.
MonitorEmulationPrivate* PrivateOf(MonitorEmulationHandle handle) { return handle ? &handle->Private() : nullptr; }

// A line of the terminal trace, while the emulation has a trace file.
void Trace(MonitorEmulationPrivate& emulation, uint32_t direction, const char* data, uint32_t size) {
  // An empty file name means that tracing is off.
  const std::string file = emulation.GetTraceFile();
  if (!file.empty()) TerminalDataToFile(file.c_str(), direction, data, size);
}

// The adapters ask the monitor handle they were registered on for its colour table and scopes.
void InstallAdapterQueries() {
  // The queries are static on VemticDll and shared by all monitors, so they are installed once per
  // process; threads registering callbacks at the same time wait until that is done.
  static std::once_flag once;
  std::call_once(once, [] {
    // The colour query ignores its monitor argument, so it answers alike for any handle, while the
    // scope query asks the emulation of the monitor it is given.
    VemticDll::SetMonitorHandleQueries(
        [](VemticDll::MonitorEmulation*, uint32_t** table) { return ReadLegacyColorTable(table); },
        [](VemticDll::MonitorEmulation* monitor, const char* name, uint32_t* scope) {
          return monitor ? monitor->Private().GetVariableType(name, scope) : kApiBadArgument;
        });
  });
}

// Writes a value's type and text for the host.
void ValueOut(const GenericValue& value, enum_datatype& type, char* buffer, uint32_t length, std::string* text) {
  *text = value.toString();
  type = value.GetType();
  // The host buffer is filled under its own length; the full text stays in *text, so the caller
  // can log it whatever the size of the buffer.
  CopyOut(*text, buffer, length);
}

}  // namespace

// ---- monitor emulation ----

VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char* project_path, enum_login_mode login_mode,
                                                          sint32_t width, sint32_t height,
                                                          enum_rendering_engine engine, bool_t portrait) {
  // Hands on an empty terminal factory and leaves services to its default.
  return CreateMonitorEmulationHandle(project_path, login_mode, width, height, engine, portrait,
                                      MonitorTerminalFactory{});
}

// Answers a new handle that the caller owns, or null when there is no usable project directory. A
// non-null handle does not yet mean that the emulation came up: that is read from StartStatus, as
// CreateMonitorEmulation does.
VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char* project_path, enum_login_mode login_mode,
                                                          sint32_t width, sint32_t height,
                                                          enum_rendering_engine engine, bool_t portrait,
                                                          const MonitorTerminalFactory& terminals,
                                                          const RuntimeContainerServices* services) {
  // The text names the six parameters of the shorter overload, so the log reads the same whichever
  // of the two was called.
  static const char* const kPrototype =
      "VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char*, enum_login_mode, sint32_t, sint32_t, "
      "enum_rendering_engine, bool_t)";
  return Guarded<VemticDll::MonitorEmulation*>(kPrototype, nullptr, [&]() -> VemticDll::MonitorEmulation* {
    (void)taskinfo_init();  // always 0: a watchdog queue it cannot open is logged there
    // A null path is treated as an empty one; neither creates a directory, and both end in a null
    // handle.
    const std::string path = project_path ? project_path : "";
    Info(kPrototype, kSeparator);
    Info(kPrototype, FormatLine("project_path=%s; login_mode=%d; width=%d; height=%d; ps_rendering_engine_type=%d",
                                path.c_str(), login_mode, width, height, engine));
    // Stays 0 if no directory had to be made, which keeps the second error line below out of the
    // log for an empty path.
    errorcode_t made = 0;
    if (!path.empty() && !DirectoryExists(path)) {
      Info(kPrototype, FormatLine("project_path does not exist - created: %s", path.c_str()));
      made = MakeDirectoryPath(path);
    }
    VemticDll::MonitorEmulation* handle = nullptr;
    // The directory is looked up again instead of relying on made: if the last part of the path is
    // a plain file, MakeDirectoryPath answers 0 through EEXIST, and this test still refuses it.
    if (!path.empty() && DirectoryExists(path)) {
      handle = new VemticDll::MonitorEmulation(path.c_str(), login_mode, width, height, engine, portrait,
                                               MonitorQueueNames{}, terminals, services);
    } else {
      Record(Severity::error, kPrototype, FormatLine("project_path creation failed: %s", path.c_str()));
      // Why: an errno of mkdir, or the path being too long.
      if (made != 0) Record(Severity::error, kPrototype, FormatLine("making the directories answered 0x%.8x", made));
    }
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    return handle;
  });
}

// An owning pointer with this deleter therefore stops and releases the emulation, where a plain
// delete would skip both steps.
void MonitorEmulationDeleter::operator()(VemticDll::MonitorEmulation* emulation) const {
  DeleteMonitorEmulationHandle(emulation);
}

// Turns the two-step check, a null handle and then the start status, into one result: either an
// owned emulation or a status with its fault text. A handle whose start failed does not reach the
// caller.
MonitorEmulationMade CreateMonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width,
                                            int32_t height, uint32_t engine, uint32_t portrait,
                                            const MonitorTerminalFactory& terminals,
                                            const RuntimeContainerServices* services) {
  VemticDll::MonitorEmulation* handle =
      CreateMonitorEmulationHandle(project_path, login_mode, width, height, engine, portrait, terminals, services);
  // There is no emulation to ask for a reason here, so the fault text stays empty; the cause is in
  // the log.
  if (!handle) return {vemtic::Status(kApiBadArgument), {}};
  const vemtic::Status status = handle->Private().StartStatus();
  // Ownership passes to the smart pointer, so the caller must not delete the raw handle as well.
  if (status.ok()) return {MonitorEmulationPtr(handle), {}};
  // Status and fault are collected before the handle is deleted, because Private() cannot be
  // reached afterwards.
  MonitorEmulationMade fault{status, handle->Private().StartFault()};
  // It goes as a host deletes a handle, with the same log.
  DeleteMonitorEmulationHandle(handle);
  return fault;
}

// Runs outside Guarded and writes no log line. No copy of the text is made for the host, so the
// pointer must not be used once the handle is deleted.
const char* GetMonitorEmulationStartFault(MonitorEmulationHandle handle) {
  const MonitorEmulationPrivate* emulation = PrivateOf(handle);
  return emulation ? emulation->StartFault().c_str() : "no monitor emulation";
}

void StartMonitorEmulation(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "void StartMonitorEmulation(MonitorEmulationHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    // With no return value to carry an error, a null handle shows up only as a null pointer in the
    // log line above.
    if (MonitorEmulationPrivate* emulation = PrivateOf(handle)) emulation->Start();
  });
}

void RestartMonitorEmulation(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "void RestartMonitorEmulation(MonitorEmulationHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    if (MonitorEmulationPrivate* emulation = PrivateOf(handle)) emulation->Restart();
  });
}

// Besides the host, DeleteMonitorEmulationHandle calls this too, so a changed result or side
// effect here also reaches deletion.
uint32_t StopMonitorEmulation(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "uint32_t StopMonitorEmulation(MonitorEmulationHandle)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    return emulation ? emulation->Stop() : kApiBadArgument;
  });
}

// The order matters: stop first, then release, then free. The callback adapters belong to the
// handle, so they still exist while the emulation is stopping and letting go.
void DeleteMonitorEmulationHandle(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "void DeleteMonitorEmulationHandle(MonitorEmulationHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    if (!handle) return;
    // Going through the interface function gives the stop its own log line. Its answer is dropped,
    // so the deletion goes on even when stopping reports an error.
    StopMonitorEmulation(handle);
    handle->Private().Release(kMonitorReleaseGuard);
    delete handle;
  });
}

uint32_t SetMonitorEmulationDeferredRenderingTimeout(MonitorEmulationHandle handle, uint32_t timeout_ms) {
  static const char* const kPrototype =
      "uint32_t SetMonitorEmulationDeferredRenderingTimeout(MonitorEmulationHandle, uint32_t)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("handle=%p, deferred_rendering_timeout_ms=%d", static_cast<void*>(handle),
                                static_cast<int>(timeout_ms)));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    if (!emulation) return kApiBadArgument;
    // The host's unsigned value is passed on as signed, so anything above 2147483647 arrives
    // negative: 4294967295 becomes -1, which is also what the log line shows.
    return emulation->SetDeferredRenderingTimeout(static_cast<int32_t>(timeout_ms));
  });
}

uint32_t SendDataToMonitorEmulation(MonitorEmulationHandle handle, uint8_t* data, uint32_t size) {
  static const char* const kPrototype = "uint32_t SendDataToMonitorEmulation(MonitorEmulationHandle, uint8_t*, uint32_t)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    // Every block from the master passes here: its line is built only at exactly DEBUG.
    if (vemtic::log::Level() == Severity::debug) {
      // This runs before the arguments are checked, so a null block is formatted with size 0 and
      // its memory is not read.
      const std::string text = TerminalEscapeData(reinterpret_cast<const char*>(data), data ? size : 0, 0);
      Record(Severity::debug, kPrototype,
             FormatLine("handle=%p; size=%d; data=%s", static_cast<void*>(handle), static_cast<int>(size),
                        text.c_str()));
    }
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    // A null pointer is refused only together with a size above 0; null with size 0 passes as an
    // empty block.
    if (!emulation || (!data && size > 0)) return kApiBadArgument;
    // Traced before the emulation sees it, so the file holds the block even if the emulation then
    // answers with an error.
    Trace(*emulation, kTraceFromMaster, reinterpret_cast<const char*>(data), size);
    return emulation->SendDataToMonitorEmulation(data, size);
  });
}

uint32_t MonitorEmulationMouseAction(MonitorEmulationHandle handle, sint32_t x, sint32_t y,
                                     enum_mouse_touch_action action) {
  static const char* const kPrototype =
      "uint32_t MonitorEmulationMouseAction(MonitorEmulationHandle, sint32_t, sint32_t, enum_mouse_touch_action)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("x=%d; y=%d; action_type=%d", x, y, action));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    if (!emulation) return kApiBadArgument;
    // The emulation counts 0 press, 1 release, 2 move; any unknown host action is a press.
    const uint32_t own = action == kTouchRelease ? 1u : action == kTouchMove ? 2u : 0u;
    char text[100];
    // The third number is 1 for a press and 0 for the rest: a press at 120,80 gives "120,80,1", a
    // release or a move there "120,80,0". Three 32-bit numbers with commas need at most 35
    // characters, so n stays below the buffer size.
    const int n = std::snprintf(text, sizeof text, "%d,%d,%d", x, y, own == 0 ? 1 : 0);
    Trace(*emulation, kTraceMouse, text, static_cast<uint32_t>(n));
    // The emulation gets the translated number, not the host's action value, which is the one in
    // the log.
    return emulation->MouseAction(x, y, own);
  });
}

uint32_t SendKeyToMonitorEmulation(MonitorEmulationHandle handle, char key) {
  static const char* const kPrototype = "uint32_t SendKeyToMonitorEmulation(MonitorEmulationHandle, char)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("key=%c", key));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    if (!emulation) return kApiBadArgument;
    // The key is passed as a block of one byte; the explicit size means that no terminating zero
    // is needed.
    Trace(*emulation, kTraceKey, &key, 1);
    return emulation->Keyboard(key);
  });
}

uint32_t ConfigureMonitorEmulation(MonitorEmulationHandle handle, const char* key, const char* value) {
  static const char* const kPrototype =
      "uint32_t ConfigureMonitorEmulation(MonitorEmulationHandle, const char*, const char*)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("key=%s; value=%s", key ? key : "(null)", value ? value : "(null)"));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    // Null is refused for either text, while an empty string goes through to Configure.
    if (!emulation || !key || !value) return kApiBadArgument;
    return emulation->Configure(key, value);
  });
}

// ---- download screen ----

void ScreenAddDownloadText(const char* section, const char* text) {
  static const char* const kPrototype = "void ScreenAddDownloadText(const char*, const char*)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("write to screen text: section=%s; text=%s", section ? section : "(null)",
                                text ? text : "(null)"));
    // There is no handle here: the text goes to whichever container is registered with the engine
    // at the time of the call. A null section or text is replaced for the log alone and is passed
    // on as null.
    MonitorEmulationPrivate::ScreenAddDownloadText(vemtic::engine::RegisteredContainer(), section, text);
  });
}

void ScreenAddDownloadBar(enum_screen_bar_mode mode, const char* section, int value) {
  static const char* const kPrototype = "void ScreenAddDownloadBar(enum_screen_bar_mode, const char*, int)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("write to screen bar: type=%d; section=%s; value=%d", static_cast<int>(mode),
                                section ? section : "(null)", value));
    // Finds its target through the registered container as well, and hands on mode, section and
    // value unchecked.
    MonitorEmulationPrivate::ScreenAddDownloadBar(vemtic::engine::RegisteredContainer(), mode, section, value);
  });
}

// ---- external variables of a monitor emulation ----

uint32_t ExtVarInterfaceGetVariable(MonitorEmulationHandle handle, const char* identifier, enum_datatype& type,
                                    char* value, uint32_t length) {
  static const char* const kPrototype =
      "uint32_t ExtVarInterfaceGetVariable(MonitorEmulationHandle, const char*, enum_datatype&, char*, uint32_t)";
  // The first lambda builds the argument line; the second does the work and receives a line, to
  // which it adds the result.
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, identifier=%s", Ptr(handle), OrNull(identifier)); },
      [&](const std::string& line) -> uint32_t {
        // Comes before the checks, so the host's buffer is handled on the failing paths too. type,
        // in contrast, is written only after a successful read, so the host must not use it after
        // an error.
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        GenericValue read;
        // Any non-zero code goes straight back to the host, and the line with type and value is
        // not written.
        if (const errorcode_t rc = handle->Private().ExtVarInterfaceGetVariable(identifier, read)) return rc;
        std::string text;
        ValueOut(read, type, value, length, &text);
        // Uses the full text rather than the host's buffer, so the log does not depend on the
        // length the host passed.
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t ExtVarInterfaceSetVariable(MonitorEmulationHandle handle, const char* identifier, const char* value) {
  return CheckedCall(
      "uint32_t ExtVarInterfaceSetVariable(MonitorEmulationHandle, const char*, const char*)",
      [&] { return FormatLine("handle=%p, identifier=%s, value=%s", Ptr(handle), OrNull(identifier), OrNull(value)); },
      [&](const std::string&) -> uint32_t {
        if (!handle) return kApiBadArgument;
        // identifier and value are not checked for null here; OrNull covers the log line only.
        return handle->Private().ExtVarInterfaceSetVariable(identifier, value);
      });
}

// A new adapter kept by the monitor handle, filed by the emulation; the emulation's answer.
template <typename Adapter, typename... Args>
static uint32_t AdoptOnMonitor(MonitorEmulationHandle handle, Args... args) {
  // Tested before the adapter is built, since without a handle there would be no owner for it.
  if (!handle) return kApiBadArgument;
  // Has to come before the adapter is filed, because a callback may need the colour table or a
  // scope as soon as it is registered.
  InstallAdapterQueries();
  // Adopt takes the ownership, and what it returns is filed with the emulation. Each call builds a
  // new adapter, and a null callback is wrapped like any other rather than taken as a wish to
  // unregister.
  return handle->Private().SetCallbackHandler(handle->Adopt(std::make_unique<Adapter>(args...)));
}

uint32_t ExtVarInterfaceSetVariableCallback(MonitorEmulationHandle handle, VariableCallback_type callback) {
  return CheckedCall(
      "uint32_t ExtVarInterfaceSetVariableCallback(MonitorEmulationHandle, VariableCallback_type)",
      [&] { return FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)); },
      [&](const std::string&) {
        // The runtime argument is a typed null because this adapter is tied to a monitor handle
        // instead. The handle appears twice: first as the owner, then as a constructor argument.
        return AdoptOnMonitor<DelphiVariableCallbackHandler>(handle, callback,
                                                             static_cast<VemticDll::VemticRuntime*>(nullptr), handle);
      });
}

uint32_t ExtVarInterfaceSetVariableTransferCallback(MonitorEmulationHandle handle,
                                                    VariableTransferCallback_type callback) {
  return CheckedCall(
      "uint32_t ExtVarInterfaceSetVariableTransferCallback(MonitorEmulationHandle, VariableTransferCallback_type)",
      [&] { return FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)); },
      [&](const std::string&) {
        // Same argument order as for the variable callback: callback, runtime, monitor handle.
        return AdoptOnMonitor<DelphiVariableAccessCallbackHandler>(
            handle, callback, static_cast<VemticDll::VemticRuntime*>(nullptr), handle);
      });
}

// ---- callbacks of a monitor emulation ----

uint32_t SetMonitorEmulationFrameRenderedCallback(MonitorEmulationHandle handle, FrameRenderedCallback_type callback) {
  static const char* const kPrototype =
      "uint32_t SetMonitorEmulationFrameRenderedCallback(MonitorEmulationHandle, FrameRenderedCallback_type)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)));
    // Here the order is runtime, handle, callback, unlike the variable adapters; the arguments go
    // to the constructor just as they are listed.
    return AdoptOnMonitor<DelphiFrameRenderedCallbackHandler>(handle, static_cast<VemticDll::VemticRuntime*>(nullptr),
                                                              handle, callback);
  });
}

uint32_t SetMonitorEmulationDataReceiveCallback(MonitorEmulationHandle handle,
                                                MonitorEmulationDataCallback_type callback) {
  static const char* const kPrototype =
      "uint32_t SetMonitorEmulationDataReceiveCallback(MonitorEmulationHandle, MonitorEmulationDataCallback_type)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)));
    // This adapter is built from the callback alone and gets neither a runtime nor the handle.
    return AdoptOnMonitor<DelphiMonitorEmulationDataCallbackHandler>(handle, callback);
  });
}

void SetMonitorEmulationAudioCallbacks(MonitorEmulationHandle handle, OnBeepCallback_type beep,
                                       OnMultibeepStartCallback_type multibeep_start,
                                       OnMultibeepStopCallback_type multibeep_stop) {
  static const char* const kPrototype =
      "void SetMonitorEmulationAudioCallbacks(MonitorEmulationHandle, OnBeepCallback_type, "
      "OnMultibeepStartCallback_type, OnMultibeepStopCallback_type)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p; callbackBeep=%p; CallbackMultibeepStart=%p; CallbackMultibeepStop=%p",
                                Ptr(handle), reinterpret_cast<void*>(beep), reinterpret_cast<void*>(multibeep_start),
                                reinterpret_cast<void*>(multibeep_stop)));
    // The three callbacks share one adapter, so a host registers them together in one call. The
    // answer is dropped, and a null handle is not reported back.
    AdoptOnMonitor<DelphiAudioCallbackHandler>(handle, static_cast<VemticDll::VemticRuntime*>(nullptr), handle, beep,
                                               multibeep_start, multibeep_stop);
  });
}

void SetMonitorEmulationConfigurationCallback(MonitorEmulationHandle handle, OnConfigurationReadCallback_type read,
                                              OnConfigurationSetCallback_type set) {
  static const char* const kPrototype =
      "void SetMonitorEmulationConfigurationCallback(MonitorEmulationHandle, OnConfigurationReadCallback_type, "
      "OnConfigurationSetCallback_type)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p; OnConfigurationRead=%p; OnConfigurationSet=%p", Ptr(handle),
                                reinterpret_cast<void*>(read), reinterpret_cast<void*>(set)));
    // The first handle is the owner, the second the adapter's own argument; read and set are
    // likewise filed as a pair.
    AdoptOnMonitor<DelphiConfigurationCallbackHandler>(handle, handle, read, set);
  });
}
