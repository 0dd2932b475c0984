#pragma once
// Event-driven (push) XML 1.0 parser with namespace support and no outside library.
// A caller creates a parser, fills in the handler slots it wants and its user data, and
// runs parses over documents that a pull callback delivers in blocks. Handlers receive
// UTF-8 texts; the first error ends the parse and stays in the parser object.
//
// Accepted input encodings: UTF-8, ISO-8859-1 and US-ASCII. DTDs are not read: a
// DOCTYPE with an internal subset is refused, external entities are never loaded, and
// references to entities other than the five predefined ones pass through as text.
#include <stdint.h>

#include "libparsifal/xml_containers.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  XML_FLAG_NAMESPACES = 1,                // resolve prefixes, fill uri and local_name
  XML_FLAG_REPORT_XMLNS = 2,              // keep namespace declarations in the attribute lists
  XML_FLAG_RAW_ATTRIBUTE_WHITESPACE = 32, // attribute values keep tab and line-end characters
  XML_FLAGS_DEFAULT = 5,
};

// Error codes left in error_code.
enum {
  XML_PARSER_ERR_NONE = 0,
  XML_PARSER_ERR_MEMORY = 1,
  XML_PARSER_ERR_FATAL = 2,
  XML_PARSER_ERR_INVALID_TOKEN = 3,
  XML_PARSER_ERR_INVALID_NAME = 4,
  XML_PARSER_ERR_UNEXPECTED_END_TAG = 5,
  XML_PARSER_ERR_UNDEFINED_ENTITY = 6,  // reserved, never raised
  XML_PARSER_ERR_WHITESPACE_NOT_ALLOWED = 7,
  XML_PARSER_ERR_WHITESPACE_REQUIRED = 8,
  XML_PARSER_ERR_TAG_NOT_CLOSED = 9,
  XML_PARSER_ERR_TAG_MISMATCH = 10,
  XML_PARSER_ERR_EXPECTED = 11,
  XML_PARSER_ERR_MULTIPLE_ROOTS = 12,
  XML_PARSER_ERR_TOP_LEVEL = 13,
  XML_PARSER_ERR_UNDEFINED_PREFIX = 14,
  XML_PARSER_ERR_DUPLICATE_ATTRIBUTE = 15,
  XML_PARSER_ERR_ENCODING = 16,
  XML_PARSER_ERR_UNSUPPORTED_ENCODING = 17,
  XML_PARSER_ERR_INVALID_DECLARATION = 18,
  XML_PARSER_ERR_INVALID_ATTRIBUTE_VALUE = 19,
  XML_PARSER_ERR_ABORTED = 20,
  XML_PARSER_ERR_ILLEGAL_CHARACTER = 21,
  XML_PARSER_ERR_RECURSIVE_ENTITY = 22,  // reserved, never raised
  XML_PARSER_ERR_IO = 23,
  XML_PARSER_ERR_ENCODING_SWITCH = 24,
};

// Input-source results besides 0 (more may follow) and other non-zero values (last block).
enum {
  XML_INPUT_EOF = -1,
  XML_INPUT_ERROR = -36,
  XML_INPUT_CONVERSION_ERROR = -37,
  XML_INPUT_OUT_OF_BUFFER = -38,
  XML_INPUT_LIMIT = -39,
  XML_INPUT_NO_MEMORY = -40,
};

// Writes up to size bytes into buffer, the number written into *got; returns 0 when more
// input may follow, non-zero when this was the last block, XML_INPUT_ERROR on failure.
typedef int (*xml_input_source_t)(char* buffer, int size, int* got, void* input_data);

// One entry of the attribute list handed to on_start_element. The parser owns the texts;
// they stay valid until the handler returns.
typedef struct xml_attribute_t {
  const char* qualified_name;
  const char* value;
  const char* uri;
  const char* local_name;
  const char* prefix;
  xml_text_buffer_t name_buffer;   // internal
  xml_text_buffer_t value_buffer;  // internal
} xml_attribute_t;

typedef struct xml_parser_t xml_parser_t;

// A handler returns 1 to stop the parse (error 20); any other value continues.
typedef int (*xml_event_handler_t)(void* user_data);
typedef int (*xml_text_handler_t)(void* user_data, const char* text, int length);
typedef int (*xml_start_element_handler_t)(void* user_data, const char* uri, const char* local_name,
                                           const char* qualified_name, xml_item_vector_t* attributes);
typedef int (*xml_end_element_handler_t)(void* user_data, const char* uri, const char* local_name,
                                         const char* qualified_name);
typedef int (*xml_processing_instruction_handler_t)(void* user_data, const char* target, const char* data);
typedef int (*xml_start_doctype_handler_t)(void* user_data, const char* name, const char* public_id,
                                           const char* system_id, int has_internal_subset);
typedef int (*xml_declaration_handler_t)(void* user_data, const char* version, const char* encoding,
                                         const char* standalone);
typedef void (*xml_error_handler_t)(xml_parser_t* parser);

struct xml_parser_t {
  void* reader;            // internal: buffered input
  void* runtime;           // internal: element stack, attribute list, namespaces, buffers
  char* document_element;  // qualified name of the root element once seen
  char error_text[128];    // formatted message, written only with on_error installed
  int32_t error_code;
  int32_t error_line;      // written only with on_error installed
  int32_t error_column;    // written only with on_error installed
  void* user_data;
  uint32_t flags;
  xml_event_handler_t on_start_document;
  xml_event_handler_t on_end_document;
  xml_event_handler_t on_start_cdata;
  xml_event_handler_t on_end_cdata;
  xml_event_handler_t on_end_doctype;
  xml_text_handler_t on_characters;
  xml_text_handler_t on_ignorable_whitespace;
  xml_text_handler_t on_comment;
  xml_start_element_handler_t on_start_element;
  xml_end_element_handler_t on_end_element;
  xml_processing_instruction_handler_t on_processing_instruction;
  xml_start_doctype_handler_t on_start_doctype;
  xml_declaration_handler_t on_xml_declaration;
  xml_error_handler_t on_error;
};

xml_parser_t* xml_parser_create(xml_parser_t** out);
void xml_parser_free(xml_parser_t* parser);
// 1 when the document was well-formed and no handler stopped the parse, else 0.
int xml_parser_parse(xml_parser_t* parser, xml_input_source_t source, void* input_data, const char* encoding);
int xml_parser_line(const xml_parser_t* parser);
int xml_parser_column(const xml_parser_t* parser);

#ifdef __cplusplus
}
#endif
