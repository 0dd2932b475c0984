// Runs the UDS transport fuzz target without libFuzzer: every seed file, then random frame streams
// for the given number of seconds.
//   uds_transport_fuzz_replay <seed-dir> [seconds]
#include <cstdint>
#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  // Random streams of frames whose first byte is mostly a plausible protocol byte, cycles and raw
  // responses.
  const auto frame_stream = [](std::mt19937& random, const std::vector<ctl_host::Bytes>&) {
    ctl_host::Bytes bytes{static_cast<uint8_t>(random())};
    const int ops = 1 + static_cast<int>(random() % 120);
    for (int o = 0; o < ops; ++o) {
      const int kind = static_cast<int>(random() % 8);
      if (kind < 4) {
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(random() % 8 == 0 ? random() : 0));
        const uint8_t length = static_cast<uint8_t>(random() % 6 == 0 ? random() % 16 : 8);
        bytes.push_back(length);
        static const uint8_t kPci[] = {0x03, 0x07, 0x10, 0x13, 0x21, 0x22, 0x30, 0x31, 0x32, 0x00, 0x1F, 0x2F};
        for (int i = 0; i < length && i < 8; ++i) {
          bytes.push_back(i == 0 && random() % 4 != 0 ? kPci[random() % sizeof kPci] : static_cast<uint8_t>(random()));
        }
      } else if (kind < 7) {
        bytes.push_back(static_cast<uint8_t>(1 | (random() % 8) << 2));
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(random() % 120));
      } else if (random() % 2 == 0) {
        bytes.push_back(2);
        const uint8_t length = static_cast<uint8_t>(random() % 24);
        bytes.push_back(length);
        for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(i == 0 && random() % 2 ? 0x7F : random()));
      } else {
        bytes.push_back(3);
      }
    }
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, LLVMFuzzerTestOneInput,
                              {"uds transport replay", "random streams", 4646u, frame_stream, false});
}
