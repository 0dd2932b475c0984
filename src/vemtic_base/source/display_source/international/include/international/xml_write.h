#pragma once
// Small XML writing operations: escaping of element text and one-line elements.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "international/codepage.h"
#include "utilities/output_stream.h"

// Replaces the characters that XML text cannot hold by references, in place:
// '"' &quot;  '\'' &apos;  '&' &amp;  '<' &lt;  '>' &gt;  and control characters other
// than tab, LF and CR as &#<decimal>;. XML_ERR_ESCAPE_NO_ROOM (text unchanged) when the
// grown text and its NUL would not fit buffer_size.
[[nodiscard]] errorcode_t xml_escape_in_place(char* text, size_t buffer_size);

// The same for a copy: the text with the references in place of those characters.
std::string xml_escape(const std::string& text);

// Writes "<name>value</name>\r\n" (no escaping); returns fprintf's result.
int xml_fprint_element(FILE* file, const char* name, const char* value);
// The same into a buffer of buffer_size bytes, cut to fit and NUL-terminated; returns the
// length written.
int xml_sprint_element(char* buffer, size_t buffer_size, const char* name, const char* value);

// Mode bits of xml_write_element.
enum : uint32_t {
  XML_ELEMENT_START = 1,    // "<name>"
  XML_ELEMENT_TEXT = 2,     // the text, escaped
  XML_ELEMENT_END = 4,      // "</name>\r\n"
  XML_ELEMENT_CR_REF = 16,  // carriage return as "&#13;"
  XML_ELEMENT_WHOLE = XML_ELEMENT_START | XML_ELEMENT_TEXT | XML_ELEMENT_END,
};

// Writes an element or a part of one to a stream and advances the running CRC-32 over the
// element name and the unescaped text (not over the end tag). A whole element without
// text is written "<name/>". Returns 0, or CODEPAGE_ERR_TEXT_WRITE when the stream refused.
[[nodiscard]] errorcode_t xml_write_element(output_stream_t* stream, const char* name, const char* text, uint32_t* crc,
                              uint32_t mode);
// The same with attributes on the start tag (values are written as they are); the names and
// values of the attributes go into the CRC too.
[[nodiscard]] errorcode_t xml_write_element_with_attributes(output_stream_t* stream, const char* name, const char* text,
                                              uint32_t attribute_count, const char* const* attribute_names,
                                              const char* const* attribute_values, uint32_t* crc, uint32_t mode);
