// Runs the dispatch fuzz target without libFuzzer: every seed file, then random frame streams
// for the given number of seconds.
//   j1939_dispatch_fuzz_replay <seed-dir> [seconds]
#include <cstdint>
#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"
#include "fuzz_support.h"

int main(int argc, char** argv) {
  // Random streams whose identifiers come mostly from the keys the dispatch knows.
  const auto frame_stream = [](std::mt19937& random, const std::vector<ctl_host::Bytes>&) {
    static const uint32_t kIds[] = {0x1CECFF00, 0x1CEBFF00, 0x1CEC2103, 0x1CEB2103, 0x18EFFA00, 0x18EA0021,
                                    0x0CF00400, 0x18FEF433, 0x0CF02AE2, 0x0CF02DE2, 0x18FFF0F9, 0x18DAF203,
                                    0x18FECA00, 0x18FEE900, 0x18FF5103, 0x18F30140};
    ctl_host::Bytes bytes{static_cast<uint8_t>(random())};
    const int frames = 1 + static_cast<int>(random() % 80);
    for (int f = 0; f < frames; ++f) {
      const uint32_t id = random() % 4 != 0 ? kIds[random() % (sizeof kIds / sizeof kIds[0])] : random();
      bytes.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0x81 : 1));
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(id >> s));
      const uint8_t length = static_cast<uint8_t>(random() % 10);
      bytes.push_back(length);
      for (int i = 0; i < length && i < 8; ++i) bytes.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() % 8 : random()));
    }
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, LLVMFuzzerTestOneInput,
                              {"j1939 dispatch replay", "random streams", 4242u, frame_stream, false});
}
