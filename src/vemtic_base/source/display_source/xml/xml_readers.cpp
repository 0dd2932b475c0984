/*
 * Feeds an open file to the XML parser and gathers the result in start, end and text handlers.
 * Each reader keeps a state struct on its stack and passes it to the parser as user data. The
 * start and end handlers switch its inside flag, which tells the text handler what to do with a
 * text. A handler stops the parse by setting error and returning 1; Report turns that or the
 * parser's own error into a message and a return code, and must run before the parser is freed.
 */
#include "xml/xml_readers.h"

#include <cstdio>
#include <cstring>

#include "libparsifal/xml_parser.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "utilities/string_util.h"
#include "vemtic_crc/crc.h"

namespace {

// The flag for namespace declarations keeps them in the attribute list, so xmlns:p='urn:x' enters
// the CRC like other attributes. The parser holds only a pointer to the state, which must outlive
// the parse.
xml_parser_t* NewParser(void* state) {
  xml_parser_t* parser = xml_parser_create(nullptr);
  if (parser == nullptr) return nullptr;
  parser->flags = XML_FLAGS_DEFAULT | XML_FLAG_REPORT_XMLNS;
  parser->user_data = state;
  return parser;
}

// A failed parse: a stop by a handler or a document that is not well-formed, reported as
// a message with the line where it happened.
errorcode_t Report(xml_parser_t* parser, errorcode_t stopped, errorcode_t malformed, errorcode_t handler_error) {
  const bool by_handler = parser->error_code == XML_PARSER_ERR_ABORTED;
  const errorcode_t code = by_handler ? stopped : malformed;
  const uint32_t second = by_handler ? handler_error : static_cast<uint32_t>(parser->error_code);
  msg_put_info(code, MSG_PRIORITY_ERROR, 0, static_cast<uint32_t>(xml_parser_line(parser)), second);
  return code;
}

struct ChecksumState {
  const char* element;
  uint32_t crc;
  uint32_t stored;
  bool inside;
  int found;
  errorcode_t error;
};

// Goes by the length and needs no closing NUL. As the CRC runs on, a text that arrives in pieces
// gives the same value as in one.
uint32_t AddText(uint32_t crc, const char* text, size_t n) {
  return crc32_memory(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n), crc);
}

int ChecksumStart(void* user, const char*, const char*, const char* qname, xml_item_vector_t* attributes) {
  auto* s = static_cast<ChecksumState*>(user);
  // The qualified name is compared, so p:Checksum does not match Checksum.
  if (std::strcmp(qname, s->element) == 0) {
    s->inside = true;
    if (s->found != 0) {
      s->error = XML_READ_ERR_TWICE;
      return 1;
    }
    s->found = 1;
  } else if (!s->inside) {
    s->crc = crc32_string(qname, s->crc);
  }
  for (int32_t i = 0; i < attributes->length; ++i) {
    const auto* a = static_cast<const xml_attribute_t*>(xml_item_vector_get(attributes, i));
    s->crc = crc32_string(a->qualified_name, s->crc);
    s->crc = crc32_string(a->value, s->crc);
  }
  return 0;
}

int ChecksumEnd(void* user, const char*, const char*, const char* qname) {
  auto* s = static_cast<ChecksumState*>(user);
  if (std::strcmp(qname, s->element) == 0) s->inside = false;
  return 0;
}

int ChecksumText(void* user, const char* text, int length) {
  auto* s = static_cast<ChecksumState*>(user);
  if (s->inside) {
    s->stored = string_hex_to_uint(text, 8);
  } else {
    s->crc = AddText(s->crc, text, static_cast<size_t>(length));
  }
  return 0;
}

struct ElementState {
  const char* element;
  char* buffer;
  size_t size;
  bool inside;
  uint32_t count;
  errorcode_t error;
};

int ElementStart(void* user, const char*, const char*, const char* qname, xml_item_vector_t*) {
  auto* s = static_cast<ElementState*>(user);
  if (std::strcmp(qname, s->element) == 0) {
    s->inside = true;
    ++s->count;
  }
  return 0;
}

int ElementEnd(void* user, const char*, const char*, const char* qname) {
  auto* s = static_cast<ElementState*>(user);
  if (std::strcmp(qname, s->element) == 0) s->inside = false;
  return 0;
}

int ElementText(void* user, const char* text, int length) {
  auto* s = static_cast<ElementState*>(user);
  if (!s->inside) return 0;
  // Strictly less, to leave room for the closing NUL: a buffer of 6 takes 5 characters and refuses
  // 6. Copying starts at the front, so the text of a later element replaces the earlier one.
  if (static_cast<size_t>(length) < s->size) {
    std::memcpy(s->buffer, text, static_cast<size_t>(length));
    s->buffer[length] = '\0';
    return 0;
  }
  if (s->size > 0) s->buffer[0] = '\0';
  s->error = XML_READ_ERR_TOO_LONG;
  return 1;
}

}  // namespace

int xml_file_input(char* buffer, int size, int* got, void* input) {
  FILE* file = static_cast<FILE*>(input);
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), file);
  *got = static_cast<int>(n);
  if (std::ferror(file)) return XML_INPUT_ERROR;
  // When the file ends exactly at a full buffer, this returns 0, and the next call reads 0 bytes
  // and returns 1.
  return n < static_cast<size_t>(size) ? 1 : 0;
}

errorcode_t xml_file_checksum(FILE* file, uint32_t* computed, uint32_t* stored, int* found, const char* element) {
  if (file == nullptr || computed == nullptr || stored == nullptr || found == nullptr || element == nullptr) {
    return XML_READ_ERR_NULL;
  }
  ChecksumState state{element, crc32_init(), crc32_init(), false, 0, 0};
  xml_parser_t* parser = NewParser(&state);
  if (parser == nullptr) return XML_READ_ERR_PARSER;
  parser->on_start_element = ChecksumStart;
  parser->on_end_element = ChecksumEnd;
  parser->on_characters = ChecksumText;
  errorcode_t rc = 0;
  if (xml_parser_parse(parser, xml_file_input, file, nullptr) != 1) {
    // Drops the CRC of the part read so far, so that a failed parse gives the start value. stored
    // and found keep what was seen before the failure.
    state.crc = crc32_init();
    rc = Report(parser, XML_READ_ERR_CHECKSUM_STOP, XML_READ_ERR_CHECKSUM_XML, state.error);
  }
  xml_parser_free(parser);
  *computed = crc32_close(state.crc);
  *stored = state.stored;
  *found = state.found;
  return rc;
}

errorcode_t xml_file_element_text(FILE* file, const char* element, char* buffer, size_t buffer_size,
                                  uint32_t* count) {
  if (file == nullptr || element == nullptr || buffer == nullptr || buffer_size == 0) return XML_READ_ERR_NULL;
  buffer[0] = '\0';
  ElementState state{element, buffer, buffer_size, false, 0, 0};
  xml_parser_t* parser = NewParser(&state);
  if (parser == nullptr) return XML_READ_ERR_PARSER;
  parser->on_start_element = ElementStart;
  parser->on_end_element = ElementEnd;
  parser->on_characters = ElementText;
  errorcode_t rc = 0;
  if (xml_parser_parse(parser, xml_file_input, file, nullptr) != 1) {
    rc = Report(parser, XML_READ_ERR_ELEMENT_STOP, XML_READ_ERR_ELEMENT_XML, state.error);
  }
  xml_parser_free(parser);
  // count may be null, unlike the other pointers. It is set after a failed parse too.
  if (count != nullptr) *count = state.count;
  return rc;
}
