// The engine interface's service functions and the trace functions: each logs its call and
// forwards to the trace writer. The monitor-emulation functions live with the emulation.
#include "vemtic_source/vemtic_interface.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "display_osal/display_osal.h"
#include "vemtic_source/interface_frame.h"
#include "message_stack/msgstack.h"
#include "syscheck/taskinfo.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_compiler.h"

using vemtic::log::Severity;
using namespace vemtic_api;

namespace {

constexpr uint32_t kMessageFlags = 0x4700a000;

// The result texts: one per calling thread, so that the text a caller got stays its own until
// that thread asks again (the host asks from its main, network and emulation threads).
thread_local char g_version_text[20];
thread_local char g_error_text[640];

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
    // Only the ring is needed for the text; a ring set up before answers "initialised".
    std::call_once(once, [] { (void)msgstack_init(); });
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

// ---- terminal trace ----

uint32_t TerminalCommentToFile(const char* file, const char* text) {
  static const char* const kPrototype = "uint32_t TerminalCommentToFile(const char*, const char*)";
  return Guarded<uint32_t>(kPrototype, FILE_ERR_SET_TIMES, [&] {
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
