// Transmission control unit images for tests, fuzz seeds and benchmarks: the data-field and
// program blocks with their headers and identification areas, written as S3 records by Debian's
// srec_cat or by a plain writer of our own (no process, for fuzzing and benchmarks).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"

namespace uds_testing {

using ImageBytes = std::vector<uint8_t>;
using ImageBlocks = std::map<uint32_t, ImageBytes>;  // start address -> data

struct ImageIdentity {
  std::string sw_partnr = "6029012345";       // control-unit identification bytes 24-35
  std::string versions = "1234_5678";         // bytes 36-47
  std::string hw_partnr = "ZF6029001234";     // bytes 48-59
  std::string ident_text = "ZF-TCU-EST-47 WHEEL LOADER";  // 32 bytes at 0x40084
};

// Both write only what lies inside the block: a short block keeps the rest of its fields out.
inline void PutText(ImageBytes& b, size_t at, const std::string& text, size_t n) {
  for (size_t i = 0; i < n && at + i < b.size(); ++i) b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

inline void PutBe32(ImageBytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline uint8_t Pattern(uint32_t address) { return static_cast<uint8_t>((address * 7u + (address >> 8)) & 0xFF); }

// A data-field block at `start` (it holds the control-unit identification when it covers
// 0x3005C) and the program block at 0x40000 pointing at each other.
inline ImageBlocks TcuImage(const ImageIdentity& id = {}, uint32_t data_start = 0x30000, uint32_t data_length = 0x400,
                            uint32_t program_length = 3000) {
  ImageBytes data(data_length), program(program_length);
  for (uint32_t i = 0; i < data_length; ++i) data[i] = Pattern(data_start + i);
  for (uint32_t i = 0; i < program_length; ++i) program[i] = Pattern(0x40000 + i);
  PutBe32(data, 12, 0xDA7AF1E1);
  PutText(data, 18, std::string("\x02", 1), 2);
  PutBe32(data, 128, 0x40000);
  PutBe32(program, 12, 0xC0DEC0DE);
  program[18] = 0x02;
  program[19] = 0x02;
  PutBe32(program, 128, data_start);
  if (data_start <= 0x3005C && data_start + data_length >= 0x3005C + 240) {
    const size_t at = 0x3005C - data_start;
    PutText(data, at + 24, id.sw_partnr, 12);
    PutText(data, at + 36, id.versions, 12);
    PutText(data, at + 48, id.hw_partnr, 12);
  }
  PutText(program, 0x84, id.ident_text, 32);
  return {{data_start, data}, {0x40000, program}};
}

// S3 records of the blocks in address order, `per_line` data bytes a record, an S7 at the end.
inline std::string S3Text(const ImageBlocks& blocks, size_t per_line = 250) {
  std::string out = "S00600004844521B\n";
  char buf[16];
  for (const auto& [start, bytes] : blocks) {
    for (size_t off = 0; off < bytes.size(); off += per_line) {
      const size_t n = std::min(per_line, bytes.size() - off);
      const uint32_t address = start + static_cast<uint32_t>(off);
      const uint32_t count = static_cast<uint32_t>(n + 5);
      uint32_t sum = count + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF);
      std::snprintf(buf, sizeof buf, "S3%02X%08X", count, address);
      out += buf;
      for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[off + i]);
        out += buf;
        sum += bytes[off + i];
      }
      std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
      out += buf;
    }
  }
  out += "S70500000000FA\n";
  return out;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Writes the blocks as binary files and lets srec_cat join them into one S3 image at `path`
// (250 data bytes a record). Returns srec_cat's exit code.
inline int WriteImageWithSrecCat(const std::string& path, const ImageBlocks& blocks) {
  std::vector<std::string> argv{"srec_cat"};
  int n = 0;
  for (const auto& [start, bytes] : blocks) {
    const std::string bin = path + ".part" + std::to_string(n++) + ".bin";
    WriteFile(bin, std::string(bytes.begin(), bytes.end()));
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%X", start);
    argv.insert(argv.end(), {bin, "-binary", "-offset", offset});
  }
  argv.insert(argv.end(), {"-o", path, "-Motorola", "-address-length=4", "-output_block_size=250"});
  const auto r = vemtic::Commands().Run(argv, std::chrono::milliseconds(30000));
  for (int i = 0; i < n; ++i) std::remove((path + ".part" + std::to_string(i) + ".bin").c_str());
  return r.exit_code;
}

}  // namespace uds_testing
