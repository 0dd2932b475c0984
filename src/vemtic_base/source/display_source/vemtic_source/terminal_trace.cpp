#include "vemtic_source/terminal_trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_std_lib/clock.h"

namespace {

const char* const kTags[] = {"M2DLL> ", "DLL2M> ", "KEY>   ", "MOUSE> ", "IGNORE>"};
constexpr size_t kTagWidth = 7;

const char* TagOf(uint32_t direction) { return direction < 4 ? kTags[direction] : kTags[4]; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(const char* text) {
  for (; *text; ++text) {
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// The direction whose tag starts the text (trailing blanks of the tag may be missing at the
// end of the line); -1 when none does. *width is the tag's length in the text.
int MatchTag(const char* text, size_t* width) {
  for (int d = 0; d < 5; ++d) {
    const char* tag = kTags[d];
    size_t core = std::strcspn(tag, " ");
    if (std::strncmp(text, tag, core) != 0) continue;
    size_t n = core;
    while (n < kTagWidth && text[n] == ' ') ++n;
    *width = n;
    return d;
  }
  return -1;
}

}  // namespace

std::string TerminalEscapeData(const char* data, uint32_t size, uint32_t percent_flag) {
  std::string out;
  if (!data) return out;
  out.reserve(size);
  for (uint32_t k = 0; k < size; ++k) {
    const unsigned char c = static_cast<unsigned char>(data[k]);
    if (c < 32) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%.2x", c);
      out += hex;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '%' && percent_flag == 1) {
      out += "%%";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

uint32_t TerminalDataToFile(const char* path, uint32_t direction, const char* data, uint32_t size) {
  if (!path) return kTraceFileError;
  std::FILE* file = std::fopen(path, "ab");
  if (!file) return kTraceFileError;
  std::string line;
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%.9d ", static_cast<int>(vemtic::MonotonicMs() % 1000000000ULL));
  line += stamp;
  line += TagOf(direction);
  if (direction <= kTraceKey) {
    line += TerminalEscapeData(data, size, 0);
  } else if (data) {
    line.append(data, size);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return 0;
}

int32_t TerminalParseTraceLine(char* line, uint32_t* size, uint32_t* x, uint32_t* y, bool* pressed,
                               uint32_t* direction, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    if (size) *size = 0;
    return -1;
  };
  if (size) *size = 0;
  if (!line || IsBlank(line)) {
    if (direction) *direction = kTraceComment;
    return 0;
  }
  // The line end is not part of the data.
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';

  const char* space = std::strchr(line, ' ');
  if (!space) return fail("ERROR: page data start after time index not found (no space character in data)");
  const char* body = space + 1;
  size_t tag_width = 0;
  const int found = MatchTag(body, &tag_width);
  if (found < 0) return fail("ERROR: position 0: Missing type specifier (M2DLL>, DLL2M>, KEY>, MOUSE>, IGNORE>)");
  const uint32_t dir = static_cast<uint32_t>(found);
  const char* data = body + tag_width;
  const size_t data_offset = static_cast<size_t>(data - line);

  if (dir == kTraceMouse) {
    long values[3] = {0, 0, 0};
    const char* p = data;
    for (int k = 0; k < 3; ++k) {
      char* end = nullptr;
      values[k] = std::strtol(p, &end, 10);
      if (end == p || (k < 2 && *end != ',')) {
        return fail("ERROR: position " + std::to_string(p - data) + ": mouse data must be x,y,pressed");
      }
      p = end + (k < 2 ? 1 : 0);
    }
    if (x) *x = static_cast<uint32_t>(values[0]);
    if (y) *y = static_cast<uint32_t>(values[1]);
    if (pressed) *pressed = values[2] != 0;
    if (direction) *direction = dir;
    return 0;
  }

  // Decoded bytes are never longer than their text, so they are written over the line.
  size_t out = 0;
  const bool escaped = dir <= kTraceKey;
  for (size_t k = data_offset; k < length; ++k) {
    char c = line[k];
    if (escaped && c == '\\') {
      if (k + 1 < length && line[k + 1] == '\\') {
        ++k;
      } else if (k + 3 < length && line[k + 1] == 'x' && HexValue(line[k + 2]) >= 0 && HexValue(line[k + 3]) >= 0) {
        c = static_cast<char>(HexValue(line[k + 2]) * 16 + HexValue(line[k + 3]));
        k += 3;
      } else {
        return fail("ERROR: position " + std::to_string(k - data_offset) + ": invalid escape sequence");
      }
    }
    line[out++] = c;
  }
  line[out] = '\0';
  if (size) *size = static_cast<uint32_t>(out);
  if (direction) *direction = dir;
  return 0;
}
