// Runs the DM1 table fuzz target without libFuzzer: every seed file, then random DM1 traffic for
// the given number of seconds.
//   dm1_table_fuzz_replay <seed-dir> [seconds]
#include <cstdint>
#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"
#include "fuzz_support.h"

int main(int argc, char** argv) {
  // Random traffic of three nodes: broadcasts whose packets mostly come in order, single frames
  // between them, and now and then a disabled cycle.
  const auto dm1_traffic = [](std::mt19937& random, const std::vector<ctl_host::Bytes>&) {
    ctl_host::Bytes bytes;
    const int records = 1 + static_cast<int>(random() % 120);
    uint8_t sequence[3] = {0, 0, 0};
    for (int r = 0; r < records; ++r) {
      const uint8_t node = static_cast<uint8_t>(random() % 3 == 0 ? random() : random() % 3 * 3 % 5);  // 0, 3, 1
      const int slot = node % 3;
      switch (random() % 8) {
        case 0:
        case 1:
          bytes.push_back(0);
          bytes.push_back(node);
          for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(random() % 4 == 0 ? 0 : random()));
          break;
        case 2:
          bytes.push_back(1);
          bytes.push_back(node);
          bytes.push_back(static_cast<uint8_t>(9 + random() % 100));
          sequence[slot] = 0;
          break;
        case 3:
        case 4:
        case 5:
          bytes.push_back(2);
          bytes.push_back(node);
          bytes.push_back(static_cast<uint8_t>(random() % 10 == 0 ? random() % 20 : ++sequence[slot]));
          for (int i = 0; i < 7; ++i) bytes.push_back(static_cast<uint8_t>(random() % 5 == 0 ? 0xFF : random()));
          break;
        default:
          bytes.push_back(static_cast<uint8_t>(random() % 12 == 0 ? 7 : 3));
          break;
      }
    }
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, LLVMFuzzerTestOneInput,
                              {"dm1 table replay", "random runs", 1939u, dm1_traffic, false});
}
