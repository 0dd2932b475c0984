// XML writing operations shared by the message stack export and the database writers.
#include "international/xml_write.h"

#include <cstring>

namespace {

// The number of bytes the reference of a byte adds to the text (0 when it stays as it is).
size_t Growth(uint8_t c) {
  switch (c) {
    case '"':
    case '\'':
      return 5;
    case '&':
      return 4;
    case '<':
    case '>':
      return 3;
    case '\t':
    case '\n':
    case '\r':
      return 0;
    default:
      if (c < 10) return 3;
      if (c < 0x20) return 4;
      return 0;
  }
}

}  // namespace

errorcode_t xml_escape_in_place(char* text, size_t buffer_size) {
  if (text == nullptr) return 0;
  size_t len = 0;
  size_t growth = 0;
  for (; text[len]; ++len) growth += Growth(static_cast<uint8_t>(text[len]));
  if (growth == 0) return 0;
  if (len + growth + 1 > buffer_size) return XML_ERR_ESCAPE_NO_ROOM;
  // Rewrite from the end backwards so that no byte is overwritten before it was read.
  size_t write = len + growth;
  text[write] = '\0';
  for (size_t read = len; read-- > 0;) {
    uint8_t c = static_cast<uint8_t>(text[read]);
    const char* ref = nullptr;
    char numeric[8];
    switch (c) {
      case '"': ref = "&quot;"; break;
      case '\'': ref = "&apos;"; break;
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      default:
        if (Growth(c) != 0) {
          snprintf(numeric, sizeof numeric, "&#%d;", c);
          ref = numeric;
        }
        break;
    }
    if (ref == nullptr) {
      text[--write] = static_cast<char>(c);
    } else {
      size_t n = strlen(ref);
      write -= n;
      memcpy(text + write, ref, n);
    }
  }
  return 0;
}

int xml_fprint_element(FILE* file, const char* name, const char* value) {
  if (file == nullptr) return -1;
  return fprintf(file, "<%s>%s</%s>\r\n", name ? name : "", value ? value : "", name ? name : "");
}

int xml_sprint_element(char* buffer, size_t buffer_size, const char* name, const char* value) {
  if (buffer == nullptr || buffer_size == 0) return 0;
  int n = snprintf(buffer, buffer_size, "<%s>%s</%s>\r\n", name ? name : "", value ? value : "",
                   name ? name : "");
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < buffer_size ? n : static_cast<int>(buffer_size - 1);
}
