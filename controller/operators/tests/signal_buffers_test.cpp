// Ring buffers, gradient and travelled distance, stepped on the host run-time.
#include <cmath>
#include <limits>
#include <vector>

#include "operators/signal_buffers.h"
#include "runtime_cycles.h"

namespace {

// Steps the ring buffers, the gradient and the distance integrator one call per cycle and compares
// their records with worked values. The ring and gradient tests call the operators directly, while
// the distance tests go through the fixture's Cycle because their result depends on the cycle
// time. Each sequence starts from a freshly reset record, and that record carries the history
// between calls.
struct RingStep {
  bool write;
  float x;
};

// buffer and index are compared after the last step only; index is the slot the next write goes
// to.
struct RingCase {
  const char* name;
  std::vector<RingStep> steps;
  std::vector<float> buffer;
  int index;
};

// In the first case seven writes fill slots 0 to 6 and leave index 7. The eighth wraps, stores 8
// in slot 0 and leaves index 1.
TEST(RingBuffer, SevenSlots) {
  const std::vector<RingCase> cases = {
      {"EightWritesWrap",
       {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}, {true, 6}, {true, 7}, {true, 8}},
       {8, 2, 3, 4, 5, 6, 7},
       1},
      {"NeverWrittenStaysZero", {{false, 1}, {false, 2}}, {0, 0, 0, 0, 0, 0, 0}, 0},
      // A full buffer keeps index 7 until the next write wraps it.
      {"FullWithoutWriteWrapsIndex",
       {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}, {true, 6}, {true, 7}, {false, 9}},
       {1, 2, 3, 4, 5, 6, 7},
       0},
      {"SkippedCyclesKeepPlace", {{true, 1}, {false, 5}, {true, 2}}, {1, 2, 0, 0, 0, 0, 0}, 2},
  };
  for (const RingCase& c : cases) {
    outC_opRingBuffer_signalFunction_real_7 r;
    ctl_test::FreshRecord(&r, opRingBuffer_reset_signalFunction_real_7);
    for (const RingStep& s : c.steps) opRingBuffer_signalFunction_real_7(s.write, s.x, &r);
    EXPECT_EQ(std::vector<float>(r.buffer, r.buffer + 7), c.buffer) << c.name;
    EXPECT_EQ(r.index, c.index) << c.name;
  }
}

TEST(RingBuffer, FiveSlotsAndReset) {
  outC__151_opRingBuffer_signalFunction_real_5 r;
  ctl_test::FreshRecord(&r, _151_opRingBuffer_reset_signalFunction_real_5);
  // Six writes into five slots: the sixth replaces the 1 in slot 0 and moves the index to 1.
  for (int i = 1; i <= 6; ++i) _151_opRingBuffer_signalFunction_real_5(true, static_cast<float>(i), &r);
  EXPECT_EQ(std::vector<float>(r.buffer, r.buffer + 5), (std::vector<float>{6, 2, 3, 4, 5}));
  EXPECT_EQ(r.index, 1);
  // The reset clears the buffer in the next cycle even without a write.
  _151_opRingBuffer_reset_signalFunction_real_5(&r);
  // The 9 must not appear in the buffer, since write is false.
  _151_opRingBuffer_signalFunction_real_5(false, 9, &r);
  EXPECT_EQ(std::vector<float>(r.buffer, r.buffer + 5), (std::vector<float>{0, 0, 0, 0, 0}));
  EXPECT_EQ(r.index, 0);
}

// Output is the sum of the latest three inputs minus the three before them, with zeros as history
// after a reset. At the ramp's input 7 that is (7 + 6 + 5) - (4 + 3 + 2) = 9. A step of 4 peaks at
// 3 * 4 = 12 and is gone after six cycles.
TEST(Gradient, SumOfNewerMinusOlderThree) {
  struct Case {
    const char* name;
    std::vector<float> inputs, outputs;
  };
  const std::vector<Case> cases = {
      {"ConstantFromReset", {1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 2, 1, 0, 0}},
      {"Ramp", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 3, 6, 8, 9, 9, 9}},
      {"Step", {0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4}, {0, 0, 0, 0, 0, 0, 4, 8, 12, 8, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    outC_calcGradient_root_signalFunction_6 r;
    ctl_test::FreshRecord(&r, calcGradient_reset_root_signalFunction_6);
    std::vector<float> out;
    for (float x : c.inputs) {
      calcGradient_root_signalFunction_6(x, &r);
      out.push_back(r.out);
    }
    EXPECT_EQ(out, c.outputs) << c.name;
  }
  // The first argument selects the sign: at 2 the value is still added, at 3 it is subtracted.
  EXPECT_EQ(calcBuffer_signalFunction_6(2, 10, 1), 11);
  EXPECT_EQ(calcBuffer_signalFunction_6(3, 10, 1), 9);
}

// The input 1 of the first cycle comes out in the seventh; until then the zero history shows.
TEST(Gradient, OldestSampleIsSixCyclesAgo) {
  outC_calcGradient_root_signalFunction_6 r;
  ctl_test::FreshRecord(&r, calcGradient_reset_root_signalFunction_6);
  std::vector<float> oldest;
  for (int i = 1; i <= 8; ++i) {
    calcGradient_root_signalFunction_6(static_cast<float>(i), &r);
    oldest.push_back(r.oldest);
  }
  EXPECT_EQ(oldest, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2}));
}

class DistanceTest : public ctl_test::CycleTest {};

// Each cycle adds speed / 3.6 * cycle time in seconds: 36 at 15 ms gives 10 * 0.015 = 0.15. A
// negative speed takes distance away, so -72 turns 0.15 into -0.15. The reset cycle outputs 0 and
// ignores its own speed.
TEST_F(DistanceTest, IntegratesSpeedOverTheCycleTime) {
  struct Step {
    float speed;
    bool reset;
    float distance;
  };
  struct Case {
    const char* name;
    int cycle_ms;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"ThirtySixAt15ms", 15, {{36, false, 0.15f}, {36, false, 0.3f}, {36, false, 0.45f}}},
      {"NegativeReduces", 15, {{36, false, 0.15f}, {-72, false, -0.15f}}},
      {"ResetToZero", 15, {{36, false, 0.15f}, {36, true, 0}, {36, false, 0.15f}}},
      {"At200ms", 200, {{36, false, 2.0f}, {18, false, 3.0f}}},
      // A run-time reporting 0 still advances one millisecond per cycle.
      {"CycleTime0", 0, {{36, false, 0.01f}, {36, false, 0.02f}}},
  };
  for (const Case& c : cases) {
    SetCycleMs(c.cycle_ms);
    outC_DriveDistance_ValidatedFunctions r;
    ctl_test::FreshRecord(&r, DriveDistance_reset_ValidatedFunctions);
    for (const Step& s : c.steps) {
      Cycle([&] { DriveDistance_ValidatedFunctions(s.speed, s.reset, &r); });
      EXPECT_NEAR(r.distance, s.distance, 1e-6) << c.name;
    }
  }
}

// A running sum that has taken in NaN cannot recover by adding, so the reset has to set 0 without
// using the old sum or the current speed.
TEST_F(DistanceTest, ExtremeSpeedsOnlyUntilReset) {
  outC_DriveDistance_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, DriveDistance_reset_ValidatedFunctions);
  for (float speed : {std::nanf(""), std::numeric_limits<float>::infinity(), 3.0e38f}) {
    Cycle([&] { DriveDistance_ValidatedFunctions(speed, false, &r); });
  }
  Cycle([&] { DriveDistance_ValidatedFunctions(3.0e38f, true, &r); });
  EXPECT_EQ(r.distance, 0.0f);
  Cycle([&] { DriveDistance_ValidatedFunctions(36, false, &r); });
  EXPECT_NEAR(r.distance, 0.15f, 1e-6);
}

}  // namespace
