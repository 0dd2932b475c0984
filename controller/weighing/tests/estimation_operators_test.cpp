// The live estimation and the dump detection through the root player's cycle tables: fitness of
// the lift, the evaluation request, the calibration lift's steps and the criteria of an emptied
// bucket.
#include <gtest/gtest.h>

#include <string>

#include "operator_roots.h"

namespace weighing_test {
namespace {

std::string Table(const RootPlayer& p, int around, int rows = 8) {
  return "\n" + p.table().Print(around > 3 ? around - 3 : 0, rows);
}

void Parameters(RootPlayer& p) {
  p.SetParameter("CRWGHTAlgInputFltAlpha_WGHTAlgorithm", 0.0);
  p.SetParameter("CRWGHTAlgPCTOTThrHi_WGHTAlgorithm", 220.0);
  p.SetParameter("CRWGHTAlgVMax4PCTOT_WGHTAlgorithm", 0.5);
  p.SetParameter("CRWGHTEstForceMaxDiff_WGHTAlgorithm", 30.0);
  p.SetParameter("CRWGHTEstLiftAngleSigMin_WGHTAlgorithm", 20.0);
  p.SetParameter("CRWGHTEstLiftAngleSigMax_WGHTAlgorithm", 90.0);
  p.SetParameter("CRWGHTEstBucketPosMin_WGHTAlgorithm", 50.0);
  p.SetParameter("CRWGHTAlgBucketCylLenMin_WGHTAlgorithm", 80.0);
  p.SetParameter("CRWGHTEstBuckMaxChg_WGHTAlgorithm", 5.0);
  p.SetParameter("CRWGHTAlgLiftAngleDelta_WGHTAlgorithm", 25.0);
  p.SetParameter("CRWGHTCalLiftCylPercMin_WGHTAlgorithm", 20.0);
  p.SetParameter("CRWGHTCalLiftCylPercMax_WGHTAlgorithm", 70.0);
  p.SetParameter("CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm", 20.0);
  p.SetParameter("CRWGHTCC3DumpDetISumThr_WGHTAlgorithm", 30.0);
}

// A loaded bucket rolled back, a steady force and the weighing window 30..70.
void Steady(RootPlayer& p, int cmd) {
  p.script().Set("cmd", 0, cmd).Set("force", 0, 100).Set("bucket", 0, 95).Set("lo", 0, 30).Set("hi", 0, 70);
  p.script().Set("liftcmd", 0, 100).Set("speed", 0, 10);
}

// Position 10 % at cycle 0, then up at `per_cycle` percent per cycle from cycle `from` to `to` %.
int Lift(RootPlayer& p, int from, double start, double to, double per_cycle) {
  const int cycles = static_cast<int>((to - start) / per_cycle + 0.5);
  Ramp(p.script(), "pos", from, from + cycles, start, to);
  return from + cycles;
}

// The estimation on the player with the parameters above and a steady lift of the given command.
void Start(RootPlayer& p, EstimationRoot& root, int cmd) {
  Parameters(p);
  p.SetRoot(root.Make());
  Steady(p, cmd);
}

int Count(const RootPlayer& p, const char* column, const char* value, int first = 0) {
  int n = 0;
  for (int row : p.table().RowsWhere(column, value)) n += row >= first ? 1 : 0;
  return n;
}

TEST(Estimation, CheckSignalLimitIsInclusive) {
  struct Case {
    double signal;
    const char* recording;
  } cases[] = {{20.0, "1"}, {-20.0, "1"}, {20.1, "0"}, {-20.1, "0"}, {1e30, "0"}, {0.0 / 0.0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    RootPlayer p;
    EstimationRoot root;
    Start(p, root, 1);
    p.script().Set("sig", 0, c.signal);
    const int end = Lift(p, 0, 31, 45, 0.2);
    p.Run(end);
    EXPECT_EQ(p.table().Value("rec", end - 1), c.recording) << Table(p, end - 1);
  }
}

TEST(Estimation, SensorFaultsNeverRecordNorRequest) {
  struct Case {
    const char* signal;
    double value;
  } cases[] = {{"force", 0.0 / 0.0}, {"force", 1.0 / 0.0}, {"force", -1.0 / 0.0}, {"pos", 0.0 / 0.0},
               {"pos", 1.0 / 0.0}, {"bucket", 0.0 / 0.0}, {"bucket", -1.0 / 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + std::to_string(c.value));
    RootPlayer p;
    EstimationRoot root;
    Start(p, root, 1);
    const int end = Lift(p, 0, 10, 80, 0.15);
    p.script().Set(c.signal, 150, c.value);  // from the middle of the lift
    p.Run(end);
    for (int row = 160; row < end; ++row) {
      EXPECT_EQ(p.table().Value("rec", row), "0") << Table(p, row);
      if (p.table().Value("rec", row) != "0") break;
    }
    for (int row : p.table().RowsWhere("req", "1")) EXPECT_LT(row, 150);
    EXPECT_EQ(std::stoi(p.table().Value("held", end - 1)) % 50, 0);
  }
}

TEST(Estimation, OneRequestPerLiftAndARestartWhenTheLiftLeavesTheWindow) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 1);
  int t = Lift(p, 0, 10, 50, 0.15);     // into the window, 20 % up: not yet
  t = Lift(p, t + 1, 50, 15, -0.3);      // out below: the recording restarts
  t = Lift(p, t + 1, 15, 85, 0.15);      // a whole lift through the window
  p.Run(t + 10);
  const std::vector<int> requests = p.table().RowsWhere("req", "1");
  ASSERT_EQ(requests.size(), 1u) << Table(p, requests.empty() ? 0 : requests[1], 12);
  // 25 % above the window's lower end, where the second pass entered it.
  EXPECT_GE(std::stof(p.table().Value("fpos", requests[0])), 55.0f) << Table(p, requests[0]);
  EXPECT_LE(std::stof(p.table().Value("fpos", requests[0])), 55.5f);
  EXPECT_EQ(p.table().Value("step", requests[0]), "3");
  EXPECT_EQ(p.table().Value("step", 5), "1");
  EXPECT_EQ(p.table().Value("step", t), "8");
}

// The library reports no bucket change, so a bucket that moves during the lift (still rolled back
// and above its minimum) never aborts it, however far it moves.
TEST(Estimation, ABucketMovingDuringTheLiftDoesNotAbortIt) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 1);
  const int end = Lift(p, 0, 10, 80, 0.15);
  Ramp(p.script(), "bucket", 100, 400, 99.0, 81.0);  // 18 against a largest change of 5
  p.Run(end);
  const std::vector<int> requests = p.table().RowsWhere("req", "1");
  ASSERT_EQ(requests.size(), 1u) << Table(p, 200);
  EXPECT_GT(requests[0], 100);
  EXPECT_LT(requests[0], 400);
  EXPECT_EQ(Count(p, "bchg", "0"), end);
}

TEST(Estimation, ASlowLiftAbortsFor485MsAfterItIsFastAgain) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 1);
  int t = Lift(p, 0, 32, 40, 0.15);
  p.script().Set("pos", t + 1, 40.0);  // a pause of 20 cycles
  t = Lift(p, t + 21, 40, 52, 0.15);
  p.Run(t);
  // The first cycle after the pause in which the lift is fast again.
  int fast = -1;
  for (int row = 60; row < p.table().Rows() && fast < 0; ++row)
    if (std::stof(p.table().Value("spd", row)) >= 1.6f && p.table().Value("spd", row - 1) != p.table().Value("spd", row) &&
        std::stof(p.table().Value("spd", row - 1)) < 1.6f)
      fast = row;
  ASSERT_GT(fast, 0) << Table(p, 70, 30);
  std::string held = "0";
  for (int i = 1; i < 32; ++i) held += " 0";
  EXPECT_EQ(p.table().Column("rec", fast, 32), held) << Table(p, fast, 36);
  EXPECT_EQ(p.table().Value("rec", fast + 32), "1") << Table(p, fast + 32);
}

TEST(Estimation, CalibrationLiftsRecordWithTheirDividersAndWindows) {
  struct Case {
    int command;
    double lower, upper;
    int divider;
  } cases[] = {{15, 20, 70, 3}, {201, 40, 60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RootPlayer p;
    EstimationRoot root;
    Start(p, root, c.command);
    p.script().Set("bucket", 0, 50).Set("bucket", 5, 95);  // rolled back in cycle 5
    p.script().Set("pos", 0, c.lower - 8);
    const int end = Lift(p, 8, c.lower - 8, c.upper + 5, 0.15);
    p.Run(end);
    const CycleTable& t = p.table();
    EXPECT_EQ(t.Column("step", 0, 7), "0 1 1 1 1 2 2") << Table(p, 3);
    const std::vector<int> recording = t.RowsWhere("step", "3");
    ASSERT_GT(recording.size(), 20u) << Table(p, 40);
    EXPECT_GE(std::stof(t.Value("fpos", recording.front())), c.lower);
    const int a = recording.front() + 3, b = recording.back();
    const int grown = std::stoi(t.Value("n", b)) - std::stoi(t.Value("n", a));
    EXPECT_NEAR(grown, (b - a) / c.divider, 1) << Table(p, a);
    // Step 4 once at the upper end, with the request; then done and waiting.
    const std::vector<int> requests = t.RowsWhere("req", "1");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(t.Value("step", requests[0]), "4");
    EXPECT_GE(std::stof(t.Value("fpos", requests[0] - 1)), c.upper);
    EXPECT_EQ(t.Value("step", end - 1), "5");
  }
}

TEST(Estimation, LiftCommandBelow95AbortsTheCalibrationLiftAndCommand300RequestsAtOnce) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 10);
  p.script().Set("pos", 0, 12);
  const int end = Lift(p, 6, 12, 40, 0.15);
  p.script().Set("liftcmd", 120, 94);
  p.script().Set("cmd", end + 2, 0).Set("cmd", end + 4, 300);
  p.Run(end + 8);
  const CycleTable& t = p.table();
  const std::vector<int> aborts = t.RowsWhere("abort", "1");
  ASSERT_EQ(aborts.size(), 1u) << Table(p, 120);
  EXPECT_EQ(aborts[0], 120);
  EXPECT_EQ(t.Value("sub", 120), "0");
  EXPECT_EQ(t.Value("step", 119), "3");
  EXPECT_EQ(t.Column("req", end + 3, 4), "0 1 0 0") << Table(p, end + 4);
}

// Command 0 restarts the sample store in every call: a whole lift records nothing and requests
// nothing; only the external request reaches the event task.
TEST(Estimation, CommandZeroRecordsNothingAndPassesTheExternalRequest) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 0);
  const int end = Lift(p, 0, 10, 80, 0.15);
  p.script().Set("ext", 200, 1).Set("ext", 201, 0);
  p.Run(end);
  EXPECT_EQ(Count(p, "rec", "1"), 0);
  for (int row = 1; row < end; ++row) ASSERT_LE(std::stoi(p.table().Value("n", row)), 1) << Table(p, row);
  const std::vector<int> requests = p.table().RowsWhere("req", "1");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], 200);
}

TEST(Estimation, WithoutCurvesTheEstimateIsNeverValid) {
  RootPlayer p;
  EstimationRoot root;
  Start(p, root, 1);
  p.script().Set("pos", 0, 40).Set("bucket", 30, 40);  // bucket below its minimum from cycle 30
  p.Run(40);
  // Without curves the estimate stays 0 and is never done: never valid, held from the first cycle.
  EXPECT_EQ(Count(p, "valid", "1"), 0);
  EXPECT_EQ(p.table().Value("held", 39), "0");
}

TEST(DumpDetection, IntegralModesTippedBucketAndLoadDrop) {
  struct Case {
    const char* name;
    int mode;
    bool load_drop_enabled, valid;
    double dump_signal, bucket;
    int live;
    const char* emptied_at;  // first row with the bucket emptied, or "none"
  } cases[] = {
      {"positive integral", 1, false, true, 50.0, 95, 3000, "40"},  // 50 per s reaches 30 after 0.6 s
      {"negative integral", 2, false, true, -50.0, 95, 3000, "40"},
      {"negative signal, positive mode", 1, false, true, -50.0, 95, 3000, "none"},
      {"off: the integral stays 0", 0, false, true, 50.0, 95, 3000, "none"},
      {"tipped", 0, false, true, 0.0, 20, 3000, "33"},               // more than 500 ms at the dump position
      {"load drop", 0, true, true, 0.0, 95, 999, "133"},             // below a third for more than 2 s
      {"a third exactly", 0, true, true, 0.0, 95, 1000, "none"},     // 3,000 × 0.333333333 is 999
      {"load drop without a valid estimate", 0, true, false, 0.0, 95, 900, "none"},
      {"load drop disabled", 0, false, true, 0.0, 95, 900, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    DumpRoot root;
    Parameters(p);
    p.SetParameter("CDWGHTCC3DumpDetMode_WGHTAlgorithm", c.mode);
    p.SetParameter("CXEHLFDGeoCondition", c.load_drop_enabled);
    p.SetRoot(root.Make());
    p.script().Set("dumpsig", 0, c.dump_signal).Set("bucket", 0, c.bucket).Set("valid", 0, c.valid);
    p.script().Set("live", 0, c.live).Set("payload", 0, 3000);
    p.Run(150);
    const std::vector<int> rows = p.table().RowsWhere("emptied", "1");
    EXPECT_EQ(rows.empty() ? std::string("none") : std::to_string(rows[0]), c.emptied_at) << Table(p, 40);
    if (c.mode == 0) {
      EXPECT_EQ(p.table().Value("integral", 149), "0");
    }
  }
}

TEST(DumpDetection, TheIntegralRestartsWithEachResultAndIsBounded) {
  RootPlayer p;
  DumpRoot root;
  Parameters(p);
  p.SetParameter("CDWGHTCC3DumpDetMode_WGHTAlgorithm", 1);
  p.SetRoot(root.Make());
  p.script().Set("bucket", 0, 95).Set("dumpsig", 0, 1e9).Set("ireset", 20, 1).Set("ireset", 21, 0);
  p.Run(25);
  EXPECT_EQ(p.table().Value("integral", 10), "100000");
  EXPECT_EQ(p.table().Value("integral", 20), "0");
}

}  // namespace
}  // namespace weighing_test
