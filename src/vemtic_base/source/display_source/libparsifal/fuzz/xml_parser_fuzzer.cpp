// Fuzz target: one parse of arbitrary bytes with every handler installed. The first two
// bytes choose the option flags, the block size of the input and a named encoding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libparsifal/xml_parser.h"

namespace {

// Feeds the bytes behind the two option bytes through one parser object twice, first in small
// blocks with a chosen encoding, then in blocks of up to 512 with none named. Read hands out the
// blocks and keeps its place in pos, which has to go back to 0 between the parses. The handlers
// add what they read to g_sum and return 0, so none of them stops a parse.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
  int chunk;
};

// Delivers the smallest of what is left, the parser's room and the chunk. Five bytes with chunk 3
// go out as 3 with result 0, then 2 with result 1.
int Read(char* buffer, int size, int* got, void* user) {
  auto* in = static_cast<Input*>(user);
  size_t n = in->size - in->pos;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  if (n > static_cast<size_t>(in->chunk)) n = static_cast<size_t>(in->chunk);
  std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  *got = static_cast<int>(n);
  // The end is reported together with the last bytes; an empty document gives 0 bytes and 1 on the
  // first call.
  return in->pos >= in->size ? 1 : 0;
}

// Handlers read every text they get, so that a bad pointer or length shows.
size_t g_sum = 0;
void Touch(const char* text) {
  if (text != nullptr) g_sum += std::strlen(text);
}
int Event(void*) { return 0; }
// Reads exactly the given length and does not rely on a NUL behind it.
int Text(void*, const char* text, int length) {
  for (int i = 0; i < length; ++i) g_sum += static_cast<uint8_t>(text[i]);
  return 0;
}
int Start(void*, const char* uri, const char* local, const char* qname, xml_item_vector_t* attributes) {
  Touch(uri);
  Touch(local);
  Touch(qname);
  // The texts belong to the parser and last only until this handler returns, so they are read
  // here.
  for (int32_t i = 0; i < attributes->length; ++i) {
    const auto* a = static_cast<const xml_attribute_t*>(xml_item_vector_get(attributes, i));
    Touch(a->qualified_name);
    Touch(a->value);
    Touch(a->uri);
    Touch(a->local_name);
    Touch(a->prefix);
  }
  return 0;
}
int End(void*, const char* uri, const char* local, const char* qname) {
  Touch(uri);
  Touch(local);
  Touch(qname);
  return 0;
}
int Pi(void*, const char* target, const char* data) {
  Touch(target);
  Touch(data);
  return 0;
}
int Doctype(void*, const char* name, const char* pub, const char* sys, int) {
  Touch(name);
  Touch(pub);
  Touch(sys);
  return 0;
}
int Declaration(void*, const char* version, const char* encoding, const char* standalone) {
  Touch(version);
  Touch(encoding);
  Touch(standalone);
  return 0;
}
// The position results are dropped; the calls are made to run that code in the error state.
void Error(xml_parser_t* p) {
  Touch(p->error_text);
  xml_parser_line(p);
  xml_parser_column(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  // Gives odd sizes from 1 to 511, so tokens get split across blocks at many places.
  const int chunk = 1 + data[1] * 2;
  // Indexed by the top three bits of the options; half of the values name no encoding. Options
  // 0xA5 pick entry 5, ISO-8859-1, and set the flags for namespaces and raw whitespace.
  static const char* const kEncodings[] = {nullptr, nullptr, nullptr, nullptr, "UTF-8", "ISO-8859-1", "US-ASCII", "X"};
  xml_parser_t* p = xml_parser_create(nullptr);
  if (p == nullptr) return 0;
  p->flags = (options & 1 ? XML_FLAG_NAMESPACES : 0) | (options & 2 ? XML_FLAG_REPORT_XMLNS : 0) |
             (options & 4 ? XML_FLAG_RAW_ATTRIBUTE_WHITESPACE : 0);
  p->on_start_document = Event;
  p->on_end_document = Event;
  p->on_start_cdata = Event;
  p->on_end_cdata = Event;
  p->on_end_doctype = Event;
  p->on_characters = Text;
  p->on_ignorable_whitespace = Text;
  // Left null for some inputs, so the parser also runs without this handler.
  p->on_comment = options & 8 ? Text : nullptr;
  p->on_start_element = Start;
  p->on_end_element = End;
  p->on_processing_instruction = Pi;
  p->on_start_doctype = Doctype;
  p->on_xml_declaration = Declaration;
  p->on_error = options & 16 ? Error : nullptr;
  Input in{data + 2, size - 2, 0, chunk};
  xml_parser_parse(p, Read, &in, kEncodings[(options >> 5) & 7]);
  // A second parse with the same parser starts clean.
  in.pos = 0;
  in.chunk = 512;
  xml_parser_parse(p, Read, &in, nullptr);
  xml_parser_free(p);
  return 0;
}
