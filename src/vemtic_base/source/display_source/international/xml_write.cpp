// XML writing operations shared by the message stack export and the database writers.
#include "international/xml_write.h"

#include <cstring>
#include <string>

#include "vemtic_crc/crc.h"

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

std::string xml_escape(const std::string& text) {
  std::string out(text);
  size_t growth = 0;
  for (char c : text) growth += Growth(static_cast<uint8_t>(c));
  if (growth == 0) return out;
  out.resize(text.size() + growth + 1);
  memcpy(&out[0], text.c_str(), text.size() + 1);
  // The buffer was sized for the escaped text above, so there is always room.
  (void)xml_escape_in_place(&out[0], out.size());
  out.resize(text.size() + growth);
  return out;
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

namespace {

// Collects the results of a sequence of writes: a negative one means the file refused.
struct Writer {
  output_stream_t* stream;
  uint32_t* crc;
  bool failed = false;

  void Put(const char* text) {
    if (output_stream_puts(stream, text) < 0) failed = true;
  }
  void PutChecked(const char* text) {
    Put(text);
    if (crc != nullptr) *crc = crc32_string(text, *crc);
  }
  // Writes a text escaped; the CRC runs over the text as it stands. In an attribute value the
  // line ends and tabs are references too, since a reader turns them into spaces otherwise.
  void Text(const char* text, bool cr_as_reference, bool attribute = false) {
    std::string escaped;
    for (const char* p = text; *p; ++p) {
      if (attribute && (*p == '\r' || *p == '\n' || *p == '\t')) {
        escaped += *p == '\r' ? "&#13;" : (*p == '\n' ? "&#10;" : "&#9;");
        continue;
      }
      switch (*p) {
        case '"': escaped += "&quot;"; break;
        case '&': escaped += "&amp;"; break;
        case '\'': escaped += "&apos;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\r': escaped += cr_as_reference ? "&#13;" : "\r"; break;
        default: escaped += *p; break;
      }
    }
    Put(escaped.c_str());
    if (crc != nullptr) *crc = crc32_string(text, *crc);
  }
};

errorcode_t WriteElement(output_stream_t* stream, const char* name, const char* text, uint32_t attribute_count,
                         const char* const* attribute_names, const char* const* attribute_values, uint32_t* crc,
                         uint32_t mode) {
  if (stream == nullptr || name == nullptr) return CODEPAGE_ERR_TEXT_WRITE;
  Writer w{stream, crc};
  const bool has_text = text != nullptr && text[0] != '\0';
  const uint32_t shape = mode & ~XML_ELEMENT_CR_REF;
  if (shape == XML_ELEMENT_WHOLE && !has_text && attribute_count == 0) {
    w.Put("<");
    w.PutChecked(name);
    w.Put("/>\r\n");
    return w.failed ? CODEPAGE_ERR_TEXT_WRITE : 0;
  }
  if (mode & XML_ELEMENT_START) {
    w.Put("<");
    w.PutChecked(name);
    for (uint32_t i = 0; i < attribute_count; ++i) {
      w.Put(" ");
      w.PutChecked(attribute_names[i] ? attribute_names[i] : "");
      w.Put("=\"");
      // A value may hold quotes, ampersands or angle brackets: escaped, it stays one value.
      w.Text(attribute_values[i] ? attribute_values[i] : "", true, true);
      w.Put("\"");
    }
    w.Put(">");
    if (mode == XML_ELEMENT_START) {
      w.Put("\r\n");
      return w.failed ? CODEPAGE_ERR_TEXT_WRITE : 0;
    }
  }
  if ((mode & XML_ELEMENT_TEXT) && has_text) w.Text(text, (mode & XML_ELEMENT_CR_REF) != 0);
  if (mode & XML_ELEMENT_END) {
    w.Put("</");
    w.Put(name);
    w.Put(">\r\n");
  }
  return w.failed ? CODEPAGE_ERR_TEXT_WRITE : 0;
}

}  // namespace

errorcode_t xml_write_element(output_stream_t* stream, const char* name, const char* text, uint32_t* crc,
                              uint32_t mode) {
  return WriteElement(stream, name, text, 0, nullptr, nullptr, crc, mode);
}

errorcode_t xml_write_element_with_attributes(output_stream_t* stream, const char* name, const char* text,
                                              uint32_t attribute_count, const char* const* attribute_names,
                                              const char* const* attribute_values, uint32_t* crc, uint32_t mode) {
  if (attribute_count > 0 && (attribute_names == nullptr || attribute_values == nullptr)) attribute_count = 0;
  return WriteElement(stream, name, text, attribute_count, attribute_names, attribute_values, crc, mode);
}
