// Replays a fuzz target's seeds and a bounded number of random inputs through it, so that
// every test build runs the fuzz entry without libFuzzer. Built once for every fuzz target: each
// program registers its entry, suite and seed folder (vemtic_fuzz_replay writes the call).
// VEMTIC_FUZZ_REPLAY_MUTATIONS sets the number of random inputs (3000 unless set; always the
// same inputs, fewer being the first of them): scripts/test.sh lowers it when libFuzzer has
// just run the same targets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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

constexpr int kDefaultMutations = 3000;

// The number of random inputs; a setting that is not a whole number from 0 to 1,000,000 fails
// the test rather than run some other number.
bool Mutations(int* count) {
  const char* text = std::getenv("VEMTIC_FUZZ_REPLAY_MUTATIONS");
  if (text == nullptr || *text == '\0') {
    *count = kDefaultMutations;
    return true;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 1000000) return false;
  *count = static_cast<int>(value);
  return true;
}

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
    int mutations = 0;
    ASSERT_TRUE(Mutations(&mutations)) << "VEMTIC_FUZZ_REPLAY_MUTATIONS is not a number from 0 to 1000000";
    for (const std::string& seed : seeds) EXPECT_EQ(Feed(seed), 0);
    std::mt19937 random(12345);
    for (int i = 0; i < mutations; ++i) {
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
