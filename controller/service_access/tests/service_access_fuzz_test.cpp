// The fuzz program's body replayed under ctest: its seeds and random frames.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "fuzz_cycles.h"
#include "sa_fuzz.h"

namespace {

TEST(SaFuzz, Seeds) {
  ctl_host::HostRuntime& rt = machine_fuzz::FuzzRuntime();
  const int seeds = ctl_host::ReplaySeeds(SA_FUZZ_SEEDS, [&rt](const uint8_t* data, size_t size) {
    return sa_fuzz::Run(rt, data, size);
  });
  // Without a minimum, a missing or empty seed folder would let the test pass with nothing
  // replayed.
  EXPECT_GE(seeds, 3);
}

// Random frames, most of them on the DIDs of the commands.
TEST(SaFuzz, RandomFrames) {
  ctl_host::HostRuntime& rt = machine_fuzz::FuzzRuntime();
  // The fixed seed gives the same frames in each execution, so the run number in a failure message
  // is enough to find them again.
  std::mt19937 gen(54);
  for (int run = 0; run < 200; ++run) {
    std::vector<uint8_t> data{static_cast<uint8_t>(gen())};
    for (int cycle = 0; cycle < 20; ++cycle) {
      const int frames = static_cast<int>(gen() % 4);
      // Each of the 20 cycles is a count of 0 to 3 followed by 11 bytes per frame.
      data.push_back(static_cast<uint8_t>(frames));
      for (int k = 0; k < frames; ++k) {
        // The two default writing senders, one address outside that list and a random one.
        const uint8_t sources[] = {0xF9, 0xFA, 0x33, static_cast<uint8_t>(gen())};
        data.push_back(sources[gen() % 4]);
        data.push_back(static_cast<uint8_t>(gen() % 10));
        // One DID in eight, on average, is fully random; the rest fall in 50000 to 50033, around
        // the served commands.
        const uint16_t did = static_cast<uint16_t>(gen() % 8 == 0 ? gen() : 50000 + gen() % 34);
        data.push_back(static_cast<uint8_t>(gen()));
        data.push_back(static_cast<uint8_t>(did & 0xFF));
        data.push_back(static_cast<uint8_t>(did >> 8));
        for (int i = 0; i < 5; ++i) data.push_back(static_cast<uint8_t>(gen()));
        data.push_back(static_cast<uint8_t>(gen()));
      }
    }
    ASSERT_TRUE(sa_fuzz::Run(rt, data.data(), data.size())) << "run " << run;
  }
}

}  // namespace
