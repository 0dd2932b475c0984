// The engine interface's service functions, the monitor-emulation functions and the trace
// functions: each logs its call and forwards to the emulation or the trace writer.
#include "vemtic_source/vemtic_interface.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "display_osal/display_osal.h"
#include "interface_frame.h"
#include "message_stack/msgstack.h"
#include "syscheck/taskinfo.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_compiler.h"

using vemtic::log::Severity;
using namespace vemtic_api;

namespace {

constexpr uint32_t kMessageFlags = 0x4700a000;
constexpr errorcode_t kPathTooLong = 0x4b0000ac;
constexpr size_t kMaxProjectPath = 255;
const std::string kSeparator(74, '_');

// The result texts: one per calling thread, so that the text a caller got stays its own until
// that thread asks again (the host asks from its main, network and emulation threads).
thread_local char g_version_text[20];
thread_local char g_error_text[640];

bool DirectoryExists(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat info {};
  return !trimmed.empty() && ::stat(trimmed.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates every missing directory of the path (mode 0755).
errorcode_t MakeDirectoryPath(const std::string& path) {
  if (path.size() > kMaxProjectPath) return kPathTooLong;
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && !DirectoryExists(part) && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return static_cast<errorcode_t>(errno);
    }
    if (slash == std::string::npos) break;
  }
  return 0;
}

MonitorEmulationPrivate* PrivateOf(MonitorEmulationHandle handle) { return handle ? &handle->Private() : nullptr; }

// A line of the terminal trace, while the emulation has a trace file.
void Trace(MonitorEmulationPrivate& emulation, uint32_t direction, const char* data, uint32_t size) {
  const std::string file = emulation.GetTraceFile();
  if (!file.empty()) TerminalDataToFile(file.c_str(), direction, data, size);
}

}  // namespace

// ---- service functions ----

const char* GetVemticDllVersion() {
  static const char* const kPrototype = "const char* GetVemticDllVersion()";
  return Guarded<const char*>(kPrototype, "", [&] {
    CopyOut(VemticDll::kCompilerVersion, g_version_text, sizeof g_version_text);
    Info(kPrototype, FormatLine("version=%s", g_version_text));
    return static_cast<const char*>(g_version_text);
  });
}

const char* ResolveErrorCode(uint32_t code) {
  static const char* const kPrototype = "const char* ResolveErrorCode(uint32_t)";
  return Guarded<const char*>(kPrototype, "", [&] {
    Info(kPrototype, FormatLine("rc=0x%.8x", code));
    static std::once_flag once;
    std::call_once(once, [] { msgstack_init(); });
    const msgstack_entry_t record{kMessageFlags, 0, code, 0, 0};
    char text[sizeof g_error_text];
    uint32_t flags = 0;
    if (msg_format_text(text, sizeof text, 8, &record, nullptr, &flags) != 0) text[0] = '\0';
    CopyOut(text, g_error_text, sizeof g_error_text);
    return static_cast<const char*>(g_error_text);
  });
}

void ConfigureLogger(const char* file, enum_logger_levels level) {
  static const char* const kPrototype = "void ConfigureLogger(const char*, enum_logger_levels)";
  GuardedVoid(kPrototype, [&] { Info(kPrototype, FormatLine("file=%s; level=%d", file ? file : "(null)", level)); });
}

void ConfigureLoggerCallback(VemticDllLogCallback_type callback, enum_logger_levels level) {
  static const char* const kPrototype = "void ConfigureLoggerCallback(VemticDllLogCallback_type, enum_logger_levels)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("callback=%p; level=%d", reinterpret_cast<void*>(callback), level));
  });
}

void WriteLog(enum_logger_levels level, const char* text) {
  static const char* const kPrototype = "void WriteLog(enum_logger_levels, const char*)";
  GuardedVoid(kPrototype, [&] {
    // Levels past VERB are written as VERB.
    const int severity = level >= 5 ? static_cast<int>(Severity::verbose) : static_cast<int>(level) + 1;
    Record(static_cast<Severity>(severity), kPrototype, text ? text : "(null)");
  });
}

uint32_t PingHost(const char* address, uint32_t wait_ms) {
  return Guarded<uint32_t>("uint32_t PingHost(const char*, uint32_t)", 1, [&] {
    if (!address) return 1u;
    const int wait = wait_ms > 0x7fffffffu ? 0x7fffffff : static_cast<int>(wait_ms);
    return osal_ping(address, 1, wait) == 0 ? 0u : 1u;
  });
}

// ---- monitor emulation ----

VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char* project_path, enum_login_mode login_mode,
                                                          sint32_t width, sint32_t height,
                                                          enum_rendering_engine engine, bool_t portrait) {
  static const char* const kPrototype =
      "VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char*, enum_login_mode, sint32_t, sint32_t, "
      "enum_rendering_engine, bool_t)";
  return Guarded<VemticDll::MonitorEmulation*>(kPrototype, nullptr, [&]() -> VemticDll::MonitorEmulation* {
    taskinfo_init();
    const std::string path = project_path ? project_path : "";
    Info(kPrototype, kSeparator);
    Info(kPrototype, FormatLine("project_path=%s; login_mode=%d; width=%d; height=%d; ps_rendering_engine_type=%d",
                                path.c_str(), login_mode, width, height, engine));
    if (!path.empty() && !DirectoryExists(path)) {
      Info(kPrototype, FormatLine("project_path does not exist - created: %s", path.c_str()));
      MakeDirectoryPath(path);
    }
    VemticDll::MonitorEmulation* handle = nullptr;
    if (!path.empty() && DirectoryExists(path)) {
      handle = new VemticDll::MonitorEmulation(path.c_str(), login_mode, width, height, engine, portrait);
    } else {
      Record(Severity::error, kPrototype, FormatLine("project_path creation failed: %s", path.c_str()));
    }
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    return handle;
  });
}

const char* GetMonitorEmulationStartFault(MonitorEmulationHandle handle) {
  const MonitorEmulationPrivate* emulation = PrivateOf(handle);
  return emulation ? emulation->StartFault().c_str() : "no monitor emulation";
}

void StartMonitorEmulation(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "void StartMonitorEmulation(MonitorEmulationHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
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

uint32_t StopMonitorEmulation(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "uint32_t StopMonitorEmulation(MonitorEmulationHandle)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    return emulation ? emulation->Stop() : kApiBadArgument;
  });
}

void DeleteMonitorEmulationHandle(MonitorEmulationHandle handle) {
  static const char* const kPrototype = "void DeleteMonitorEmulationHandle(MonitorEmulationHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", static_cast<void*>(handle)));
    if (!handle) return;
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
    return emulation->SetDeferredRenderingTimeout(static_cast<int32_t>(timeout_ms));
  });
}

uint32_t SendDataToMonitorEmulation(MonitorEmulationHandle handle, uint8_t* data, uint32_t size) {
  static const char* const kPrototype = "uint32_t SendDataToMonitorEmulation(MonitorEmulationHandle, uint8_t*, uint32_t)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    // Every block from the master passes here: its line is built only at exactly DEBUG.
    if (vemtic::log::Level() == Severity::debug) {
      const std::string text = TerminalEscapeData(reinterpret_cast<const char*>(data), data ? size : 0, 0);
      Record(Severity::debug, kPrototype,
             FormatLine("handle=%p; size=%d; data=%s", static_cast<void*>(handle), static_cast<int>(size),
                        text.c_str()));
    }
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    if (!emulation || (!data && size > 0)) return kApiBadArgument;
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
    const int n = std::snprintf(text, sizeof text, "%d,%d,%d", x, y, own == 0 ? 1 : 0);
    Trace(*emulation, kTraceMouse, text, static_cast<uint32_t>(n));
    return emulation->MouseAction(x, y, own);
  });
}

uint32_t SendKeyToMonitorEmulation(MonitorEmulationHandle handle, char key) {
  static const char* const kPrototype = "uint32_t SendKeyToMonitorEmulation(MonitorEmulationHandle, char)";
  return Guarded<uint32_t>(kPrototype, kApiBadArgument, [&] {
    Info(kPrototype, FormatLine("key=%c", key));
    MonitorEmulationPrivate* emulation = PrivateOf(handle);
    if (!emulation) return kApiBadArgument;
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
    if (!emulation || !key || !value) return kApiBadArgument;
    return emulation->Configure(key, value);
  });
}

// ---- terminal trace ----

uint32_t TerminalCommentToFile(const char* file, const char* text) {
  static const char* const kPrototype = "uint32_t TerminalCommentToFile(const char*, const char*)";
  return Guarded<uint32_t>(kPrototype, kTraceFileError, [&] {
    Info(kPrototype, FormatLine("logfile=%s; data=%s", file ? file : "(null)", text ? text : "(null)"));
    if (!text) text = "";
    return TerminalDataToFile(file, kTraceComment, text, static_cast<uint32_t>(std::strlen(text)));
  });
}

uint32_t TerminalTraceLineToData(char* line, uint32_t* size, uint32_t* x, uint32_t* y, uint32_t* pressed,
                                 uint32_t* direction, char* error, uint32_t error_length) {
  return Guarded<uint32_t>(
      "uint32_t TerminalTraceLineToData(char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, char*, "
      "uint32_t)",
      static_cast<uint32_t>(-1), [&] {
        bool is_pressed = false;
        std::string reason;
        const int32_t rc = TerminalParseTraceLine(line, size, x, y, &is_pressed, direction, &reason);
        if (pressed) *pressed = is_pressed ? 1 : 0;
        CopyOut(reason, error, error_length);
        return static_cast<uint32_t>(rc);
      });
}

uint32_t TerminalDataToTraceText(uint32_t direction, const char* data, uint32_t size, char* text,
                                 uint32_t text_length) {
  return Guarded<uint32_t>(
      "uint32_t TerminalDataToTraceText(uint32_t, const char*, uint32_t, char*, uint32_t)", kApiBadArgument,
      [&] {
        if (!text || text_length == 0) return 0u;
        const std::string out = direction <= kTraceKey ? TerminalEscapeData(data, size, 0)
                                                       : std::string(data ? data : "", data ? size : 0);
        CopyOut(out, text, text_length);
        // The last byte ends the text even when the text is shorter than the buffer.
        text[text_length - 1] = '\0';
        return 0u;
      });
}

// ---- download screen ----

void ScreenAddDownloadText(const char* section, const char* text) {
  static const char* const kPrototype = "void ScreenAddDownloadText(const char*, const char*)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("write to screen text: section=%s; text=%s", section ? section : "(null)",
                                text ? text : "(null)"));
    MonitorEmulationPrivate::ScreenAddDownloadText(section, text);
  });
}

void ScreenAddDownloadBar(enum_screen_bar_mode mode, const char* section, int value) {
  static const char* const kPrototype = "void ScreenAddDownloadBar(enum_screen_bar_mode, const char*, int)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("write to screen bar: type=%d; section=%s; value=%d", static_cast<int>(mode),
                                section ? section : "(null)", value));
    MonitorEmulationPrivate::ScreenAddDownloadBar(mode, section, value);
  });
}
