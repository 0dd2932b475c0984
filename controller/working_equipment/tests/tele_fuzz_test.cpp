// The telescopic boom's fuzz program body replayed under ctest: random inputs, extreme values and
// the seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "ctl_host/machine_data.h"
#include "tele_fuzz.h"

namespace {

class TeleFuzz : public ctl_host::ParameterFuzzTest<> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ParameterFuzzTest::SetUp());
    ctl_host::MachineData tables;
    tables.ParseFile(WE_TABLES "/tele.txt");
    tables.Install(*rt_);
  }
};

TEST_F(TeleFuzz, RandomInputs) { ctl_host::RunRandomInputs({64, 60, 0, 32, 400}, tele_fuzz::RunTeleInputs); }

TEST_F(TeleFuzz, ExtremeLoadMomentsAndCounters) {
  const float moments[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 0.0f, 95.0f, 105.0f};
  const int32_t ints[] = {0, 10, -1, INT32_MAX, INT32_MIN};
  std::vector<uint8_t> data;
  uint32_t bits = 0x9E3779B9u;
  for (float lm : moments) {
    for (int32_t k : ints) {
      for (int repeat = 0; repeat < 20; ++repeat) {
        bits = bits * 1664525u + 1013904223u;
        const int32_t values[3] = {k, repeat % 2 ? k : 10 - repeat % 11, ~k};
        uint32_t words[4] = {bits, bits, bits, bits};
        // The load-moment system (re)appears at the start of each block, so that it is the source
        // while the load moment is extreme.
        const uint16_t flags = static_cast<uint16_t>((bits & 0xFFF8u) | (repeat == 0 ? 0u : 2u));
        std::memcpy(&words[3], &flags, 2);
        ctl_host::AppendRecord(data, lm, values, words);
      }
    }
  }
  EXPECT_TRUE(tele_fuzz::RunTeleInputs(data.data(), data.size()));
}

TEST_F(TeleFuzz, Seeds) { EXPECT_GE(ctl_host::ReplaySeeds(TELE_FUZZ_SEEDS, tele_fuzz::RunTeleInputs), 2); }

}  // namespace
