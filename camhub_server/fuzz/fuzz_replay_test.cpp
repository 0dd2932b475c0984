// Replays a fuzz target's seeds and a bounded number of random inputs through it, so that
// every test build runs the fuzz entry without libFuzzer. Built once for every fuzz target: each
// program registers its entry, suite and seed folder (vemtic_fuzz_replay writes the call).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vemtic::test {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);
void RegisterFuzzReplay(const char* suite, const char* seeds, FuzzEntry entry);

namespace {

class SeedsAndTheirMutationsRunThrough : public testing::Test {
 public:
  SeedsAndTheirMutationsRunThrough(std::string folder, FuzzEntry entry) : folder_(std::move(folder)), entry_(entry) {}

  void TestBody() override {
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(seeds.empty());
    for (const std::string& seed : seeds) EXPECT_EQ(Feed(seed), 0);
    std::mt19937 random(12345);
    for (int i = 0; i < 3000; ++i) {
      std::string input = seeds[random() % seeds.size()];
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = input.empty() ? 0 : random() % input.size();
        switch (random() % 3) {
          case 0:
            if (!input.empty()) input[at] = static_cast<char>(random());
            break;
          case 1:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(random()));
            break;
          default:
            if (!input.empty()) input.erase(at, 1);
            break;
        }
      }
      EXPECT_EQ(Feed(input), 0);
    }
  }

 private:
  int Feed(const std::string& bytes) const {
    return entry_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  const std::string folder_;
  const FuzzEntry entry_;
};

}  // namespace

void RegisterFuzzReplay(const char* suite, const char* seeds, FuzzEntry entry) {
  const std::string folder = seeds;
  testing::RegisterTest(suite, "SeedsAndTheirMutationsRunThrough", nullptr, nullptr, __FILE__, __LINE__,
                        [folder, entry]() -> testing::Test* { return new SeedsAndTheirMutationsRunThrough(folder, entry); });
}

}  // namespace vemtic::test
