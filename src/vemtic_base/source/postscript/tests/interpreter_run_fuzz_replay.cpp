// Runs the interpreter's fuzz target without libFuzzer: every file of the committed corpus, then
// for the given number of seconds random word arrays built from opcodes and extreme operands.
//   interpreter_run_fuzz_replay <seed-dir> [seconds] [seed]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

uint32_t RandomWord(std::mt19937& random, bool hot) {
  static const uint32_t extremes[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 19, 20, 49, 50, 500, 501, 0x9000};
  // The opcodes the run loop does itself and the jumps around them: programs of these alone are
  // the ones the fuzz target runs through both dispatch paths and compares.
  static const uint32_t hot_opcodes[] = {0x7100, 0x7101, 0x7102, 0x7106, 0x7021, 0x7606, 0x7607, 0x7110,
                                         0x7111, 0x7112, 0x7200, 0x7201, 0x7202, 0x7700, 0x7702, 0x7703,
                                         0x7025, 0x7704, 0x7705, 0x7723, 0x7030, 0x7032, 0x7000};
  if (hot) {
    switch (random() % 3) {
      case 0:
      case 1:
        return hot_opcodes[random() % (sizeof hot_opcodes / sizeof hot_opcodes[0])];
      default:
        return random() % 2 ? random() % 16 : extremes[random() % (sizeof extremes / sizeof extremes[0])];
    }
  }
  switch (random() % 4) {
    case 0:
    case 1:  // an opcode of the engine's range
      return 0x7000 + random() % 0x1A00;
    case 2:
      return extremes[random() % (sizeof extremes / sizeof extremes[0])];
    default:
      return static_cast<uint32_t>(random());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir> [seconds] [seed]\n", argv[0]);
    return 2;
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++files;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 12345u);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> bytes(1 + 4 * (1 + random() % 64));
    bytes[0] = static_cast<uint8_t>(random());
    const bool hot = random() % 2 == 0;
    for (std::size_t k = 1; k + 4 <= bytes.size(); k += 4) {
      const uint32_t w = RandomWord(random, hot);
      for (int b = 0; b < 4; ++b) bytes[k + b] = static_cast<uint8_t>(w >> (8 * b));
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++runs;
  }
  std::printf("%d corpus files, %d random programs\n", files, runs);
  return 0;
}
