// The greasing fuzz program's body replayed under ctest: random inputs, a hand-made run of
// extreme tact counters, key codes and stored counters, and the committed seeds.
#include <gtest/gtest.h>

#include <memory>

#include "ctl_host/temp_dir.h"
#include "fuzz_replay.h"
#include "greasing_operators_fuzz.h"

namespace {

class GreasingOperatorsFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = machine_fuzz::BoundRuntime(dir_.path());
    ASSERT_NE(rt_, nullptr);
    body_ = [this](const uint8_t* data, size_t size) {
      return machine_fuzz::RunGreasingOperators(*rt_, data, size);
    };
  }
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
  machine_fuzz::Body body_;
};

TEST_F(GreasingOperatorsFuzz, RandomInputs) { EXPECT_EQ(machine_fuzz::ReplayRandom(body_, 150, 60), -1); }

TEST_F(GreasingOperatorsFuzz, ExtremeCountersAndKeys) {
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, 5900, 5903};
  std::vector<uint8_t> data = {1, 0};
  uint64_t bits = 0x60ull;
  for (int32_t k : ints) {
    for (int32_t m : ints) {
      const float f[4] = {0, 0, 0, 0};
      const int32_t i[6] = {k, m, k, m, k ^ m, m};
      // Fitted, running, level OK, the tact from the ints, stored counters replaced every cycle.
      bits = bits * 6364136223846793005ull + 1442695040888963407ull;
      const uint64_t flags = (bits & ~1ull) | (3ull << 16) | (1ull << 21) | (1ull << 30) | (1ull << 31);
      uint8_t chunk[48];
      std::memcpy(chunk, f, 16);
      std::memcpy(chunk + 16, i, 24);
      std::memcpy(chunk + 40, &flags, 8);
      data.insert(data.end(), chunk, chunk + 48);
    }
  }
  for (uint8_t first : {0, 1, 2}) {
    data[0] = first;
    EXPECT_TRUE(body_(data.data(), data.size())) << int{first};
  }
}

TEST_F(GreasingOperatorsFuzz, Seeds) {
  int seeds = 0;
  EXPECT_TRUE(machine_fuzz::ReplaySeeds(body_, GREASING_FUZZ_SEEDS, &seeds).empty());
  EXPECT_GE(seeds, 2);
}

}  // namespace
