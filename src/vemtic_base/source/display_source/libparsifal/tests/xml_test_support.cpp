/*
 * Parse drives one run: it creates a parser, Attach points the parser's callbacks at a Recorder,
 * and ReadMemory supplies the text piece by piece. Handlers turn their arguments into one string
 * and pass it to Push, whose return value goes back to the parser. The Recorder and the
 * MemorySource live on Parse's stack, so both outlast the parser that points at them.
 */
#include "xml_test_support.h"

#include <algorithm>
#include <cstring>

namespace xmltest {

// The final bytes and the end signal come in the same call: 10 bytes with a chunk of 4 give 4, 4
// and 2 bytes with results 0, 0 and 1. Empty data gives 0 bytes and the end result at once. The
// chunk must be at least 1, or pos would not advance.
int ReadMemory(char* buffer, int size, int* got, void* input) {
  auto* source = static_cast<MemorySource*>(input);
  const size_t left = source->data.size() - source->pos;
  const size_t n = std::min<size_t>(left, static_cast<size_t>(std::min(size, source->chunk)));
  std::memcpy(buffer, source->data.data() + source->pos, n);
  source->pos += n;
  *got = static_cast<int>(n);
  if (source->pos >= source->data.size()) return source->fail_with != 0 ? source->fail_with : 1;
  return 0;
}

namespace {

Recorder* R(void* user) { return static_cast<Recorder*>(user); }

int Push(void* user, std::string event) {
  Recorder* r = R(user);
  // Compared before the move below empties the string; the stopping event is still recorded, as
  // the last one pushed.
  const bool stop = !r->stop_at.empty() && event == r->stop_at;
  r->events.push_back(std::move(event));
  return stop ? 1 : 0;
}

std::string Opt(const char* s) { return s == nullptr ? "(null)" : s; }

}  // namespace

void Attach(xml_parser_t* p, Recorder* recorder, bool with_error) {
  p->user_data = recorder;
  p->on_start_document = [](void* u) { return Push(u, "start-document"); };
  p->on_end_document = [](void* u) { return Push(u, "end-document"); };
  p->on_start_cdata = [](void* u) { return Push(u, "start-cdata"); };
  p->on_end_cdata = [](void* u) { return Push(u, "end-cdata"); };
  p->on_end_doctype = [](void* u) { return Push(u, "end-doctype"); };
  p->on_characters = [](void* u, const char* t, int n) { return Push(u, "text:" + std::string(t, n)); };
  p->on_ignorable_whitespace = [](void* u, const char* t, int n) {
    // A dropped whitespace event never reaches Push, so it cannot match stop_at either.
    return R(u)->with_whitespace ? Push(u, "ws:" + std::string(t, n)) : 0;
  };
  p->on_comment = [](void* u, const char* t, int n) { return Push(u, "comment:" + std::string(t, n)); };
  p->on_start_element = [](void* u, const char* uri, const char* local, const char* qname,
                           xml_item_vector_t* attributes) {
    // With qname "p:a", uri "u", local "a" and an attribute p:x="1" in the same namespace this
    // gives "start:p:a{u}a p:x{u}x|p=1".
    std::string e = "start:" + std::string(qname) + "{" + uri + "}" + local;
    for (int i = 0; i < attributes->length; ++i) {
      auto* a = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes, i));
      e += " " + std::string(a->qualified_name) + "{" + a->uri + "}" + a->local_name + "|" + a->prefix + "=" +
           a->value;
    }
    return Push(u, e);
  };
  p->on_end_element = [](void* u, const char* uri, const char* local, const char* qname) {
    return Push(u, "end:" + std::string(qname) + "{" + uri + "}" + local);
  };
  p->on_processing_instruction = [](void* u, const char* target, const char* data) {
    return Push(u, "pi:" + std::string(target) + "|" + data);
  };
  p->on_start_doctype = [](void* u, const char* name, const char* pub, const char* sys, int internal) {
    return Push(u, "doctype:" + std::string(name) + "|" + Opt(pub) + "|" + Opt(sys) + "|" + std::to_string(internal));
  };
  p->on_xml_declaration = [](void* u, const char* version, const char* encoding, const char* standalone) {
    return Push(u, "decl:" + std::string(version) + "|" + Opt(encoding) + "|" + Opt(standalone));
  };
  if (with_error) {
    p->on_error = [](xml_parser_t* parser) {
      // Errors collect apart from the events, so event lists compare the same with or without this
      // handler.
      R(parser->user_data)->errors += std::to_string(parser->error_code) + "@" + std::to_string(parser->error_line) +
                                      ":" + std::to_string(parser->error_column) + " " + parser->error_text + "\n";
    };
  }
}

Result Parse(const std::string& text, int chunk, unsigned flags, const char* encoding) {
  xml_parser_t* parser = nullptr;
  xml_parser_create(&parser);
  Recorder recorder;
  Attach(parser, &recorder);
  parser->flags = flags;
  MemorySource source{text, 0, chunk};
  Result result;
  result.ok = xml_parser_parse(parser, ReadMemory, &source, encoding);
  // The results are copied out while the parser still exists, since it is freed before the return.
  result.code = parser->error_code;
  result.message = parser->error_text;
  result.line = parser->error_line;
  result.column = parser->error_column;
  result.events = recorder.events;
  xml_parser_free(parser);
  return result;
}

}  // namespace xmltest
