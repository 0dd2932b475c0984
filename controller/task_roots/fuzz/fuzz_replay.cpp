// Runs a fuzz target without libFuzzer: every seed file, then random inputs for the given number
// of seconds.
//   <target>_replay <seed-dir> [seconds]
#include <random>
#include <vector>

#include "ctl_host/fuzz_support.h"
#include "fuzz_input.h"

int main(int argc, char** argv) {
  const auto random_input = [](std::mt19937& random, const std::vector<ctl_host::Bytes>&) {
    ctl_host::Bytes bytes(random() % 600);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  };
  return ctl_host::ReplayMain(argc, argv, LLVMFuzzerTestOneInput,
                              {"replay", "random inputs", 1637u, random_input, false});
}
