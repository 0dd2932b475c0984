// Runs a fuzz target without libFuzzer (for compilers that lack it): the seed snapshots and,
// for the given number of seconds, random mutations of them.
//   snapshot_fuzz [seconds] [seed]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "snapshot_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

// Starting from whole snapshots lets mutated input get further into the reader than random bytes
// would. The first three come from real tables; the last is written by hand, field by field, so
// the order of its calls is the layout of the bytes.
std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  CPSTab empty;
  seeds.push_back(Serialize(empty, PSTAB_SNAPSHOT_FULL));
  CPSTab filled;
  FillTable(filled);
  seeds.push_back(Serialize(filled, PSTAB_SNAPSHOT_FULL));
  seeds.push_back(Serialize(filled, PSTAB_SNAPSHOT_REDUCED));
  SnapshotBytes font;
  font.Header(0, 0, 0).I32(1);
  for (int m = 0; m < 6; ++m) font.F64(m);
  font.I32(3).F64(1).F64(2).I32(1).I32(1).I32(4).I32(0).F64(12).Fixed("kvfstd", 16).Fixed("0001", 8).I32(1).I32(2);
  for (int g = 0; g < 128; ++g) font.I32(g).F64(g).F64(1);
  font.I32(0).I32(0).I32(0);
  seeds.push_back(font.str());
  return seeds;
}

void Mutate(std::string& bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  // Truncation or erasing can leave the string empty, and a remainder by a size of 0 is undefined,
  // so the size is checked before every edit.
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const std::size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0:
        bytes[at] = static_cast<char>(random());
        break;
      case 1: {  // a count or length word turned into an extreme value
        static const uint32_t extremes[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0, 151, 512, 640, 641, 65536};
        const uint32_t v = extremes[random() % (sizeof extremes / sizeof extremes[0])];
        // Rounds down to a multiple of 4 and writes the low byte first: at 7 the word starts at 4,
        // and 151 becomes 97 00 00 00 in hex. The bound on the loop covers a string that ends
        // inside the word.
        const std::size_t aligned = at & ~std::size_t{3};
        for (int i = 0; i < 4 && aligned + i < bytes.size(); ++i) bytes[aligned + i] = static_cast<char>(v >> (8 * i));
        break;
      }
      case 2:
        bytes.resize(at);
        break;
      case 3:
        bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
        break;
      default:
        // erase stops at the end of the string, so the length needs no check.
        bytes.erase(at, 1 + random() % 16);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atof gives 0 for text that is not a number; then the seeds run and hardly any mutations
  // follow.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  // The same seed repeats the same sequence of mutations in a given build; the time limit decides
  // how far it gets.
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 5522u;
  std::mt19937 random(seed);
  const std::vector<std::string> seeds = Seeds();
  for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A copy, because Mutate edits in place and the seeds must stay intact.
    std::string input = seeds[random() % seeds.size()];
    Mutate(input, random);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  }
  std::printf("snapshot reader: %ld mutated inputs, seed %u\n", runs, seed);
  return 0;
}
