// The replay of a fuzz target without libFuzzer: random inputs of up to 600 bytes.
#include "fuzz_replay.h"

#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"

namespace roots_fuzz {

int ReplayRandomBytes(int argc, char** argv, int (*entry)(const uint8_t* data, size_t size)) {
  const auto random_input = [](std::mt19937& random, const std::vector<ctl_host::Bytes>&) {
    ctl_host::Bytes bytes(random() % 600);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, entry, {"replay", "random inputs", 1637u, random_input, false});
}

}  // namespace roots_fuzz
