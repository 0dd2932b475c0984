#pragma once
// Runs a fuzz target over its seed corpus and a bounded number of mutations of the
// seeds, so that the ordinary test run exercises it without a fuzzing engine.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace xmltest {

using FuzzTarget = int (*)(const uint8_t*, size_t);

inline std::vector<std::string> ReadSeeds(const std::string& dir) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// Returns the number of inputs run.
inline int Replay(FuzzTarget target, const std::vector<std::string>& seeds, int mutations, uint32_t seed) {
  int runs = 0;
  for (const std::string& s : seeds) {
    target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++runs;
  }
  std::mt19937 rng(seed);
  for (int i = 0; i < mutations && !seeds.empty(); ++i) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = s.empty() ? 0 : rng() % s.size();
      switch (rng() % 5) {
        case 0:
          if (!s.empty()) s.erase(at, 1 + rng() % 4);
          break;
        case 1:
          s.insert(at, 1, static_cast<char>(rng()));
          break;
        case 2:
          if (!s.empty()) s[at] = static_cast<char>(rng());
          break;
        case 3:
          s.insert(at, s.substr(rng() % (s.size() + 1), rng() % 16));
          break;
        default:
          s.insert(at, std::string("<>&;'\"=/?![]-#:x").substr(rng() % 16, 1));
          break;
      }
    }
    target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++runs;
  }
  return runs;
}

}  // namespace xmltest
