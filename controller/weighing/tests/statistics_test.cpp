// The loading statistics through the root player: the three sets in retained cells, the reset
// key, consumption counted only while weighing, and the sets after a power cycle.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "operator_roots.h"

namespace weighing_test {
namespace {

std::string Table(const RootPlayer& p, int around) { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }

// A stored field's cell.
#define STORED(field) (kStatisticsCell + static_cast<int>(offsetof(wght_statistics_stored_t, field) / sizeof(kcg_int)))

void Bucket(RootPlayer& p, int cycle, int kg) {
  p.script().Set("add", cycle, 1).Set("weight", cycle, kg).Set("add", cycle + 1, 0).Set("weight", cycle + 1, 0);
}

TEST(Statistics, BucketsAndTonnesOfTheThreeSets) {
  RootPlayer p;
  StatisticsRoot root;
  // A lifetime of 3 t 900 kg in 7 buckets, a current set of 2 buckets, 5,000 kg.
  RetainWrite_Int_QTX_Lib(STORED(life_buckets), 7);
  RetainWrite_Int_QTX_Lib(STORED(life_kilograms), 900);
  RetainWrite_Int_QTX_Lib(STORED(life_tonnes), 3);
  RetainWrite_Int_QTX_Lib(STORED(current_buckets), 2);
  RetainWrite_Int_QTX_Lib(STORED(current_kilograms), 5000);
  p.SetRoot(root.Make());
  Bucket(p, 0, 800);  // in the first cycle: not in the since-start-up set
  Bucket(p, 2, 1250);
  p.script().Set("key", 4, WGHT_KEY_STATISTICS_RESET).Set("key", 5, 0);
  Bucket(p, 4, 2000);  // with the reset key: only the other two sets
  p.rt().Program(2, [](const ctl_host::Call&) { return std::optional<int64_t>(1718000000); });
  p.Run(6);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Value("start", 0), "0/0");
  EXPECT_EQ(t.Value("cur", 0), "3/5800");
  EXPECT_EQ(t.Value("life", 0), "8/4t700");
  EXPECT_EQ(t.Value("life", 2), "9/5t950") << Table(p, 2);
  EXPECT_EQ(t.Value("start", 2), "1/1250");
  EXPECT_EQ(t.Value("cur", 4), "0/0") << Table(p, 4);
  EXPECT_EQ(t.Value("start", 4), "2/3250");
  EXPECT_EQ(t.Value("life", 4), "10/7t950");
  EXPECT_EQ(t.Value("reset", 4), "1718000000");
  EXPECT_EQ(t.Value("ymd", 4), "2024-6-10");
}

TEST(Statistics, ABucketOf1250AddedTo3t900Gives5t150) {
  RootPlayer p;
  StatisticsRoot root;
  RetainWrite_Int_QTX_Lib(STORED(life_kilograms), 900);
  RetainWrite_Int_QTX_Lib(STORED(life_tonnes), 3);
  p.SetRoot(root.Make());
  Bucket(p, 1, 1250);
  p.Run(3);
  EXPECT_EQ(p.table().Value("life", 1), "1/5t150");
}

TEST(Statistics, FuelCountsOnlyWhileWeighing) {
  struct Case {
    int state;
    double fuel, def;  // added to the consumption while weighing
  } cases[] = {{4, 0.4, 1.0}, {3, 0.4, 1.0}, {5, 0.4, 1.0}, {7, 0.0, 0.0}, {0, 0.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    RootPlayer p;
    StatisticsRoot root;
    p.SetRoot(root.Make());
    p.script().Set("state", 0, c.state).Set("fuel", 0, 10).Set("fuel_m", 0, 500000);
    p.script().Set("fuel_m", 2, 900000).Set("def", 0, 3).Set("def", 3, 4);
    p.Run(5);
    const CycleTable& t = p.table();
    for (const char* column : {"fuel_life", "fuel_cur"})
      EXPECT_NEAR(std::stod(t.Value(column, 4)) - std::stod(t.Value(column, 1)), c.fuel, 1e-5) << column << Table(p, 3);
    EXPECT_NEAR(std::stod(t.Value("def_life", 4)) - std::stod(t.Value("def_life", 1)), c.def, 1e-5);
  }
}

TEST(Statistics, TonnesPerFuelUnitWithoutFuelIsZero) {
  RootPlayer p;
  StatisticsRoot root;
  p.SetRoot(root.Make());
  p.script().Set("state", 0, 4);
  Bucket(p, 1, 2000);
  p.script().Set("fuel_m", 3, 500000);
  p.Run(4);
  EXPECT_EQ(p.table().Value("tpu", 2), "0");
  EXPECT_EQ(p.table().Value("tpu", 3), "4");  // 2 t on half a unit
}

// A counter that runs backwards (a replaced or reset counter) consumed nothing: no negative
// tonnes per unit.
TEST(Statistics, ACounterRunningBackwardsGivesNoNegativeTonnesPerUnit) {
  RootPlayer p;
  StatisticsRoot root;
  p.SetRoot(root.Make());
  // Not weighing at first: the references follow the counter to 10; then weighing, and the counter
  // falls back to 9.
  p.script().Set("state", 0, 0).Set("fuel", 1, 10).Set("state", 2, 4);
  Bucket(p, 2, 2000);
  p.script().Set("fuel", 4, 9);
  p.Run(6);
  EXPECT_EQ(p.table().Value("tpu", 3), "0");
  EXPECT_EQ(p.table().Value("tpu", 5), "0") << Table(p, 5);
  EXPECT_EQ(p.table().Value("tpu_cur", 5), "0");
}

TEST(Statistics, ExtremeCountersAndWeightsStayDefined) {
  RootPlayer p;
  StatisticsRoot root;
  RetainWrite_Int_QTX_Lib(STORED(life_kilograms), 2147483000);
  RetainWrite_Int_QTX_Lib(STORED(life_tonnes), 2147483000);
  p.SetRoot(root.Make());
  p.script().Set("state", 0, 4).Set("fuel", 0, INT32_MIN).Set("fuel", 1, INT32_MAX).Set("fuel_m", 1, INT32_MIN);
  Bucket(p, 1, INT32_MAX);
  Bucket(p, 3, INT32_MIN);
  p.Run(5);
  EXPECT_EQ(p.table().Rows(), 5);
}

TEST(Statistics, SumsAndCountsSaturateAtTheIntRange) {
  // The three sets hold `count` buckets and `kilograms` (the lifetime set `tonnes` and
  // `life_kilograms`); one bucket of `weight` comes in the second cycle, when the since-start-up
  // set holds the same values as the current one.
  struct Case {
    const char* what;
    int count, kilograms, tonnes, life_kilograms, weight;
    const char *set, *life;  // current and since start-up; lifetime
  } cases[] = {
      {"in range", 7, 5000, 3, 900, 1250, "8/6250", "8/5t150"},
      {"in range, a negative bucket", 7, 5000, 3, 900, -1250, "8/3750", "8/3t-350"},
      {"at the top", INT32_MAX, INT32_MAX - 100, INT32_MAX - 1, 900, 1250, "2147483647/2147483647",
       "2147483647/2147483647t150"},
      {"the largest bucket", 0, 100, 0, 999, INT32_MAX, "1/2147483647", "1/2147483t647"},
      {"at the bottom", 5, INT32_MIN + 100, INT32_MIN + 1, -900, -1250, "6/-2147483648", "6/-2147483648t-150"},
      {"the most negative bucket", 0, -100, 0, -999, INT32_MIN, "1/-2147483648", "1/-2147483t-648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootPlayer p;
    StatisticsRoot root;
    RetainWrite_Int_QTX_Lib(STORED(current_buckets), c.count);
    RetainWrite_Int_QTX_Lib(STORED(current_kilograms), c.kilograms);
    RetainWrite_Int_QTX_Lib(STORED(life_buckets), c.count);
    RetainWrite_Int_QTX_Lib(STORED(life_tonnes), c.tonnes);
    RetainWrite_Int_QTX_Lib(STORED(life_kilograms), c.life_kilograms);
    p.SetRoot(root.Make());
    p.Run(1);  // the first cycle starts the since-start-up set at 0
    RetainWrite_Int_QTX_Lib(STORED(start_buckets), c.count);
    RetainWrite_Int_QTX_Lib(STORED(start_kilograms), c.kilograms);
    Bucket(p, 1, c.weight);
    p.Run(1);
    EXPECT_EQ(p.table().Value("cur", 1), c.set) << Table(p, 1);
    EXPECT_EQ(p.table().Value("start", 1), c.set);
    EXPECT_EQ(p.table().Value("life", 1), c.life);
  }
}

TEST(Statistics, TheSetsSurviveAPowerCycleAndAFlippedBitResetsOnlyItsSet) {
  RootPlayer p;
  StatisticsRoot root;
  p.SetRoot(root.Make());
  p.script().Set("state", 0, 7);
  Bucket(p, 1, 1500);
  Bucket(p, 3, 2600);
  p.Run(5);
  EXPECT_EQ(p.table().Value("life", 4), "2/4t100");
  p.PowerCycle();
  EXPECT_EQ(root.refused, 0);
  p.Run(1);
  EXPECT_EQ(p.table().Value("life", 5), "2/4t100");
  EXPECT_EQ(p.table().Value("cur", 5), "2/4100");
  EXPECT_EQ(p.table().Value("start", 5), "0/0");  // since start-up: from 0 after every start
  // A flipped bit in the lifetime tonnes: that set starts again at 0, the current set stays.
  p.rt().Memory().RetainCell(ctl_host::Area::D, 2, STORED(life_tonnes))[3] ^= 0x02;
  p.PowerCycle();
  EXPECT_EQ(root.refused, 1);
  p.Run(1);
  EXPECT_EQ(p.table().Value("life", 6), "0/0t0");
  EXPECT_EQ(p.table().Value("cur", 6), "2/4100");
}

}  // namespace
}  // namespace weighing_test
