// Sensor scaling, range checks and difference checks, stepped on the host run-time.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "operators/sensor_checks.h"
#include "runtime_cycles.h"

namespace {

using ctl_test::Put;
using ctl_test::RealPut;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ScaleAI, ClampedExtrapolatedAndDegenerate) {
  struct Row {
    float x, x1, x2, y1, y2, clamped, extrapolated;
  };
  const std::vector<Row> rows = {
      {25, 4, 20, 0, 100, 100, 131.25f},
      {12, 4, 20, 0, 100, 50, 50},
      {0, 4, 20, 0, 100, 0, -25},
      {7, 5, 5, 3, 9, 3, 3},        // x1 = x2 gives y1
      {7, 20, 4, 100, 0, 100, 18.75f},  // a falling range: the lower bound wins the clamp
  };
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(ScaleAI_ValidatedFunctions(r.x, r.x1, r.x2, r.y1, r.y2), r.clamped) << r.x;
    EXPECT_FLOAT_EQ(ScaleAIExtrapol_ValidatedFunctions(r.x, r.x1, r.x2, r.y1, r.y2), r.extrapolated) << r.x;
  }
  EXPECT_FLOAT_EQ(ScaleAI_ValidatedFunctions(kInf, 4, 20, 0, 100), 100);
  EXPECT_FLOAT_EQ(ScaleAI_ValidatedFunctions(-kInf, 4, 20, 0, 100), 0);
  EXPECT_TRUE(std::isnan(ScaleAIExtrapol_ValidatedFunctions(std::nanf(""), 4, 20, 0, 100)));
}

TEST(ScaleDIThresh, HysteresisAndFirstCycle) {
  outC_ScaleDIThresh_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, ScaleDIThresh_reset_ValidatedFunctions);
  const std::vector<float> xs = {5.0f, 3.1f, 2.5f, 2.0f, 1.9f, 2.5f, 3.0f, 3.01f, std::nanf("")};
  std::string out;
  for (float x : xs) {
    ScaleDIThresh_ValidatedFunctions(x, 2.0f, 3.0f, &r);
    out += r.out ? '1' : '0';
  }
  // False in the first cycle whatever x is; NaN neither switches on nor off.
  EXPECT_EQ(out, "011100011");
}

struct RangeStep {
  float x;
  bool enable;
};

struct RangeCase {
  const char* name;
  bool check_upper, check_lower, check_break;
  int upper_delay, lower_delay, break_delay;
  std::vector<RangeStep> steps;
  std::string faults;  // per cycle: '-' none, 'U' above upper, 'L' below lower, 'B' at break
  std::vector<Put> puts;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class SensCheckRangeTest : public ctl_test::CycleTest, public ::testing::WithParamInterface<RangeCase> {};

// Limits of a 4 to 20 mA input read in uA; codes 1 upper, 2 lower, 3 break.
TEST_P(SensCheckRangeTest, FaultsAndDelayedMessages) {
  const RangeCase& c = GetParam();
  outC_SensCheckRange_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, SensCheckRange_reset_ValidatedFunctions);
  std::string faults;
  for (const RangeStep& s : c.steps) {
    Cycle([&] {
      SensCheckRange_ValidatedFunctions(s.x, s.enable, c.check_upper, c.check_lower, c.check_break, 20400, 3600,
                                        1000, 1, 2, 3, c.upper_delay, c.lower_delay, c.break_delay, &r);
    });
    char f = '-';
    if (r.above_upper) f = 'U';
    if (r.below_lower) f = 'L';
    if (r.at_break) f = 'B';
    EXPECT_EQ(r.fault != 0, f != '-');
    EXPECT_EQ(ctl_test::Bits(r.value), ctl_test::Bits(s.x));
    faults += f;
  }
  EXPECT_EQ(faults, c.faults);
  EXPECT_EQ(puts(), c.puts);
}

INSTANTIATE_TEST_SUITE_P(
    SensorChecks, SensCheckRangeTest,
    ::testing::Values(
        RangeCase{"InRangeNothing", true, true, true, 0, 0, 0, {{12000, true}, {20400, true}, {3600, true}}, "---", {}},
        RangeCase{"DisabledReportsNothing",
                  true, true, true, 0, 0, 0,
                  {{30000, false}, {2000, false}, {0, false}},
                  "---",
                  {}},
        // The break limit itself is break, not lower.
        RangeCase{"AtBreakLimitIsBreak",
                  true, true, true, 0, 0, 0,
                  {{1000, true}, {1000.5f, true}, {12000, true}},
                  "BL-",
                  {RealPut(0, 3, 0, 1000, 1000), RealPut(1, 3, 1, 1000.5f, 1000), RealPut(1, 2, 0, 1000.5f, 3600),
                   RealPut(2, 2, 1, 12000, 3600)}},
        RangeCase{"WithoutBreakCheckLowIsLower",
                  true, true, false, 0, 0, 0,
                  {{500, true}},
                  "L",
                  {RealPut(0, 2, 0, 500, 3600)}},
        // 45 ms at 15 ms cycles: the message comes in the fourth cycle of the
        // condition, the fault at once; it goes in the cycle the value returns.
        RangeCase{"FaultAtOnceMessageAfterDelay",
                  true, true, true, 45, 0, 0,
                  {{20500, true}, {20600, true}, {20700, true}, {20800, true}, {20000, true}},
                  "UUUU-",
                  {RealPut(3, 1, 0, 20800, 20400), RealPut(4, 1, 1, 20000, 20400)}},
        RangeCase{"ShortExcursionNoMessage",
                  true, true, true, 45, 45, 45,
                  {{20500, true}, {20600, true}, {20000, true}, {3000, true}, {12000, true}},
                  "UU-L-",
                  {}},
        RangeCase{"NaNIsNoFault", true, true, true, 0, 0, 0, {{std::nanf(""), true}}, "-", {}},
        RangeCase{"InfinitiesAreUpperAndBreak",
                  true, true, true, 0, 0, 0,
                  {{kInf, true}, {-kInf, true}},
                  "UB",
                  {RealPut(0, 1, 0, kInf, 20400), RealPut(1, 3, 0, -kInf, 1000), RealPut(1, 1, 1, -kInf, 20400)}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

struct DiffStep {
  float a, b;
};

struct DiffCase {
  const char* name;
  bool var_diff;
  int level_1_delay, level_2_delay;
  std::vector<DiffStep> steps;
  std::string levels;  // per cycle: '-' none, '1' level 1 only, '2' both
  std::vector<Put> puts;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class DiffCheckTest : public ctl_test::CycleTest, public ::testing::WithParamInterface<DiffCase> {};

// Fixed limits 5 and 10, or over the range -100 to 100 level 1 with centre 5
// and ends 10, level 2 with centre 10 and ends 20; codes 11 and 12.
TEST_P(DiffCheckTest, LevelsAndMessages) {
  const DiffCase& c = GetParam();
  outC_DiffCheck_ValidatedFunctionsPriv fixed;
  outC_DiffCheckVarDiff_ValidatedFunctionsPriv variable;
  ctl_test::FreshRecord(&fixed, DiffCheck_reset_ValidatedFunctionsPriv);
  ctl_test::FreshRecord(&variable, DiffCheckVarDiff_reset_ValidatedFunctionsPriv);
  std::string levels;
  for (const DiffStep& s : c.steps) {
    bool l1, l2;
    float difference;
    Cycle([&] {
      if (c.var_diff) {
        DiffCheckVarDiff_ValidatedFunctionsPriv(s.a, s.b, -100, 100, true, 5, 10, c.level_1_delay, 11, true, true,
                                                10, 20, 12, c.level_2_delay, true, &variable);
      } else {
        DiffCheck_ValidatedFunctionsPriv(s.a, s.b, true, 5, c.level_1_delay, 11, true, true, 10, 12,
                                         c.level_2_delay, true, &fixed);
      }
    });
    l1 = c.var_diff ? variable.level_1 : fixed.level_1;
    l2 = c.var_diff ? variable.level_2 : fixed.level_2;
    difference = c.var_diff ? variable.difference : fixed.difference;
    EXPECT_FLOAT_EQ(difference, std::fabs(s.a - s.b));
    levels += l2 ? '2' : (l1 ? '1' : '-');
  }
  EXPECT_EQ(levels, c.levels);
  EXPECT_EQ(puts(), c.puts);
}

INSTANTIATE_TEST_SUITE_P(
    SensorChecks, DiffCheckTest,
    ::testing::Values(
        DiffCase{"LimitItselfIsNoExcess", false, 0, 0, {{10, 5}, {0, 10}}, "-1", {RealPut(1, 11, 0, 10, 5)}},
        // Level 1 after 15 ms, level 2 after 45 ms: in the cycle level 2 comes, level 1 goes.
        DiffCase{"LevelTwoClearsLevelOne",
                 false, 15, 45,
                 {{0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 12}, {0, 0}},
                 "22222-",
                 {RealPut(1, 11, 0, 12, 5), RealPut(3, 12, 0, 12, 10), RealPut(3, 11, 1, 12, 5),
                  RealPut(5, 12, 1, 0, 10)}},
        // After level 2 goes, level 1 restarts its own delay.
        DiffCase{"LevelOneReturnsAfterLevelTwo",
                 false, 15, 0,
                 {{0, 12}, {0, 7}, {0, 7}, {0, 7}},
                 "2111",
                 {RealPut(0, 12, 0, 12, 10), RealPut(1, 12, 1, 7, 10), RealPut(2, 11, 0, 7, 5)}},
        // Allowed difference 5 at mean 0, 7.5 at 40, 10 at 80 and beyond.
        DiffCase{"VariableLimitFollowsMean",
                 true, 0, 0,
                 {{2.4f, -2.4f}, {-3, 3}, {36.5f, 43.5f}, {36, 44}, {75, 85}, {95, 106}, {-90, -79}},
                 "-1-1-11",
                 {RealPut(1, 11, 0, 6, 5), RealPut(2, 11, 1, 7, 7.5f), RealPut(3, 11, 0, 8, 7.5f),
                  RealPut(4, 11, 1, 10, 10), RealPut(5, 11, 0, 11, 10)}}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

class ExtremeInputsTest : public ctl_test::CycleTest {};

// Two readings whose difference is no number, or whose mean is none (+inf and -inf), differ
// beyond every limit: the check reports the excess instead of passing them.
TEST_F(ExtremeInputsTest, ReadingsThatAreNotNumbersExceedEveryLimit) {
  const std::pair<float, float> pairs[] = {{kInf, -kInf}, {std::nanf(""), 5.0f}, {5.0f, std::nanf("")}, {kInf, 5.0f}};
  for (const auto& pair : pairs) {
    const float a = pair.first, b = pair.second;
    outC_DiffCheckVarDiff_ValidatedFunctionsPriv r;
    ctl_test::FreshRecord(&r, DiffCheckVarDiff_reset_ValidatedFunctionsPriv);
    Cycle([&] {
      DiffCheckVarDiff_ValidatedFunctionsPriv(a, b, -100, 100, true, 5, 10, 0, 11, true, true, 10, 20, 12, 0, true,
                                              &r);
    });
    EXPECT_TRUE(r.level_2) << a << " " << b;
  }
}

TEST_F(ExtremeInputsTest, DifferenceChecksSurvive) {
  outC_DiffCheckVarDiff_ValidatedFunctionsPriv r;
  ctl_test::FreshRecord(&r, DiffCheckVarDiff_reset_ValidatedFunctionsPriv);
  const float extremes[] = {std::nanf(""), kInf, -kInf, 3.0e38f, -3.0e38f};
  for (float a : extremes) {
    for (float b : extremes) {
      Cycle([&] {
        DiffCheckVarDiff_ValidatedFunctionsPriv(a, b, -100, 100, true, 5, 10, 0, 11, true, true, 10, 20, 12, 0, true,
                                                &r);
      });
    }
  }
  // Nothing of the extremes sticks: an ordinary excess is seen at once.
  Cycle([&] {
    DiffCheckVarDiff_ValidatedFunctionsPriv(0, 30, -100, 100, true, 5, 10, 0, 11, true, true, 10, 20, 12, 0, true,
                                            &r);
  });
  EXPECT_TRUE(r.level_2);
  EXPECT_FALSE(r.level_1_message.state);  // held off by level 2
}

}  // namespace
