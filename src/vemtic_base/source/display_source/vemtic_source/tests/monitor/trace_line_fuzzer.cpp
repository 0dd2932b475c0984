// libFuzzer target: any bytes as one trace line. The parser must never read or write outside
// the line, and the bytes it decodes must come back unchanged through a written line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vemtic_source/terminal_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  uint32_t length = 0, x = 0, y = 0, direction = 0;
  bool pressed = false;
  std::string error;
  if (TerminalParseTraceLine(line.data(), &length, &x, &y, &pressed, &direction, &error) != 0) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (length > size) std::abort();
  if (direction > kTraceKey) return 0;
  const std::string decoded(line.data(), length);
  std::string again = "000000001 " + std::string(direction == 0 ? "M2DLL> " : direction == 1 ? "DLL2M> " : "KEY>   ") +
                      TerminalEscapeData(decoded.data(), length, 0);
  std::vector<char> copy(again.begin(), again.end());
  copy.push_back('\0');
  uint32_t length2 = 0, direction2 = 9;
  if (TerminalParseTraceLine(copy.data(), &length2, &x, &y, &pressed, &direction2, &error) != 0) std::abort();
  if (direction2 != direction || std::string(copy.data(), length2) != decoded) std::abort();
  return 0;
}
