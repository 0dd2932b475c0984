// Runs the reprogramming fuzz target without libFuzzer: every seed file, then random changes of
// the seeds (bytes flipped, cut, repeated) for the given number of seconds.
//   uds_reprog_fuzz_replay <seed-dir> [seconds]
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

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed-dir> [seconds]\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(seeds.back().data(), seeds.back().size());
  }
  if (seeds.empty()) return 1;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 2;
  std::mt19937 random(4747u);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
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
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++runs;
  }
  std::printf("uds reprogramming replay: %zu seed files, %d changed inputs\n", seeds.size(), runs);
  return 0;
}
