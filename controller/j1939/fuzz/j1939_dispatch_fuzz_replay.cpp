// Runs the dispatch fuzz target without libFuzzer: every seed file, then random frame streams
// for the given number of seconds.
//   j1939_dispatch_fuzz_replay <seed-dir> [seconds]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "fuzz_support.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed-dir> [seconds]\n", argv[0]);
    return 2;
  }
  const int files = j1939_fuzz::ReplaySeeds(argv[1]);
  // Random streams whose identifiers come mostly from the keys the dispatch knows.
  static const uint32_t kIds[] = {0x1CECFF00, 0x1CEBFF00, 0x1CEC2103, 0x1CEB2103, 0x18EFFA00, 0x18EA0021,
                                  0x0CF00400, 0x18FEF433, 0x0CF02AE2, 0x0CF02DE2, 0x18FFF0F9, 0x18DAF203,
                                  0x18FECA00, 0x18FEE900, 0x18FF5103, 0x18F30140};
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 2;
  std::mt19937 random(4242u);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(random())};
    const int frames = 1 + static_cast<int>(random() % 80);
    for (int f = 0; f < frames; ++f) {
      const uint32_t id = random() % 4 != 0 ? kIds[random() % (sizeof kIds / sizeof kIds[0])] : random();
      bytes.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0x81 : 1));
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(id >> s));
      const uint8_t length = static_cast<uint8_t>(random() % 10);
      bytes.push_back(length);
      for (int i = 0; i < length && i < 8; ++i) bytes.push_back(static_cast<uint8_t>(random() % 4 == 0 ? random() % 8 : random()));
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++runs;
  }
  std::printf("j1939 dispatch replay: %d seed files, %d random streams\n", files, runs);
  return 0;
}
