// The fuzz program's body replayed under ctest: random inputs and inputs made of extreme reals.
#include <cmath>
#include <limits>
#include <vector>

#include "ctl_host/fuzz_test.h"
#include "runtime_fixture.h"
#include "sensor_operators_fuzz.h"

namespace {

// Runs the fuzz body as ordinary tests on the fixture's run-time, once with random bytes and once
// with a built table of extreme values. Both pass the bytes to RunSensorOperators and expect true.
class SensorOperatorsFuzzTest : public ctl_test::RuntimeTest {
 protected:
  bool RunBody(const uint8_t* data, size_t size) { return ctl_test::RunSensorOperators(rt(), data, size); }
};

TEST_F(SensorOperatorsFuzzTest, RandomInputs) {
  rt().SetRecording(false);
  ctl_host::RunRandomInputs({20261217, 100, 2, 32, 40}, [this](const uint8_t* d, size_t n) { return RunBody(d, n); });
}

TEST_F(SensorOperatorsFuzzTest, ExtremeReals) {
  rt().SetRecording(false);
  const float extremes[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f, 1e-45f, 0.0f, 2.5f};
  // INT32_MIN has no positive counterpart, so the negation below goes through unsigned, where it
  // wraps back to INT32_MIN.
  const int32_t ints[] = {0, 1, -1, INT32_MAX, INT32_MIN, 3000};
  std::vector<uint8_t> data = {1, 2};
  uint32_t bits = 0x12345u;
  for (float a : extremes) {
    for (float b : extremes) {
      for (int32_t k : ints) {
        const float f[4] = {a, b, b, a};
        // The third int only fills bytes 24 to 27, making each record 32 bytes.
        const int32_t kk[3] = {k, static_cast<int32_t>(0u - static_cast<uint32_t>(k)), 0};
        bits = bits * 1103515245u + 12345u;
        ctl_host::AppendRecord(data, f, kk, bits);
      }
    }
  }
  // Only the first header byte changes; the 8 * 8 * 6 = 384 records stay the same.
  for (uint8_t first : {0, 1, 2}) {
    data[0] = first;
    EXPECT_TRUE(RunBody(data.data(), data.size()));
  }
}

}  // namespace
