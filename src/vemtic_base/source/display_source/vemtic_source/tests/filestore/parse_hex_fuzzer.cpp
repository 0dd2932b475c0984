// Any bytes as Intel HEX text into a region of the monitor image.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "vemtic_source/rom_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> image(kRomImageSize, 0xFF);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  uint32_t lowest, highest;
  // Refusing the input is the expected answer to most of it; the target looks for crashes.
  (void)RomImage::parse_hex(in, image.data(), 0x10000, 0x13800, 0x20000, &lowest, &highest);
  return 0;
}
