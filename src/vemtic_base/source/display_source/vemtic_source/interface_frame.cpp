/*
 * Helpers that format log lines, write them under a prototype string if their severity is enabled,
 * and fill or zero the caller's text buffers.
 */
#include "vemtic_source/interface_frame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vemtic_api {

std::string FormatLine(const char* format, ...) {
  // Thread-local, so that the callers on the host's several threads never share it.
  thread_local std::vector<char> buffer(kArgumentLineSize);
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf returns the length the whole text needs, so a longer line is cut to the buffer size
  // minus one.
  return std::string(buffer.data(), std::min(static_cast<size_t>(n), buffer.size() - 1));
}

void Record(vemtic::log::Severity severity, const char* prototype, const std::string& message) {
  if (!vemtic::log::Enabled(severity)) return;
  vemtic::log::Write(severity, prototype, 0, nullptr, message);
}

void ErrorIfFailed(const char* prototype, uint32_t rc, const std::string& line) {
  if (rc == 0) return;
  // The line is appended after formatting, so its percent signs are not read as conversions.
  Record(vemtic::log::Severity::error, prototype, FormatLine("rc=0x%.8x; ", rc) + line);
}

void CopyOut(const std::string& text, char* buffer, uint32_t length) {
  if (!buffer || length == 0) return;
  // One byte stays for the terminator: a length of 4 takes at most 3 characters.
  const size_t n = std::min(text.size(), static_cast<size_t>(length) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void ClearOut(char* buffer, uint32_t length) {
  if (buffer && length > 0) std::memset(buffer, 0, length);
}

}  // namespace vemtic_api
