// The loading assistant, the calibration sequence and the equipment editor through the root
// player's cycle tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "operator_roots.h"

namespace weighing_test {
namespace {

std::string Table(const RootPlayer& p, int around) { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }

// ---- loading assistant ----

TEST(LoadAssistant, BucketsAndRecommendedLoadFromTheRemainingLoad) {
  struct Case {
    int target, loaded, nominal, count;
    bool reached;
    int top, recommended, total;
  } cases[] = {
      {10000, 0, 3000, 2, false, 11000, 2500, 6},    // four even buckets
      {15001, 0, 3000, 0, false, 16501, 3000, 6},    // six buckets: the nominal load
      {10000, 9000, 3000, 3, false, 11000, 1000, 4}, // the last bucket: what is missing
      {10000, 11000, 3000, 4, false, 11000, -1000, 4},  // above the target: kept (the count at first)
      {10000, 10000, 3000, 5, true, 11000, 0, 5},
      {10000, 0, 0, 0, false, 11000, 1, 10000},      // a nominal load of 0 counts as 1 kg
      // At the int range the remaining load and the buckets saturate instead of wrapping: below 0
      // under the largest target the remaining load stops at the range's end, still about 716,000
      // buckets of 3,000 kg; far above the target it stays negative (the rest, not a full bucket);
      // the total stops at the largest count.
      {INT32_MAX, -10000, 3000, 2, false, INT32_MAX, 3000, 715830},
      {-2000000000, 1000000000, 3000, 2, false, INT32_MIN, INT32_MIN, 2},
      {10000, 0, 3000, INT32_MAX - 1, false, 11000, 2500, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + "/" + std::to_string(c.loaded) + "/" + std::to_string(c.nominal) + "/" +
                 std::to_string(c.count));
    RootPlayer p;
    LoadAssistRoot root;
    p.SetRoot(root.Make());
    p.script().Set("target", 0, c.target).Set("loaded", 0, c.loaded).Set("nominal", 0, c.nominal);
    p.script().Set("count", 0, c.count).Set("reached", 0, c.reached);
    p.Run(1);
    EXPECT_EQ(p.table().Value("top", 0), std::to_string(c.top));
    EXPECT_EQ(p.table().Value("rec", 0), std::to_string(c.recommended));
    EXPECT_EQ(p.table().Value("total", 0), std::to_string(c.total));
  }
}

TEST(LoadAssistant, MarkersStayOnTheBarAndTheShownLoadFreezesWhileWeighing) {
  RootPlayer p;
  LoadAssistRoot root;
  p.SetRoot(root.Make());
  p.SetParameter("DRWGHTLA_PT3FiltBar", 0.0);
  p.script().Set("target", 0, 10000).Set("nominal", 0, 3000).Set("loaded", 0, 0);
  p.script().Set("state", 2, 5).Set("loaded", 2, 3000).Set("state", 5, 0).Set("loaded", 8, 20000);
  p.Run(10);
  // Waiting: the first marker at the load, the second where the next bucket takes it.
  EXPECT_EQ(p.table().Column("m1", 0, 2), "0 0");
  EXPECT_EQ(p.table().Column("m2", 0, 2), "2500 2500");
  // Weighed (state code 5): the bar shows the load before and after the bucket; the shown
  // recommended load keeps its value although the load grew.
  EXPECT_EQ(p.table().Column("as", 1, 4), "0 1 1 1");
  EXPECT_EQ(p.table().Column("rec", 1, 4), "2500 2500 2500 2500") << Table(p, 3);
  EXPECT_EQ(p.table().Column("m1", 3, 2), "0 0");
  EXPECT_EQ(p.table().Column("m2", 3, 2), "3000 3000");
  // Back to waiting: the recommended load of the remaining 7,000 kg in three buckets.
  EXPECT_EQ(p.table().Value("rec", 6), "2333") << Table(p, 6);
  // A load far above the target: both markers at the bar's last value 10,999.
  EXPECT_EQ(p.table().Value("m1", 9), "10999") << Table(p, 9);
  EXPECT_EQ(p.table().Value("m2", 9), "10999");
}

TEST(LoadAssistant, SmoothingFactorLimitsAndLoadingModeThree) {
  struct Case {
    double alpha;
    int mode;
    const char* m2;
  } cases[] = {
      {0.0, 0, "3000 3000 6000 6000"},  // follows at once
      {0.5, 0, "3000 3000 3375 3937"},  // three stages of 1/2 after the step
      {1.0, 0, "3000 3000 3000 3000"},  // frozen at the first cycle's value
      {7.0, 0, "3000 3000 3000 3000"},  // above 1 acts as 1
      {-2.0, 0, "3000 3000 6000 6000"}, // below 0 acts as 0
      {0.0, 3, "0 0 3000 3000"},        // mode 3: the second marker equals the first while waiting
      {std::nan(""), 0, "3000 3000 6000 6000"},  // not a number acts as 0
      {std::numeric_limits<double>::infinity(), 0, "3000 3000 3000 3000"},  // infinity acts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    RootPlayer p;
    LoadAssistRoot root;
    p.SetRoot(root.Make());
    p.SetParameter("DRWGHTLA_PT3FiltBar", c.alpha);
    // A first bucket of 3,000 kg in cycle 1: the bar follows the load a cycle later.
    p.script().Set("target", 0, 12000).Set("nominal", 0, 3000).Set("mode", 0, c.mode);
    p.script().Set("loaded", 0, 0).Set("loaded", 1, 3000);
    p.Run(4);
    EXPECT_EQ(p.table().Column("m2", 0, 4), c.m2) << Table(p, 1);
    EXPECT_EQ(p.table().Column("rec", 0, 4), "3000 3000 3000 3000");
  }
}

TEST(LoadAssistant, ToppingOffMovesTheFirstMarkerByWhatWasTippedBack) {
  RootPlayer p;
  LoadAssistRoot root;
  p.SetRoot(root.Make());
  p.script().Set("target", 0, 10000).Set("nominal", 0, 3000).Set("loaded", 0, 4000).Set("live", 0, 3000);
  p.script().Set("state", 1, 5).Set("loaded", 1, 7000);  // weighed: 4,000 -> 7,000
  p.script().Set("state", 3, 4).Set("topoff", 3, 1);     // top-off begins with 3,000 in the bucket
  p.script().Set("live", 5, 2200);                         // 800 kg tipped back
  p.script().Set("live", 7, -500);                         // more than the bucket held: capped
  p.Run(9);
  EXPECT_EQ(p.table().Column("as", 0, 5), "0 1 1 2 2") << Table(p, 3);
  EXPECT_EQ(p.table().Value("m1", 4), "4000");  // base: the load before the bucket
  EXPECT_EQ(p.table().Value("m1", 6), "4800") << Table(p, 6);
  EXPECT_EQ(p.table().Value("m1", 8), "7000") << Table(p, 8);
  EXPECT_EQ(p.table().Value("m2", 8), "7000");
}

TEST(LoadAssistant, MoreTippedBackThanTheBucketHeldAtTheIntRangeKeepsTheFirstMarkerAtTheBarsEnd) {
  RootPlayer p;
  LoadAssistRoot root;
  p.SetRoot(root.Make());
  p.SetParameter("DRWGHTLA_PT3FiltBar", 0.0);
  // The bar ends at the int range; a bucket of 2,000,000,000 kg weighed onto 1,000,000,000 kg.
  p.script().Set("target", 0, INT32_MAX).Set("nominal", 0, 3000).Set("loaded", 0, 1000000000);
  p.script().Set("live", 0, 2000000000).Set("state", 1, 5).Set("loaded", 1, 2000000000);
  p.script().Set("state", 3, 4).Set("topoff", 3, 1);
  p.script().Set("live", 5, -1000000000);  // 3,000,000,000 kg tipped back: the whole bucket
  p.Run(7);
  EXPECT_EQ(p.table().Column("as", 2, 4), "1 2 2 2") << Table(p, 4);
  EXPECT_EQ(p.table().Value("m1", 4), "1000000000");  // base: the load before the bucket
  // The base plus the whole bucket, limited to the bar's last value 2,147,483,646 (as a real).
  EXPECT_EQ(p.table().Value("m1", 6), "2147483647") << Table(p, 6);
}

// ---- calibration sequence ----

void CalibrationParameters(RootPlayer& p) { p.SetParameter("CDWGHTBuckNormFact", 3000); }

// Key presses of one cycle each at the given cycles.
void Key(RootPlayer& p, int cycle, int key) { p.script().Set("key", cycle, key).Set("key", cycle + 1, 0); }
// The event task's answer: a new result in one cycle, accepted or not, with its status.
void Result(RootPlayer& p, int cycle, bool accepted, int status = 0) {
  p.script().Set("new", cycle, 1).Set("new", cycle + 1, 0).Set("acc", cycle, accepted).Set("status", cycle, status);
}

TEST(Calibration, WarmUpMenuTwoLiftsThreeChecksAndStore) {
  RootPlayer p;
  CalibrateRoot root;
  CalibrationParameters(p);
  p.SetRoot(root.Make());
  p.script().Set("time", 0, 1000).Set("count", 0, 4).Set("warm", 0, 30).Set("warm", 3, 100).Set("est", 0, 3);
  Result(p, 6, true);  // the clearing's result
  Key(p, 8, WGHT_KEY_PLAIN);
  Key(p, 10, WGHT_KEY_START_LIFT);
  p.script().Set("permit", 12, 1);
  p.script().Set("value", 0, 300);
  Result(p, 15, true);  // lift 1
  p.script().Set("permit", 16, 0);
  Key(p, 18, WGHT_KEY_START_LIFT);
  p.script().Set("permit", 20, 1).Set("value", 19, 4000);
  Result(p, 23, true);  // lift 2
  Result(p, 26, true);  // check 1
  Result(p, 29, true);  // check 2
  Result(p, 32, true);  // check 3
  Key(p, 34, WGHT_KEY_STORE);
  Result(p, 37, true);  // stored
  p.rt().Program(2, [](const ctl_host::Call&) { return std::optional<int64_t>(1700000000); });
  p.Run(40);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Column("text", 0, 5), "530 530 530 10 10") << Table(p, 3);
  // One clearing command from the menu's first cycle until the result.
  EXPECT_EQ(t.Column("cmd", 3, 5), "0 400 400 0 0") << Table(p, 5);
  EXPECT_EQ(t.Column("text", 8, 5), "130 130 140 140 153") << Table(p, 10);
  EXPECT_EQ(t.Value("lim", 9), "0..1000");
  EXPECT_EQ(t.Column("cmd", 12, 4), "0 10 10 10");  // from the lift's second cycle
  EXPECT_EQ(t.Value("wv", 14), "300");
  EXPECT_EQ(t.Value("done", 15), "1");
  EXPECT_EQ(t.Value("lim", 17), "1000..6000") << Table(p, 17);
  EXPECT_EQ(t.Column("cmd", 20, 4), "0 11 11 11") << Table(p, 21);
  EXPECT_EQ(t.Value("wv", 22), "4000");
  EXPECT_EQ(t.Column("cmd", 24, 9), "0 200 200 0 201 201 0 202 202") << Table(p, 27);
  EXPECT_EQ(t.Column("step", 24, 9), "3 3 3 4 4 4 5 5 5");
  EXPECT_EQ(t.Value("text", 33), "80");
  EXPECT_EQ(t.Column("cmd", 35, 3), "300 300 300") << Table(p, 35);
  EXPECT_EQ(t.Column("text", 37, 3), "800 800 800");
  EXPECT_EQ(t.Value("ctime", 37), "1700000000");
  EXPECT_EQ(t.Value("ccount", 37), "5");
  EXPECT_EQ(t.Value("ccount", 39), "4");  // the stored count is the caller's
}

TEST(Calibration, ReferenceModeLimitsAndWeighingValues) {
  RootPlayer p;
  CalibrateRoot root;
  CalibrationParameters(p);
  p.SetRoot(root.Make());
  p.script().Set("warm", 0, 100).Set("est", 0, 2);
  Result(p, 2, true);
  Key(p, 4, WGHT_KEY_REFERENCE);
  p.script().Set("value", 5, 4000);  // the reference load entered during lift 1's preparation
  Key(p, 7, WGHT_KEY_START_LIFT);
  p.script().Set("permit", 9, 1).Set("value", 9, 4500);
  Result(p, 12, true);
  Key(p, 14, WGHT_KEY_START_LIFT);
  p.script().Set("value", 15, 9000);
  Result(p, 18, true);
  p.Run(20);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Value("lim", 6), "6000..21000") << Table(p, 6);
  EXPECT_EQ(t.Value("ref", 6), "4000");
  EXPECT_EQ(t.Value("text", 6), "30");
  EXPECT_EQ(t.Value("text", 10), "52");
  EXPECT_EQ(t.Value("wv", 11), "500");  // entered − reference
  EXPECT_EQ(t.Value("lim", 13), "5000..10000") << Table(p, 13);
  EXPECT_EQ(t.Value("wv", 17), "5000");
}

TEST(Calibration, RejectionsKeysAndLostPermission) {
  struct Case {
    const char* name;
    int status;          // of the rejected check
    const char* steps;   // steps of cycles 12..15
  } cases[] = {{"repeat the check", 0x0AFFE001, "4 4 4 4"}, {"checks from the start", WGHT_RESTART_CHECKS, "4 3 3 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    CalibrateRoot root;
    CalibrationParameters(p);
    p.SetRoot(root.Make());
    p.script().Set("warm", 0, 100).Set("est", 0, 0);
    Key(p, 2, WGHT_KEY_CHECK_ONLY);  // the menu's clearing has no result yet: 400 while in the menu
    p.script().Set("permit", 4, 1);
    p.script().Set("est", 6, 1);
    Result(p, 8, true);              // check 1 (step 3)
    Result(p, 12, false, c.status);  // check 2 rejected
    p.Run(19);
    const CycleTable& t = p.table();
    EXPECT_EQ(t.Value("cmd", 2), "400");
    EXPECT_EQ(t.Value("st", 2), "5");
    // The event task sees command 0 until the estimation reports a step, the estimation at once.
    EXPECT_EQ(t.Column("cmd", 5, 2), "200 200") << Table(p, 5);
    EXPECT_EQ(t.Column("shown", 5, 2), "0 200");
    EXPECT_EQ(t.Value("err", 12), "1") << Table(p, 12);
    EXPECT_EQ(t.Value("st", 12), "5");
    EXPECT_EQ(t.Column("step", 12, 4), c.steps) << Table(p, 14);
  }
  // Key 0x1914 while waiting for or during a calibration lift, and a fall of the permission.
  RootPlayer p;
  CalibrateRoot root;
  CalibrationParameters(p);
  p.SetRoot(root.Make());
  p.script().Set("warm", 0, 100).Set("est", 0, 3);
  Key(p, 2, WGHT_KEY_PLAIN);
  Key(p, 4, WGHT_KEY_START_LIFT);
  p.script().Set("permit", 6, 1).Set("permit", 8, 0).Set("permit", 10, 1);
  Key(p, 12, WGHT_KEY_BACK);
  p.Run(15);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Column("st", 4, 11), "2 2 4 4 2 2 4 4 1 1 1") << Table(p, 8);
  EXPECT_EQ(t.Column("cmd", 6, 4), "0 10 0 0");  // the lift's command from its second cycle
  EXPECT_EQ(t.Value("text", 12), "130");
}

TEST(Calibration, ARejectedStoreReturnsToConfirmation) {
  RootPlayer p;
  CalibrateRoot root;
  CalibrationParameters(p);
  p.SetRoot(root.Make());
  p.script().Set("warm", 0, 100).Set("est", 0, 1).Set("permit", 0, 1).Set("count", 0, 2);
  Result(p, 2, true);
  Key(p, 3, WGHT_KEY_CHECK_ONLY);
  for (int i = 0; i < 3; ++i) Result(p, 6 + 3 * i, true);
  Key(p, 16, WGHT_KEY_STORE);
  Result(p, 19, false);
  Key(p, 21, WGHT_KEY_STORE);
  Result(p, 24, true);
  p.Run(26);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Value("text", 15), "80") << Table(p, 15);
  EXPECT_EQ(t.Value("err", 19), "1") << Table(p, 19);
  EXPECT_EQ(t.Value("text", 20), "80");
  EXPECT_EQ(t.Value("text", 24), "800") << Table(p, 24);
  EXPECT_EQ(t.Value("ccount", 24), "3");
}

// ---- equipment editor ----

TEST(EquipmentEditor, NominalLoadDefaultLimitAndWindowLimits) {
  RootPlayer p;
  AdjustRoot root;
  p.SetParameter("CDWGHTBuckNormFact", 3200);
  p.SetParameter("CRWGHTAlgLiftCylPercMin_WGHTAlgorithm", 10.0);
  p.SetParameter("CRWGHTAlgLiftCylPercMax_WGHTAlgorithm", 90.0);
  RetainWrite_Real_QTX_Lib(AdjustRoot::kLowerCell, 30.0f);
  RetainWrite_Real_QTX_Lib(AdjustRoot::kWidthCell, 60.0f);
  p.SetRoot(root.Make());
  p.script().Set("value", 0, 120000);
  Key(p, 2, WGHT_KEY_NOMINAL);
  Key(p, 4, WGHT_KEY_LOWER_UP);
  p.script().Set("value", 6, -5);
  Key(p, 6, WGHT_KEY_NOMINAL);
  p.Run(9);
  const CycleTable& t = p.table();
  EXPECT_EQ(t.Value("nom", 0), "3200");   // a stored 0: the nominal load parameter
  EXPECT_EQ(t.Value("nom", 2), "99999");  // 120,000 entered
  EXPECT_EQ(t.Value("nom", 6), "1");
  EXPECT_EQ(t.Column("width", 0, 2), "60 60");
  EXPECT_EQ(t.Value("lower", 4), "31") << Table(p, 4);
  EXPECT_EQ(t.Value("width", 4), "59");   // the window's top stays within 90
  EXPECT_EQ(t.Value("upper", 4), "90");

}

TEST(EquipmentEditor, ARaisedLowerBoundCutsTheWidthInTheSameCycle) {
  RootPlayer q;
  AdjustRoot r2;
  q.SetParameter("CRWGHTAlgLiftCylPercMin_WGHTAlgorithm", 10.0);
  q.SetParameter("CRWGHTAlgLiftCylPercMax_WGHTAlgorithm", 90.0);
  RetainWrite_Real_QTX_Lib(AdjustRoot::kLowerCell, 40.0f);
  RetainWrite_Real_QTX_Lib(AdjustRoot::kWidthCell, 60.0f);
  RetainWrite_Int_QTX_Lib(AdjustRoot::kNominalCell, 2500);
  q.SetRoot(r2.Make());
  q.Run(1);
  EXPECT_EQ(q.table().Value("width", 0), "50");
  EXPECT_EQ(q.table().Value("nom", 0), "2500");
}

}  // namespace
}  // namespace weighing_test
