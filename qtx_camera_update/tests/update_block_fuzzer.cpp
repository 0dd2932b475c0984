// Fuzz target: any image through the block reader. Bytes 0-1 give the block size (-2 .. 65533),
// the rest is the image. The blocks decoded in order give the image back; no block is longer
// than the block size, none but the last shorter than the size less one; no payload byte is
// TAB, CR or ESC; a block size below 2 gives no block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qtx_camera_update/updater.h"

namespace {

std::string Decode(const std::string& block) {
  std::string image;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    if (byte == '\t' || byte == '\r' || byte == 0x1B) std::abort();
    if (byte == 0x10) {
      if (i + 1 == block.size()) std::abort();  // an escape is never cut off
      image.push_back(static_cast<char>(static_cast<unsigned char>(block[++i]) - 0x40));
    } else {
      if (byte < 0x20) std::abort();
      image.push_back(static_cast<char>(byte));
    }
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int block_size = static_cast<int>(data[0] | (data[1] << 8)) - 2;
  // One program record for the whole run: building one (with its camera client) cost more than
  // the blocks of an input; each input starts reading its own image from the beginning.
  static ProgramData program;
  program.file_content.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  program.file_size = static_cast<int32_t>(program.file_content.size());
  program.read_position = 0;
  std::string decoded;
  bool short_block_seen = false;
  for (;;) {
    int n = block_size;
    const std::string block = ReadUpdateBlock(program, n);
    if (static_cast<std::size_t>(n) != block.size()) std::abort();
    if (block.empty()) break;
    if (block_size < 2 || n > block_size || short_block_seen) std::abort();
    if (n < block_size - 1) short_block_seen = true;  // only the last block may be short
    decoded += Decode(block);
  }
  if (block_size >= 2 && decoded != program.file_content) std::abort();
  if (block_size < 2 && !decoded.empty()) std::abort();
  return 0;
}
