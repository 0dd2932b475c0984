#pragma once
// Test helpers: feed a document from memory in blocks of a chosen size and record every
// parser event as one line of text.
#include <string>
#include <vector>

#include "libparsifal/xml_parser.h"

namespace xmltest {

struct MemorySource {
  std::string data;
  size_t pos = 0;
  int chunk = 512;
  int fail_with = 0;  // a negative source result returned once the data is used up
};

int ReadMemory(char* buffer, int size, int* got, void* input);

struct Recorder {
  std::vector<std::string> events;
  std::string stop_at;  // an event text that makes its handler return 1
  bool with_whitespace = true;
  std::string errors;   // on_error calls: "code@line:column message"
};

// Installs every handler of the recorder (on_error too when with_error is set).
void Attach(xml_parser_t* parser, Recorder* recorder, bool with_error = true);

struct Result {
  int ok = 0;
  int code = 0;
  std::string message;
  int line = 0;
  int column = 0;
  std::vector<std::string> events;
};

// One parse of the text with a fresh parser.
Result Parse(const std::string& text, int chunk = 512, unsigned flags = XML_FLAGS_DEFAULT,
             const char* encoding = nullptr);

}  // namespace xmltest
