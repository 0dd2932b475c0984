// Intel HEX text into a region of the monitor image. An input is the text itself, unless its
// first byte is 0x01: then the text is built from records described in binary after it (type,
// address, data; count and checksum right unless a record asks for them to be wrong), so that
// most inputs get past the count and checksum checks and reach the image, whose bytes must then
// be the records' data. The building works in fixed arrays: it is the target's own cost per
// input, beside the parse.
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "vemtic_source/rom_image.h"

namespace {

constexpr uint32_t kBase = 0x10000;
constexpr uint32_t kLowestAllowed = 0x13800;
constexpr uint32_t kHighestAllowed = 0x20000;
constexpr size_t kMaxRecords = 64;
// A record's line: ':', count, address, type, at most 255 data bytes, checksum, CR LF.
constexpr size_t kMaxLine = 1 + 2 + 4 + 2 + 2 * 255 + 2 + 2;

struct Record {
  uint32_t address;
  uint8_t type;
  bool sound;  // count and checksum right
  const uint8_t* data;
  size_t count;
  size_t line;  // where its line begins in the text
};

Record records[kMaxRecords];
char text[kMaxRecords * kMaxLine];

// Per record: a byte of type (low 3 bits) and flags (0x80: a wrong count or checksum), two bytes
// of address, a byte of count, then that many data bytes (as far as the input has them).
size_t Decode(const uint8_t* data, size_t size) {
  size_t n = 0, at = 0;
  while (at + 4 <= size && n < kMaxRecords) {
    Record& r = records[n++];
    r.type = data[at] & 7;
    r.sound = (data[at] & 0x80) == 0;
    r.address = static_cast<uint32_t>(data[at + 1]) << 8 | data[at + 2];
    const size_t wanted = data[at + 3];
    at += 4;
    r.data = data + at;
    r.count = wanted < size - at ? wanted : size - at;
    at += r.count;
  }
  return n;
}

size_t Hex(size_t at, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) text[at++] = kDigits[(value >> (4 * i)) & 0xF];
  return at;
}

// The records as lines of text; the length of the text.
size_t Write(size_t n) {
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    Record& r = records[k];
    r.line = at;
    const auto count = static_cast<uint32_t>(r.count);
    uint32_t sum = count + (r.address >> 8) + (r.address & 0xFF) + r.type;
    text[at++] = ':';
    at = Hex(at, count + (r.sound ? 0 : (r.address & 1)), 2);
    at = Hex(at, r.address, 4);
    at = Hex(at, r.type, 2);
    for (size_t i = 0; i < r.count; ++i) {
      at = Hex(at, r.data[i], 2);
      sum += r.data[i];
    }
    at = Hex(at, ((0x100 - (sum & 0xFF)) + (r.sound ? 0 : 1)) & 0xFF, 2);
    text[at++] = '\r';
    text[at++] = '\n';
  }
  return at;
}

// The value of up to four hex digits of a record's line from pos on, as the parser reads them:
// digits past the line's end count as 0.
uint32_t Digits(const Record& r, size_t pos) {
  const size_t length = 11 + 2 * r.count;
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && pos + i < length; ++i) {
    const char c = text[r.line + pos + i];
    const uint32_t digit = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10);
    value |= digit << (4 * (3 - i));
  }
  return value;
}

// The built text read in place.
struct TextBuffer : std::streambuf {
  TextBuffer(char* begin, size_t size) { setg(begin, begin, begin + size); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> image(kRomImageSize, 0xFF);
  uint32_t lowest, highest;
  if (size == 0 || data[0] != 0x01) {
    // Refusing the input is the expected answer to much of it; the target looks for crashes.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    (void)RomImage::parse_hex(in, image.data(), kBase, kLowestAllowed, kHighestAllowed, &lowest, &highest);
    return 0;
  }
  const size_t n = Decode(data + 1, size - 1);
  TextBuffer buffer(text, Write(n));
  std::istream in(&buffer);
  if (RomImage::parse_hex(in, image.data(), kBase, kLowestAllowed, kHighestAllowed, &lowest, &highest) != 0) return 0;
  // The records went in whole: the last byte each wrote, place by place (a later record may
  // write the same place again), kept beside the image, -1 where no record wrote.
  static std::vector<int16_t> written(kRomImageSize, -1);
  static std::vector<uint32_t> places;
  places.clear();
  uint64_t extension = 0;
  for (size_t k = 0; k < n; ++k) {
    const Record& r = records[k];
    if (r.type == 0) {
      for (size_t i = 0; i < r.count; ++i) {
        // The parse succeeded, so every data record lay inside the region.
        const uint64_t place = r.address + extension + i - kBase;
        if (place >= kRomImageSize) std::abort();
        if (written[place] < 0) places.push_back(static_cast<uint32_t>(place));
        written[place] = r.data[i];
      }
    } else if (r.type == 2) {
      extension = uint64_t{Digits(r, 9)} << 4;
    } else if (r.type == 3 || r.type == 4) {
      extension = uint64_t{Digits(r, 9)} << 16;
    }
  }
  for (uint32_t place : places) {
    if (image[place] != written[place]) std::abort();
    written[place] = -1;
  }
  return 0;
}
