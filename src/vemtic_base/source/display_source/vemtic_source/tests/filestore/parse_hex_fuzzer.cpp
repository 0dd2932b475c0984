// Intel HEX text into a region of the monitor image. An input is the text itself, unless its
// first byte is 0x01: then the text is built from records described in binary after it (type,
// address, data; count and checksum right unless a record asks for them to be wrong), so that
// most inputs get past the count and checksum checks and reach the image, whose bytes must then
// be the records' data.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "vemtic_source/rom_image.h"

namespace {

constexpr uint32_t kBase = 0x10000;
constexpr uint32_t kLowestAllowed = 0x13800;
constexpr uint32_t kHighestAllowed = 0x20000;

struct Record {
  uint32_t address;
  uint8_t type;
  std::vector<uint8_t> data;
  bool sound;  // count and checksum right
};

// Per record: a byte of type (low 3 bits) and flags (0x80: a wrong count or checksum), two bytes
// of address, a byte of count, then that many data bytes (as far as the input has them).
std::vector<Record> Decode(const uint8_t* data, size_t size) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 4 <= size && records.size() < 64) {
    Record r;
    r.type = data[at] & 7;
    r.sound = (data[at] & 0x80) == 0;
    r.address = static_cast<uint32_t>(data[at + 1]) << 8 | data[at + 2];
    const size_t count = data[at + 3];
    at += 4;
    for (size_t i = 0; i < count && at < size; ++i) r.data.push_back(data[at++]);
    records.push_back(std::move(r));
  }
  return records;
}

void Hex(std::string& out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}

// Each record as a line of text, without its line end.
std::vector<std::string> Lines(const std::vector<Record>& records) {
  std::vector<std::string> lines;
  for (const Record& r : records) {
    const auto count = static_cast<uint32_t>(r.data.size());
    uint32_t sum = count + (r.address >> 8) + (r.address & 0xFF) + r.type;
    std::string line = ":";
    Hex(line, count + (r.sound ? 0 : (r.address & 1)), 2);
    Hex(line, r.address, 4);
    Hex(line, r.type, 2);
    for (uint8_t b : r.data) {
      Hex(line, b, 2);
      sum += b;
    }
    Hex(line, ((0x100 - (sum & 0xFF)) + (r.sound ? 0 : 1)) & 0xFF, 2);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The value of up to four hex digits (all written by Lines) of a line from pos on; digits past
// its end count as 0.
uint32_t Digits(const std::string& line, size_t pos) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && pos + i < line.size(); ++i) {
    const char c = line[pos + i];
    const uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10);
    value |= digit << (4 * (3 - i));
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> image(kRomImageSize, 0xFF);
  const bool built = size > 0 && data[0] == 0x01;
  std::vector<Record> records;
  std::vector<std::string> lines;
  std::string text;
  if (built) {
    records = Decode(data + 1, size - 1);
    lines = Lines(records);
    for (const std::string& line : lines) text += line + "\r\n";
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  std::istringstream in(text);
  uint32_t lowest, highest;
  // Refusing the input is the expected answer to much of it; the target looks for crashes, and
  // for built records that went in whole, for their bytes in the image.
  const errorcode_t rc =
      RomImage::parse_hex(in, image.data(), kBase, kLowestAllowed, kHighestAllowed, &lowest, &highest);
  if (!built || rc != 0) return 0;
  uint64_t extension = 0;
  // A later record may write the same place again: the last write counts.
  std::unordered_map<uint64_t, uint8_t> expected;
  for (size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    if (r.type == 0) {
      for (size_t i = 0; i < r.data.size(); ++i) expected[r.address + extension + i] = r.data[i];
    } else if (r.type == 2) {
      extension = uint64_t{Digits(lines[k], 9)} << 4;
    } else if (r.type == 3 || r.type == 4) {
      extension = uint64_t{Digits(lines[k], 9)} << 16;
    }
  }
  for (const auto& [address, byte] : expected) {
    if (image[address - kBase] != byte) std::abort();
  }
  return 0;
}
