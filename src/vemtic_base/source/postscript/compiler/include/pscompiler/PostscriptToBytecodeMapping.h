#pragma once
// Which source line of which file produced which code words: filled line by line while a
// project compiles (or read back from its byte form), asked by the runtime for the source
// location of a failing word and by the debugger for the code of a range of lines.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "syscheck/errorcode.h"

class CPSTab;

namespace PostScript {

constexpr uint32_t MAPPING_MAX_NAME = 639;

struct MappingRecord {
  uint32_t line;
  uint32_t begin;  // first code word of the line
  uint32_t end;    // one past its last code word
};

struct CodeRange {
  uint32_t begin;
  uint32_t end;
};

using LineMap = std::map<uint32_t, CodeRange>;

struct SourceLocation {
  std::string file;
  uint32_t line = 0;
};

class PostscriptToBytecodeMapping {
 public:
  PostscriptToBytecodeMapping() = default;
  virtual ~PostscriptToBytecodeMapping() = default;

  // ---- Filling, in compile order
  void start(const std::string& mainFile);
  void enterPostscriptLibrary(const std::string& file);
  // The file's records continue after the next record (the last line of the library);
  // an error for a file that was never entered.
  uint32_t returnFromPostscriptLibrary(const std::string& file);
  void addRecord(uint32_t line, uint32_t begin, uint32_t end);

  // ---- Questions
  // The line map of a file (built from its records on first use); null for an unknown file.
  const LineMap* lineMap(const std::string& file);
  void buildAll();
  SourceLocation findSourceLocation(uint32_t position);
  uint32_t codeRange(const std::string& file, int32_t firstLine, int32_t lastLine, CodeRange* out);
  uint32_t lastLine(const std::string& file);
  std::string listLine(const CPSTab& table, const std::string& file, uint32_t line);
  std::vector<std::string> listLines(const CPSTab& table, const std::string& file, uint32_t firstLine,
                                     uint32_t lastLine);
  std::vector<std::string> files() const;

  // ---- Changing the source of a compiled project in place
  void editLines(const std::string& file, uint32_t atLine, uint32_t removed, uint32_t added, int32_t shift,
                 const std::vector<MappingRecord>& newRecords);

  // ---- Byte form
  uint32_t serializedSize();
  uint32_t serialize(uint8_t* buffer, uint32_t length);
  uint32_t deserialize(const uint8_t* buffer, uint32_t length);

 private:
  void clear();
  // The line maps must be rebuilt before a question when records came in since.
  LineMap* builtMap(const std::string& file);

  std::map<std::string, std::vector<MappingRecord>> records_;
  std::map<std::string, LineMap> lineMaps_;
  std::vector<MappingRecord>* current_ = nullptr;
  std::vector<MappingRecord>* pending_ = nullptr;
};

}  // namespace PostScript
