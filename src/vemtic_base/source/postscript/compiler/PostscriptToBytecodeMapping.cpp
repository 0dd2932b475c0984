/*
 * Keeps the link between source lines and code words in two layers: raw records, appended in
 * compile order, and a sorted line map per file, built from them when a question needs it.
 * Compiling goes through start, then addRecord for each line, with a library entered and returned
 * from in between; a new record drops the built map of its file so that the next question rebuilds
 * it. Editing and reading the byte form leave line maps without records, so from then on those
 * maps are the only source.
 */
#include "pscompiler/PostscriptToBytecodeMapping.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vemtic_engine/PSTab.h"

namespace PostScript {

namespace {

constexpr char kHeader[] = "PostscriptToBytecodeMapping";
constexpr uint32_t kHeaderLength = sizeof kHeader - 1;

// The lowest byte goes first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before the shift; as a signed int, a byte of 0x80 or more would not fit
// when shifted by 24.
uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

// Both pointers point into the records, so they must be reset together with them.
void PostscriptToBytecodeMapping::clear() {
  records_.clear();
  lineMaps_.clear();
  current_ = nullptr;
  pending_ = nullptr;
}

void PostscriptToBytecodeMapping::start(const std::string& mainFile) {
  clear();
  // Entries of a std::map keep their address when others are added, so this pointer stays valid
  // while libraries are entered.
  current_ = &records_[mainFile];
}

// Entering a file a second time appends to its earlier records.
void PostscriptToBytecodeMapping::enterPostscriptLibrary(const std::string& file) {
  current_ = &records_[file];
  pending_ = nullptr;
}

uint32_t PostscriptToBytecodeMapping::returnFromPostscriptLibrary(const std::string& file) {
  const auto it = records_.find(file);
  if (it == records_.end()) return MAPPING_ERR_UNKNOWN_FILE;
  // Only notes the return; the switch happens in addRecord, once the library's last line is
  // stored.
  pending_ = &it->second;
  return 0;
}

void PostscriptToBytecodeMapping::addRecord(uint32_t line, uint32_t begin, uint32_t end) {
  if (!current_) return;
  current_->push_back({line, begin, end});
  // The current file is known only by the address of its records, so its name is looked up by
  // comparing addresses.
  for (auto& entry : records_) {
    if (&entry.second == current_) {
      lineMaps_.erase(entry.first);
      break;
    }
  }
  // This comes after the record is stored: with a return to the main file noted, the next record
  // still goes to the library and the one after it to the main file.
  if (pending_) {
    current_ = pending_;
    pending_ = nullptr;
  }
}

// A built map is taken first, which is what lets files without records answer after an edit or a
// read. The pointer holds until that map is dropped.
LineMap* PostscriptToBytecodeMapping::builtMap(const std::string& file) {
  const auto built = lineMaps_.find(file);
  if (built != lineMaps_.end()) return &built->second;
  const auto records = records_.find(file);
  if (records == records_.end()) return nullptr;
  LineMap& map = lineMaps_[file];
  for (const MappingRecord& r : records->second) map.emplace(r.line, CodeRange{r.begin, r.end});
  return &map;
}

const LineMap* PostscriptToBytecodeMapping::lineMap(const std::string& file) { return builtMap(file); }

void PostscriptToBytecodeMapping::buildAll() {
  for (const auto& entry : records_) builtMap(entry.first);
}

std::vector<std::string> PostscriptToBytecodeMapping::files() const {
  std::vector<std::string> names;
  for (const auto& entry : records_) names.push_back(entry.first);
  for (const auto& entry : lineMaps_) {
    // Files known only by their line map are added here, without naming a file twice.
    if (!records_.count(entry.first)) names.push_back(entry.first);
  }
  std::sort(names.begin(), names.end());
  return names;
}

SourceLocation PostscriptToBytecodeMapping::findSourceLocation(uint32_t p) {
  buildAll();
  const LineMap* best = nullptr;
  const std::string* bestName = nullptr;
  uint32_t bestFromBegin = 0;
  uint32_t bestToEnd = 0;
  for (const auto& entry : lineMaps_) {
    const LineMap& map = entry.second;
    if (map.empty()) continue;
    const uint32_t begin = map.begin()->second.begin;
    const uint32_t end = map.rbegin()->second.end;
    // Both ends are excluded: a file that spans 10 to 50 answers for positions 11 to 49. With a
    // main file from 0 to 100 and a library from 40 to 60, position 45 is 45 words into the first
    // and 5 into the second, so the library is chosen.
    if (!(begin < p && p < end)) continue;
    const uint32_t fromBegin = p - begin;
    const uint32_t toEnd = end - p;
    // The innermost file wins: the one that starts closest before the position; on a tie
    // the one that ends no later.
    if (!best || fromBegin < bestFromBegin || (fromBegin == bestFromBegin && toEnd <= bestToEnd)) {
      best = &map;
      bestName = &entry.first;
      bestFromBegin = fromBegin;
      bestToEnd = toEnd;
    }
  }
  SourceLocation location;
  if (!best) return location;
  location.file = *bestName;
  std::vector<std::pair<uint32_t, CodeRange>> lines(best->begin(), best->end());
  const auto it = std::lower_bound(lines.begin(), lines.end(), p,
                                   [](const std::pair<uint32_t, CodeRange>& l, uint32_t pos) { return l.second.end < pos; });
  if (it != lines.end() && it->second.begin <= p) location.line = it->first;
  return location;
}

uint32_t PostscriptToBytecodeMapping::codeRange(const std::string& file, int32_t a, int32_t b, CodeRange* out) {
  const LineMap* map = builtMap(file);
  if (!map || map->empty() || !out) return MAPPING_ERR_UNKNOWN_FILE;
  const uint32_t lastEnd = map->rbegin()->second.end;
  uint32_t begin;
  if (a < 1) {
    begin = 0;
  } else {
    const auto it = map->lower_bound(static_cast<uint32_t>(a));
    begin = it != map->end() ? it->second.begin : lastEnd;
  }
  uint32_t end = 0;
  if (b >= 1) {
    const auto exact = map->find(static_cast<uint32_t>(b));
    if (exact != map->end()) {
      end = exact->second.end;
    } else {
      const auto above = map->upper_bound(static_cast<uint32_t>(b));
      end = above != map->end() ? above->second.begin : lastEnd;
    }
  }
  // A reversed request becomes an empty range at its beginning.
  if (a > b || static_cast<int32_t>(begin) > static_cast<int32_t>(end)) end = begin;
  *out = {begin, end};
  return 0;
}

uint32_t PostscriptToBytecodeMapping::lastLine(const std::string& file) {
  const LineMap* map = builtMap(file);
  return map && !map->empty() ? map->rbegin()->first : 0;
}

std::string PostscriptToBytecodeMapping::listLine(const CPSTab& table, const std::string& file, uint32_t line) {
  const LineMap* map = builtMap(file);
  if (!map) return {};
  const auto it = map->find(line);
  if (it == map->end()) return {};
  // Three numbers of up to ten digits, five separator characters and the final zero need 36 bytes.
  char head[48];
  std::snprintf(head, sizeof head, "%u: %u - %u", line, it->second.begin, it->second.end);
  std::string text = head;
  for (uint32_t pos = it->second.begin; pos < it->second.end; ++pos) {
    text += ' ';
    text += CPSTab::GetMnemonic(table.GetWord(static_cast<int>(pos)));
  }
  return text;
}

std::vector<std::string> PostscriptToBytecodeMapping::listLines(const CPSTab& table, const std::string& file,
                                                               uint32_t firstLine, uint32_t lastLineNumber) {
  std::vector<std::string> texts;
  const LineMap* map = builtMap(file);
  if (!map) return texts;
  const auto first = map->find(firstLine);
  const auto last = map->find(lastLineNumber);
  // Unlike codeRange, both limits must be lines that have code themselves; otherwise the list is
  // empty.
  if (first == map->end() || last == map->end()) return texts;
  for (uint32_t pos = first->second.begin; pos < last->second.end; ++pos) {
    texts.push_back(std::to_string(pos) + ": " + CPSTab::GetMnemonic(table.GetWord(static_cast<int>(pos))).c_str());
  }
  return texts;
}

void PostscriptToBytecodeMapping::editLines(const std::string& file, uint32_t atLine, uint32_t removed, uint32_t added,
                                            int32_t shift, const std::vector<MappingRecord>& newRecords) {
  // The maps of all files must exist before the records are cleared below, or files not yet asked
  // about would be lost.
  buildAll();
  LineMap* map = builtMap(file);
  if (!map) map = &lineMaps_[file];
  const uint32_t firstKept = atLine + removed;
  // Where the edited range ended before the edit: code from there on moves.
  uint32_t editEnd = 0;
  if (!map->empty()) {
    const auto after = map->lower_bound(firstKept);
    editEnd = after != map->end() ? after->second.begin : map->rbegin()->second.end;
  }
  LineMap edited;
  const int64_t lineDelta = static_cast<int64_t>(added) - static_cast<int64_t>(removed);
  for (const auto& entry : *map) {
    if (entry.first >= atLine && entry.first < firstKept) continue;
    if (entry.first >= firstKept) {
      edited[static_cast<uint32_t>(entry.first + lineDelta)] = {entry.second.begin + shift, entry.second.end + shift};
    } else {
      edited[entry.first] = entry.second;
    }
  }
  // New records carry their final line numbers and positions, so no shift is applied to them.
  for (const MappingRecord& r : newRecords) edited[r.line] = {r.begin, r.end};
  *map = std::move(edited);
  for (auto& entry : lineMaps_) {
    if (entry.first == file) continue;
    for (auto& line : entry.second) {
      // Code of other files moves only where it starts at or behind the old end of the edited
      // range.
      if (line.second.begin >= editEnd) {
        line.second.begin += shift;
        line.second.end += shift;
      }
    }
  }
  // The line maps now hold the truth; records would rebuild the old state.
  records_.clear();
  current_ = nullptr;
  pending_ = nullptr;
}

uint32_t PostscriptToBytecodeMapping::serializedSize() {
  buildAll();
  uint32_t size = kHeaderLength + 4;
  for (const auto& entry : lineMaps_) {
    if (entry.second.empty()) continue;
    // Per file: name length, name, line count and three numbers per line. One file with a
    // 7-character name and two lines takes 31 + 4 + 7 + 4 + 24 = 70 bytes.
    size += 4 + static_cast<uint32_t>(entry.first.size()) + 4 + 12 * static_cast<uint32_t>(entry.second.size());
  }
  return size;
}

uint32_t PostscriptToBytecodeMapping::serialize(uint8_t* buffer, uint32_t length) {
  for (const auto& entry : lineMaps_) {
    if (entry.first.size() > MAPPING_MAX_NAME) return MAPPING_ERR_BAD_BUFFER;
  }
  const uint32_t size = serializedSize();
  if (!buffer || length < size) return PS_ERR_CORRUPT_TABLE;
  uint8_t* at = buffer;
  std::memcpy(at, kHeader, kHeaderLength);
  at += kHeaderLength;
  uint32_t files = 0;
  // Files without lines are left out of the count just as the loop below skips them; the reader
  // refuses a line count of zero.
  for (const auto& entry : lineMaps_) files += entry.second.empty() ? 0 : 1;
  Put32(at, files);
  at += 4;
  for (const auto& entry : lineMaps_) {
    if (entry.second.empty()) continue;
    Put32(at, static_cast<uint32_t>(entry.first.size()));
    std::memcpy(at + 4, entry.first.data(), entry.first.size());
    at += 4 + entry.first.size();
    Put32(at, static_cast<uint32_t>(entry.second.size()));
    at += 4;
    for (const auto& line : entry.second) {
      Put32(at, line.first);
      Put32(at + 4, line.second.begin);
      Put32(at + 8, line.second.end);
      at += 12;
    }
  }
  return 0;
}

uint32_t PostscriptToBytecodeMapping::deserialize(const uint8_t* buffer, uint32_t length) {
  if (!buffer || length == 0) return MAPPING_ERR_BAD_BUFFER;
  clear();
  // A failure part way through empties the mapping, so half-read data never answers a question.
  const auto fail = [this]() {
    clear();
    return MAPPING_ERR_BAD_BUFFER;
  };
  if (length < kHeaderLength + 4 || std::memcmp(buffer, kHeader, kHeaderLength) != 0) return fail();
  uint32_t at = kHeaderLength;
  const uint32_t files = Get32(buffer + at);
  at += 4;
  for (uint32_t f = 0; f < files; ++f) {
    // The position never passes the length, so this subtraction cannot wrap, whereas adding to the
    // position could.
    if (length - at < 4) return fail();
    const uint32_t nameLength = Get32(buffer + at);
    at += 4;
    if (nameLength > MAPPING_MAX_NAME || length - at < nameLength) return fail();
    std::string name(reinterpret_cast<const char*>(buffer + at), nameLength);
    at += nameLength;
    if (length - at < 4) return fail();
    const uint32_t lines = Get32(buffer + at);
    at += 4;
    // Dividing the rest by 12 avoids a product that could overflow for a huge line count.
    if (lines == 0 || (length - at) / 12 < lines) return fail();
    LineMap& map = lineMaps_[name];
    for (uint32_t i = 0; i < lines; ++i) {
      map[Get32(buffer + at)] = {Get32(buffer + at + 4), Get32(buffer + at + 8)};
      at += 12;
    }
  }
  return 0;
}

}  // namespace PostScript
