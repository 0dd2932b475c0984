// Crossed-sensor evaluation, stepped on the host run-time.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "operators/crossed_sensor.h"
#include "runtime_cycles.h"

namespace {

using ctl_test::Put;
using ctl_test::RealPut;
using ctl_test::Write;

// Both sensors 0.5 to 4.5 V onto 0 to 100; electrical limits 4.8 / 0.3 / 0.1;
// codes: upper 1 / 2, lower 3 / 4, break 5 / 6 (A / B), difference 7 and 8;
// allowed differences 5 and 10.
struct Inputs {
  float a_raw = 2.5f, b_raw = 2.5f;
  bool a_enable = true, b_enable = true;
  bool a_inverted = false, b_inverted = false;
  bool single_allowed = true;
  bool level_2_enable = true;
  bool no_clamping = false;
  // calibration (ReadCrossedSensor only)
  bool request = false, calibration_enable = true, write_defaults = false;
  // StepCalibrated passes these as the limits in use. Nothing copies written cell values back into
  // them, so a test goes on with 0.5 and 4.5 after a calibration.
  float a_min = 0.5f, b_min = 0.5f, a_max = 4.5f, b_max = 4.5f;
};

// Raw value of a sensor for a scaled value.
float Raw(float scaled) { return 0.5f + scaled * 0.04f; }

std::string StatusText(int s) { return std::to_string(s); }

// Holds one record for each of the two operators and steps them separately; each step runs inside
// Cycle, so that debounce times and recorded cycle numbers advance with it.
class CrossedTest : public ctl_test::CycleTest {
 public:
  outC_ReadCrossedSensorNoAdj_ValidatedFunctions plain;
  outC_ReadCrossedSensor_ValidatedFunctions calibrated;
  msg_subgroup_t_QTX_Lib subgroup = subgroup_applicat_safety_QTX_Lib;

  void SetUp() override {
    CycleTest::SetUp();
    ctl_test::FreshRecord(&plain, ReadCrossedSensorNoAdj_reset_ValidatedFunctions);
    ctl_test::FreshRecord(&calibrated, ReadCrossedSensor_reset_ValidatedFunctions);
  }

  void StepPlain(const Inputs& in) {
    Cycle([&] {
      ReadCrossedSensorNoAdj_ValidatedFunctions(
          in.a_raw, in.b_raw, in.a_enable, in.b_enable, true, true, true, 4.8f, 0.3f, 0.1f, 0.5f, 0.5f, 4.5f, 4.5f,
          0, 100, in.a_inverted, in.b_inverted, in.single_allowed, true, in.level_2_enable, true, true, 5, 10, 1, 2,
          3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, in.no_clamping, &plain);
    });
  }

  // Calibration ranges: minima 0.3 to 1.0, maxima 4.0 to 4.7, defaults 0.55
  // and 4.45; cells 11 / 12 (minimum A / B) and 13 / 14 (maximum A / B); codes
  // 41 failed, 42 active, 43 not calibrated, 44 write error; window 0.
  void StepCalibrated(const Inputs& in) {
    Cycle([&] {
      ReadCrossedSensor_ValidatedFunctions(
          in.a_raw, in.b_raw, in.a_enable, in.b_enable, true, true, true, 4.8f, 0.3f, 0.1f, in.request,
          in.calibration_enable, in.write_defaults, in.a_min, in.b_min, in.a_max, in.b_max, 0.55f, 4.45f, 0.3f, 1.0f,
          4.0f, 4.7f, in.a_inverted, in.b_inverted, in.single_allowed, true, in.level_2_enable, true, true, 5, 10, 0,
          100, 1, 2, 3, 4, 5, 6, 41, 42, 43, 44, 7, 8, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, &subgroup, in.no_clamping,
          &calibrated);
    });
  }
};

TEST_F(CrossedTest, HealthySensorsAverage) {
  Inputs in;
  // Raw gives 2.10 V and 2.18 V; the difference of 2 stays below the allowed 5, so the status is 0
  // and no message is put.
  in.a_raw = Raw(40);
  in.b_raw = Raw(42);
  StepPlain(in);
  EXPECT_NEAR(plain.value, 41, 1e-4);
  EXPECT_EQ(plain.status, 0);
  EXPECT_NEAR(plain.difference, 2, 1e-4);
  EXPECT_TRUE(puts().empty());
}

struct FaultCase {
  const char* name;
  Inputs changed;
  int new_status;
  bool value_follows;  // else holds
  float value;         // the value while changed
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class CrossedStatusTest : public CrossedTest, public ::testing::WithParamInterface<FaultCase> {};

// 50 on both, then the change from cycle 1 on: the status follows after more
// than 250 ms (17 cycles of 15 ms).
TEST_P(CrossedStatusTest, DebouncedStatusAndValue) {
  const FaultCase& c = GetParam();
  Inputs healthy;
  healthy.a_raw = healthy.b_raw = Raw(50);
  // The first cycle after a reset takes its status at once, so one healthy step is enough to start
  // from status 0 and value 50.
  StepPlain(healthy);
  std::string statuses;
  for (int i = 0; i < 18; ++i) {
    StepPlain(c.changed);
    statuses += StatusText(plain.status) + " ";
    // The value is not debounced: from the first changed cycle it either follows or holds, while
    // the status still shows 0.
    EXPECT_NEAR(plain.value, c.value_follows ? c.value : 50.0f, 1e-3) << i;
  }
  std::string expected;
  // i = 15 is the 16th changed cycle, 240 ms, not yet over 250; i = 16 makes 255 ms and brings the
  // new status.
  for (int i = 0; i < 18; ++i) expected += StatusText(i < 16 ? 0 : c.new_status) + " ";
  EXPECT_EQ(statuses, expected);
}

Inputs With(float a_scaled, float b_scaled, bool single = true, bool level_2_enable = true) {
  Inputs in;
  in.a_raw = Raw(a_scaled);
  in.b_raw = Raw(b_scaled);
  in.single_allowed = single;
  in.level_2_enable = level_2_enable;
  return in;
}

// B alone then gives the value: 30 where single-sensor operation is allowed, else a fault with the
// last value held.
Inputs OutOfRangeA(bool single) {
  Inputs in = With(0, 30, single);
  in.a_raw = 4.9f;  // above the upper limit
  return in;
}

// 46 and 54 differ by 8, between the allowed 5 and 10: status 1, or 101 when level two is off. 40
// and 60 differ by 20, above both, and give 101. For the cases that hold, the last number is not
// used, as the test expects 50.
INSTANTIATE_TEST_SUITE_P(
    CrossedSensor, CrossedStatusTest,
    ::testing::Values(FaultCase{"LevelOneLimits", With(46, 54), 1, true, 50},
                      FaultCase{"LevelOneWithoutLevelTwoIsFault", With(46, 54, true, false), 101, false, 0},
                      FaultCase{"LevelTwoIsFault", With(40, 60), 101, false, 0},
                      FaultCase{"OneFaultySingleAllowed", OutOfRangeA(true), 1, true, 30},
                      FaultCase{"OneFaultySingleNotAllowed", OutOfRangeA(false), 101, false, 0},
                      FaultCase{"BothDisabledIsFault",
                                [] {
                                  Inputs in = With(50, 50);
                                  in.a_enable = in.b_enable = false;
                                  return in;
                                }(),
                                101, false, 0}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(CrossedTest, ShortChangeDoesNotTakeEffect) {
  StepPlain(With(50, 50));
  for (int i = 0; i < 16; ++i) StepPlain(With(46, 54));  // 240 ms
  StepPlain(With(50, 50));
  EXPECT_EQ(plain.status, 0);
  for (int i = 0; i < 17; ++i) StepPlain(With(46, 54));  // 255 ms
  EXPECT_EQ(plain.status, 1);
  // The timer starts afresh: going back takes another 17 cycles.
  for (int i = 0; i < 16; ++i) StepPlain(With(50, 50));
  EXPECT_EQ(plain.status, 1);
  StepPlain(With(50, 50));
  EXPECT_EQ(plain.status, 0);
}

TEST_F(CrossedTest, RangeMessagesCarrySensorCodes) {
  StepPlain(With(50, 50));
  Inputs in = With(50, 50);
  in.a_raw = 4.9f;
  in.b_raw = 0.2f;  // between break and lower limit
  StepPlain(in);
  StepPlain(With(50, 50));
  // The first number is the cycle, counted from 0; the third is 0 when a fault comes and 1 when it
  // goes, followed by the raw value of that cycle and the limit.
  EXPECT_EQ(puts(), (std::vector<Put>{RealPut(1, 1, 0, 4.9f, 4.8f), RealPut(1, 4, 0, 0.2f, 0.3f),
                                      RealPut(2, 1, 1, Raw(50), 4.8f), RealPut(2, 4, 1, Raw(50), 0.3f)}));
}

// Comparisons time their messages with the run-time's cycle.
class CompareTest : public ctl_test::CycleTest {};

// The scaled value is (raw - 0.5) / 4 * 100, and inversion subtracts it from 100. 1.5 V gives 25,
// inverted 75; 4.9 V gives 110, clamped to 100; 0.1 V gives -10, inverted 110 when clamping is
// off.
TEST_F(CompareTest, ScalingInversionAndClamping) {
  struct Row {
    const char* name;
    float b_raw;
    bool b_inverted, no_clamping;
    float value;
  };
  const std::vector<Row> rows = {
      {"InvertedAtMinimum", 0.5f, true, false, 100},  {"InvertedAtMaximum", 4.5f, true, false, 0},
      {"InvertedMiddle", 1.5f, true, false, 75},       {"ClampedBeyondRange", 4.9f, false, false, 100},
      {"UnclampedBeyondRange", 4.9f, false, true, 110}, {"UnclampedInverted", 0.1f, true, true, 110},
  };
  for (const Row& r : rows) {
    outC_CompareCrossedSensor_ValidatedFunctions c;
    ctl_test::FreshRecord(&c, CompareCrossedSensor_reset_ValidatedFunctions);
    // A faulty, single-sensor operation allowed: the value is B's scaled value.
    CompareCrossedSensor_ValidatedFunctions(0, true, r.b_raw, false, 0.5f, 4.5f, false, 0.5f, 4.5f, r.b_inverted, 0,
                                            100, true, true, 5, false, 7, 0, true, 10, false, 8, 0, r.no_clamping, &c);
    EXPECT_NEAR(c.value, r.value, 1e-3) << r.name;
    EXPECT_TRUE(c.one_faulty);
    EXPECT_FALSE(c.difference_level_1);  // no comparison with a faulty sensor
  }
}

TEST_F(CompareTest, VariableDifferenceFollowsThePosition) {
  struct Row {
    float a, b;
    bool level_1;
  };
  // Output 0 to 100: allowed 5 at the centre (0), 10 from 80 on.
  const std::vector<Row> rows = {{0.5f, 0.74f, true}, {0.5f, 0.7f, false}, {4.1f, 4.45f, false},
                                 {4.0f, 4.5f, true}};
  for (const Row& r : rows) {
    outC_CompCrossSensorVarDiff_ValidatedFunctions c;
    ctl_test::FreshRecord(&c, CompCrossSensorVarDiff_reset_ValidatedFunctions);
    CompCrossSensorVarDiff_ValidatedFunctions(r.a, false, r.b, false, 0.5f, 4.5f, false, 0.5f, 4.5f, false, 0, 100,
                                              true, true, 5, 10, false, 7, 0, true, 20, 40, false, 8, 0, false, &c);
    EXPECT_EQ(c.difference_level_1 != 0, r.level_1) << r.a << " " << r.b;
    EXPECT_NEAR(c.value, (ScaleAI_ValidatedFunctions(r.a, 0.5f, 4.5f, 0, 100) +
                          ScaleAI_ValidatedFunctions(r.b, 0.5f, 4.5f, 0, 100)) / 2, 1e-3);
  }
}

class BuzzerTest : public ctl_test::CycleTest {};

// Each string holds one character per cycle. A beep lasts one cycle: success when activity starts,
// failure when a request finds no activity, and after the end of a calibration one or the other,
// depending on the fault.
TEST_F(BuzzerTest, BeepsForStartEndAndRefusal) {
  struct Case {
    const char* name;
    // Each must be at least as long as request, whose length sets the number of cycles.
    std::string request, active, fault;
    std::string success, failure;
  };
  // 200 ms after an end at 15 ms cycles: the delayed activity falls in the 14th cycle.
  const std::string idle14(14, '0');
  // Activity ends after cycle 2. The 14th inactive cycle is cycle 16, with 210 ms over the 200
  // needed, 13 cycles being only 195 ms; hence 16 characters before the end beep.
  const std::vector<Case> cases = {
      {"RefusedRequest", "0110", "0000", "0000", "0000", "0100"},
      {"GoodCalibration", "011" + idle14 + "0", "011" + idle14 + "0", std::string(18, '0'),
       "010" + std::string(13, '0') + "10", std::string(18, '0')},
      {"FailedCalibration", "011" + idle14 + "0", "011" + idle14 + "0", "000" + std::string(15, '1'),
       "01" + std::string(16, '0'), "000" + std::string(13, '0') + "10"},
  };
  for (const Case& c : cases) {
    outC_BuzzerRCS_ValidatedFunctionsPriv r;
    ctl_test::FreshRecord(&r, BuzzerRCS_reset_ValidatedFunctionsPriv);
    std::string success, failure;
    for (size_t i = 0; i < c.request.size(); ++i) {
      Cycle([&] {
        BuzzerRCS_ValidatedFunctionsPriv(c.request[i] == '1', c.active[i] == '1', c.fault[i] == '1', &r);
      });
      success += r.success_beep ? '1' : '0';
      failure += r.failure_beep ? '1' : '0';
    }
    EXPECT_EQ(success, c.success) << c.name;
    EXPECT_EQ(failure, c.failure) << c.name;
  }
}

TEST_F(CrossedTest, CalibrationActiveHoldsValueThenGoodCalibrationReturnsToZero) {
  Inputs in = With(50, 50);
  StepCalibrated(in);
  EXPECT_EQ(calibrated.status, 0);
  EXPECT_NEAR(calibrated.value, 50, 1e-3);
  // Held request, both sensors swept through their ends.
  in.request = true;
  std::string statuses;
  for (int i = 0; i < 20; ++i) {
    // Ten cycles at each end: 0.6 V lies within 0.3 to 1.0 for the minima and 4.4 V within 4.0 to
    // 4.7 for the maxima, so the adjustment has seen both when the request ends.
    in.a_raw = in.b_raw = i < 10 ? 0.6f : 4.4f;
    StepCalibrated(in);
    EXPECT_NEAR(calibrated.value, 50, 1e-3) << i;  // held from the first cycle of calibration
    EXPECT_TRUE(calibrated.calibration_active);
  }
  EXPECT_EQ(calibrated.status, 1002);
  // The writes fall in cycle 21, counted from 0: one step before the request, 20 with it, then the
  // one that ends it.
  in.request = false;
  in.a_raw = in.b_raw = Raw(50);
  StepCalibrated(in);  // the adjustment ends valid and writes
  EXPECT_FALSE(calibrated.calibration_active);
  EXPECT_FALSE(calibrated.calibration_fault);
  // Sensor 2 (B) is handled first, then A; each writes its maximum, then its minimum.
  EXPECT_EQ(writes(), (std::vector<Write>{{21, 14, 4.4f}, {21, 12, 0.6f}, {21, 13, 4.4f}, {21, 11, 0.6f}}));
  for (int i = 0; i < 17; ++i) StepCalibrated(in);
  EXPECT_EQ(calibrated.status, 0);
}

TEST_F(CrossedTest, FailedCalibrationReports1001UntilAGoodOne) {
  Inputs in = With(50, 50);
  StepCalibrated(in);
  in.request = true;
  // 2.5 V lies in neither calibration range, so ending the request leaves a fault.
  StepCalibrated(in);  // a sensor that does not move cannot be adjusted
  in.request = false;
  for (int i = 0; i < 20; ++i) StepCalibrated(in);
  EXPECT_TRUE(calibrated.calibration_fault);
  EXPECT_EQ(calibrated.status, 1001);
  EXPECT_NEAR(calibrated.value, 50, 1e-3);
  in.request = true;
  // One cycle at each end is enough for a good calibration, which clears the fault in the cycle
  // that ends the request.
  in.a_raw = in.b_raw = 0.6f;
  StepCalibrated(in);
  in.a_raw = in.b_raw = 4.4f;
  StepCalibrated(in);
  in.request = false;
  in.a_raw = in.b_raw = Raw(20);
  StepCalibrated(in);
  EXPECT_FALSE(calibrated.calibration_fault);
  for (int i = 0; i < 17; ++i) StepCalibrated(in);
  EXPECT_EQ(calibrated.status, 0);
  // Raw(20) is 1.3 V. It gives 20 because the inputs still carry 0.5 and 4.5 V; with the 0.6 and
  // 4.4 just calibrated it would be about 18.4.
  EXPECT_NEAR(calibrated.value, 20, 1e-3);
}

TEST_F(CrossedTest, RequestWithoutUsableSensorsBeepsFailure) {
  Inputs in = With(50, 50);
  in.calibration_enable = false;
  StepCalibrated(in);
  // The refusal beeps only when the request comes: the next cycle, with the request still held, is
  // silent.
  in.request = true;
  StepCalibrated(in);
  EXPECT_TRUE(calibrated.failure_beep);
  EXPECT_FALSE(calibrated.calibration_active);
  StepCalibrated(in);
  EXPECT_FALSE(calibrated.failure_beep);
}

// Pins what the reset leaves behind: status_timer_expired keeps its value, so a caller cannot take
// a reset record for a zeroed one. The status, by contrast, starts afresh and skips the debounce
// in the next cycle.
TEST_F(CrossedTest, ResetLeavesTheStatusTimerFlag) {
  StepPlain(With(50, 50));
  for (int i = 0; i < 17; ++i) StepPlain(With(46, 54));
  ASSERT_TRUE(plain.status_timer_expired);
  ReadCrossedSensorNoAdj_reset_ValidatedFunctions(&plain);
  EXPECT_TRUE(plain.status_timer_expired);
  // The first cycle after the reset takes the new status at once.
  StepPlain(With(40, 60));
  EXPECT_EQ(plain.status, 101);
  EXPECT_NEAR(plain.value, 50, 1e-3);
}

// Runs all 25 pairs through both operators on the same records, so state left by one pair meets
// the next. 3.0e38 is finite, but 3.0e38 minus -3.0e38 exceeds the float range and becomes
// infinite. Only completion is checked, no output.
TEST_F(CrossedTest, ExtremeRawValuesPass) {
  const float extremes[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e38f, -3.0e38f};
  for (float a : extremes) {
    for (float b : extremes) {
      Inputs in = With(50, 50);
      in.a_raw = a;
      in.b_raw = b;
      in.no_clamping = true;
      in.request = true;
      StepPlain(in);
      StepCalibrated(in);
    }
  }
  SUCCEED();
}

}  // namespace
