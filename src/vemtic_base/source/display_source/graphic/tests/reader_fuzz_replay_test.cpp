// The fuzz entries of the BMP, PCX and FNT readers over their committed seeds and a fixed set of
// mutations (extreme sizes and offsets, truncations, flipped bytes), in every test run.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "reader_fuzz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A directory that cannot be opened gives an empty list, which the test rejects. Entries come in
// readdir order, so the seed behind a given random draw can differ between file systems.
std::vector<Bytes> ReadSeeds(const std::string& dir) {
  std::vector<Bytes> seeds;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return seeds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  closedir(d);
  return seeds;
}

void Mutate(Bytes& b, std::mt19937& random) {
  static const uint32_t kExtremes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                       0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  const int edits = 1 + static_cast<int>(random() % 3);
  // Stops once a truncation has emptied the buffer, since the modulo below needs a size above
  // zero.
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const size_t at = random() % b.size();
    switch (random() % 4) {
      case 0:
        b[at] = static_cast<uint8_t>(random());
        break;
      // Writes an extreme value low byte first, cut at the end of the buffer: 0x100 becomes 00 01
      // 00 00.
      case 1: {
        const uint32_t v = kExtremes[random() % (sizeof kExtremes / sizeof kExtremes[0])];
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      // The offset is below the size, so this shortens the input, down to nothing when it is 0.
      case 2:
        b.resize(at);
        break;
      default:
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + random() % 64, static_cast<uint8_t>(random()));
        break;
    }
  }
}

struct Reader {
  const char* name;
  const char* seeds;
  int (*entry)(const uint8_t*, size_t);
};

class ReaderReplay : public ::testing::TestWithParam<Reader> {};

TEST_P(ReaderReplay, SeedsAndMutationsNeverCrash) {
  const std::vector<Bytes> seeds = ReadSeeds(std::string(READER_FUZZ_SEEDS) + "/" + GetParam().seeds + "_reader_fuzzer_seeds");
  ASSERT_FALSE(seeds.empty());
  // The fixed seed repeats the same sequence of draws in each run.
  std::mt19937 random(7);
  // Counts the entry calls that returned 0; a reader has to do so for damaged input too, so the
  // total must equal the seeds plus the 4000 mutations.
  int runs = 0;
  for (const Bytes& s : seeds) runs += GetParam().entry(s.data(), s.size()) == 0;
  for (int i = 0; i < 4000; ++i) {
    Bytes b = seeds[random() % seeds.size()];
    Mutate(b, random);
    runs += GetParam().entry(b.data(), b.size()) == 0;
  }
  EXPECT_EQ(runs, static_cast<int>(seeds.size()) + 4000);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderReplay,
                         ::testing::Values(Reader{"Bmp", "bmp", FuzzBmpReader}, Reader{"Pcx", "pcx", FuzzPcxReader},
                                           Reader{"Fnt", "fnt", FuzzFntReader}),
                         [](const ::testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

}  // namespace
