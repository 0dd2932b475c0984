/*
 * Writes terminal traffic as readable trace lines and turns such lines back into bytes. A line
 * holds a time, a space, a seven-character direction tag and the data; writer and parser share the
 * tag table, whose index is the direction number. Control bytes are escaped on writing, which
 * keeps a record on one line, and the parser undoes this inside the caller's buffer. Nothing is
 * kept between calls, and the trace file is opened and closed for each record.
 */
#include "vemtic_source/terminal_trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_osal/display_osal.h"

namespace {

// Each entry must be exactly kTagWidth characters, padding included, since the parser compares and
// skips that many.
const char* const kTags[] = {"M2DLL> ", "DLL2M> ", "KEY>   ", "MOUSE> ", "IGNORE>"};
constexpr size_t kTagWidth = 7;
constexpr size_t kPreviewLimit = 12;

const char* TagOf(uint32_t direction) { return direction < 4 ? kTags[direction] : kTags[4]; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(const char* text) {
  for (; *text; ++text) {
    if (std::strchr(" \t\r\n", *text) == nullptr) return false;
  }
  return true;
}

}  // namespace

// Makes bytes below 32 into \x and two hex digits and doubles backslashes, so ESC, 'A', '\'
// becomes \x1bA\\. The unsigned cast keeps bytes from 128 up from counting as negative and being
// escaped. Flag 1 also doubles '%', which the parser does not undo; the trace writer passes 0.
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

// Appends one record in binary mode, so the line end stays a single '\n'. Directions above
// kTraceKey are written unescaped. A null path and a failed open give the same error.
uint32_t TerminalDataToFile(const char* path, uint32_t direction, const char* data, uint32_t size) {
  if (!path) return FILE_ERR_SET_TIMES;
  std::FILE* file = std::fopen(path, "ab");
  if (!file) return FILE_ERR_SET_TIMES;
  std::string line;
  char stamp[24];
  // The low 32 bits of the millisecond clock, as a signed number.
  std::snprintf(stamp, sizeof stamp, "%.9d ", static_cast<int>(static_cast<int32_t>(tickGet() & 0xFFFFFFFFu)));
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

// The limit applies to the escaped text: 11 characters stay whole, 12 or more become the first 9
// plus three dots.
std::string TerminalLogPreview(const char* data, uint32_t size) {
  std::string text = TerminalEscapeData(data, size, 0);
  if (text.size() >= kPreviewLimit) text = text.substr(0, 9) + "...";
  return text;
}

// Returns 0 or -1, and any output pointer may be null. For data lines the decoded bytes start at
// line[0], over the time and tag; a mouse line keeps its text and reports size 0. Empty and blank
// lines count as comments.
int32_t TerminalParseTraceLine(char* line, uint32_t* size, uint32_t* x, uint32_t* y, bool* pressed,
                               uint32_t* direction, std::string* error) {
  if (error) error->clear();
  if (size) *size = 0;
  if (x) *x = 0;
  if (y) *y = 0;
  if (pressed) *pressed = false;
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return -1;
  };
  if (!line || line[0] == '\0') {
    if (direction) *direction = kTraceComment;
    return 0;
  }
  size_t length = std::strlen(line);
  if (IsBlank(line)) {
    if (direction) *direction = kTraceComment;
    if (size) *size = static_cast<uint32_t>(length);
    return 0;
  }

  // The time is not checked; whatever precedes the first space is skipped.
  const char* space = std::strchr(line, ' ');
  if (!space) return fail("ERROR: page data start after time index not found (no space character in data)");
  const char* body = space + 1;
  int found = -1;
  for (int d = 0; d < 5 && found < 0; ++d) {
    if (std::strncmp(body, kTags[d], kTagWidth) == 0) found = d;
  }
  if (found < 0) return fail("ERROR: position 0: Missing type specifier (M2DLL>, DLL2M>, KEY>, MOUSE>, IGNORE>)");
  const uint32_t dir = static_cast<uint32_t>(found);
  if (direction) *direction = dir;
  // In "000001234 KEY>   a" the space is at 9 and the tag at 10, so the data starts at 17.
  const size_t data_offset = static_cast<size_t>(body - line) + kTagWidth;
  // The line end is not part of the data.
  while (length > data_offset && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';

  // Expects three decimal numbers with commas: "10,20,1" gives x 10, y 20 and pressed. Only the
  // commas are checked; text that is no number reads as 0.
  if (dir == kTraceMouse) {
    const char* data = line + data_offset;
    if (length <= data_offset) return fail("ERROR: position 7: missing first number");
    const long first = std::strtol(data, nullptr, 10);
    const char* comma = std::strchr(data, ',');
    if (!comma) return fail("ERROR: position x: missing second number");
    const long second = std::strtol(comma + 1, nullptr, 10);
    const char* comma2 = std::strchr(comma + 1, ',');
    if (!comma2) return fail("ERROR: position x: missing third number");
    const long third = std::strtol(comma2 + 1, nullptr, 10);
    if (x) *x = static_cast<uint32_t>(first);
    if (y) *y = static_cast<uint32_t>(second);
    if (pressed) *pressed = third != 0;
    return 0;
  }

  // Decoded bytes are never longer than their text, so they are written over the line.
  size_t out = 0;
  const bool escaped = dir <= kTraceKey;
  for (size_t k = data_offset; k < length; ++k) {
    char c = line[k];
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (escaped && c == '\\' && k + 1 < length) {
      const char next = line[k + 1];
      if (next == 'x') {
        const size_t x_at = k + 1 - data_offset;
        if (k + 3 >= length) {
          return fail("ERROR: position " + std::to_string(x_at) + ": digit characters are missing after \\x");
        }
        for (size_t d = k + 2; d <= k + 3; ++d) {
          if (HexValue(line[d]) < 0) {
            return fail("ERROR: position " + std::to_string(d - data_offset) +
                        ": character is not a digit [0..9;a..f]");
          }
        }
        // For \x1b this is 1 * 16 + 11 = 27; k then moves past the x and both digits.
        c = static_cast<char>(HexValue(line[k + 2]) * 16 + HexValue(line[k + 3]));
        k += 3;
      } else {
        c = next;
        k += 1;
      }
    }
    line[out++] = c;
  }
  line[out] = '\0';
  // Callers need this size, because a decoded \x00 would end the text early for string functions.
  if (size) *size = static_cast<uint32_t>(out);
  return 0;
}
