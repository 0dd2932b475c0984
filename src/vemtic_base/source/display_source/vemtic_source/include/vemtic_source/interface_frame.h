#pragma once
// What every interface function shares: the INFO record of its call (function field: the
// prototype, message: the argument line), the ERROR record of a failing call, the catch that
// keeps exceptions inside the engine, and safe copies into the host's text buffers.
#include <cstdint>
#include <exception>
#include <string>

#include "display_std_lib/logging.h"
#include "syscheck/errorcode.h"

namespace vemtic_api {

// Argument lines longer than this are cut.
constexpr size_t kArgumentLineSize = 50000;

// Formats into the argument-line buffer (cut at kArgumentLineSize - 1 characters).
std::string FormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One record with the prototype as its function field and no source position.
void Record(vemtic::log::Severity severity, const char* prototype, const std::string& message);
inline void Info(const char* prototype, const std::string& line) {
  if (vemtic::log::Enabled(vemtic::log::Severity::info)) Record(vemtic::log::Severity::info, prototype, line);
}
// "rc=0x%.8x; " followed by the argument line, when rc is not 0.
void ErrorIfFailed(const char* prototype, uint32_t rc, const std::string& line);

// Runs the body; an exception becomes an ERROR record and the fallback result, so that no
// exception ever reaches the host.
template <typename Result, typename Body>
Result Guarded(const char* prototype, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    Record(vemtic::log::Severity::error, prototype, std::string("exception: ") + e.what());
  } catch (...) {
    Record(vemtic::log::Severity::error, prototype, "exception: unknown");
  }
  return fallback;
}
template <typename Body>
void GuardedVoid(const char* prototype, Body&& body) noexcept {
  Guarded<int>(prototype, 0, [&] {
    body();
    return 0;
  });
}

// The frame of a function with a result code: INFO with the argument line, the body (which
// gets the line for its value records), ERROR "rc=...; <line>" when the result is not 0.
template <typename LineFn, typename Body>
uint32_t CheckedCall(const char* prototype, LineFn&& make_line, Body&& body) noexcept {
  return Guarded<uint32_t>(prototype, kApiBadArgument, [&] {
    const std::string line = make_line();
    Info(prototype, line);
    const uint32_t rc = body(line);
    ErrorIfFailed(prototype, rc, line);
    return rc;
  });
}

// Copies at most length - 1 characters and a terminating NUL; nothing for a null buffer or
// length 0.
void CopyOut(const std::string& text, char* buffer, uint32_t length);
// Clears the whole buffer (null or length 0: nothing).
void ClearOut(char* buffer, uint32_t length);

}  // namespace vemtic_api
