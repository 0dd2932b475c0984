// Runs the reprogramming fuzz target without libFuzzer: every seed file, then random changes of
// the seeds (bytes flipped, cut, repeated) for the given number of seconds.
//   uds_reprog_fuzz_replay <seed-dir> [seconds]
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const auto changed_seed = [](std::mt19937& random, const std::vector<ctl_host::Bytes>& seeds) {
    ctl_host::Bytes bytes = seeds[random() % seeds.size()];
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes && !bytes.empty(); ++c) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          bytes.resize(at + 1);
          break;
        case 2:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), random() % 64, static_cast<uint8_t>(random()));
          break;
        default:
          bytes[at] = "S3\"#.\n\r 0F"[random() % 10];
          break;
      }
    }
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, LLVMFuzzerTestOneInput,
                              {"uds reprogramming replay", "changed inputs", 4747u, changed_seed, true});
}
