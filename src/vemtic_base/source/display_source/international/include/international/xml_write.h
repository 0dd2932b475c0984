#pragma once
// Small XML writing operations: escaping of element text and one-line elements.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "international/codepage.h"

// Replaces the characters that XML text cannot hold by references, in place:
// '"' &quot;  '\'' &apos;  '&' &amp;  '<' &lt;  '>' &gt;  and control characters other
// than tab, LF and CR as &#<decimal>;. XML_ERR_ESCAPE_NO_ROOM (text unchanged) when the
// grown text and its NUL would not fit buffer_size.
errorcode_t xml_escape_in_place(char* text, size_t buffer_size);

// Writes "<name>value</name>\r\n" (no escaping); returns fprintf's result.
int xml_fprint_element(FILE* file, const char* name, const char* value);
// The same into a buffer of buffer_size bytes, cut to fit and NUL-terminated; returns the
// length written.
int xml_sprint_element(char* buffer, size_t buffer_size, const char* name, const char* value);
