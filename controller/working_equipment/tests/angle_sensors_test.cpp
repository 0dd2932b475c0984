// Angle sensors of the working equipment: lift and bucket pairs, teach-in of the bucket sensors,
// status hold, the kinematics type with both pairs in the crossed-sensor readers.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "we_roots.h"
#include "working_equipment/pkSIWE.h"

namespace we_test {
namespace {

// Bucket percent to the two signals (sensor 2 runs the other way).
float Bucket1(double percent) { return static_cast<float>(4000 + percent * 160); }
// For the same percent the two signals add up to 24000, for example 15200 and 8800 at 70 %. Tests
// create a comparison fault by giving the two functions different percents.
float Bucket2(double percent) { return static_cast<float>(20000 - percent * 160); }

// Runs the angle evaluation once per cycle. The lift input is a percent from which both lift
// signals are computed here, so that pair agrees; the bucket signals come in raw, so a test can
// make them disagree or drive one of them out of range. The inverted inputs make an unscripted run
// one with fitted sensors and valid signals. The output structure is open to the tests, but read
// directly it shows only the state after the last cycle.
struct AngleRoot {
  outC_AngleSensorsWE_pkSIWE op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, AngleSensorsWE_init_pkSIWE, AngleSensorsWE_reset_pkSIWE); },
            [this](RootPlayer& p) {
              const kcg_real none[4] = {0, 0, 0, 0};
              const kcg_bool no_errors[4] = {0, 0, 0, 0};
              const double lift = p.InReal("lift");  // percent
              const kcg_real c[4] = {static_cast<float>(4000 + lift * 160), static_cast<float>(20000 - lift * 160),
                                     p.InReal("b1"), p.InReal("b2")};
              const kcg_bool valid[4] = {1, 1, !p.InBool("b1_invalid"), 1};
              AngleSensorsWE_pkSIWE(none, no_errors, 0, 0, none, 0, !p.InBool("no_lift"), !p.InBool("no_bucket"), 0,
                                    p.InBool("request"), 1, c, valid, 0, p.InInt("key"), &op);
              p.Record("lift_deg", op.lift_angle);
              p.Record("bucket_deg", op.bucket_angle);
              p.Record("status", op.status);
              p.Record("lift_status", op.lift_status);
              p.Record("running", op.adjust_running != 0);
              p.Record("valid", op.adjust_angles_valid != 0);
            }};
  }
};

// Gives both pairs the signal range 4000 to 20000, so 160 signal units are 1 %. The teach-in
// window lies around 0.75 rad and is at most 0.1 rad wide to either side: lift 50 % is at its
// centre, while lift 60 % is 0.9 rad and outside. Call it before a test sets its own values, since
// it would overwrite them.
void Parameters(RootPlayer& p) {
  for (const char* name : {"CRWELiftAngleSig1Min", "CRWELiftAngleSig2Min", "CRWEBuckAngleSig1Min",
                           "CRWEBuckAngleSig2Min"})
    p.SetParameter(name, 4000);
  for (const char* name : {"CRWELiftAngleSig1Max", "CRWELiftAngleSig2Max", "CRWEBuckAngleSig1Max",
                           "CRWEBuckAngleSig2Max"})
    p.SetParameter(name, 20000);
  p.SetParameter("CRWEGeo_gammaMax", 1.5);   // lift 50 % = 0.75 rad
  p.SetParameter("CRWEGeo_gamma_adj", 0.75);
  p.SetParameter("CRWEGeo_gamma_adj_delta_opt", 0.05);
  p.SetParameter("CRWEGeo_gamma_adj_delta_max", 0.1);
  p.SetParameter("CREHAdjOmega1", 0);
  p.SetParameter("CREHAdjOmega2", 2);          // bucket 50 % = 1 rad
  p.SetParameter("CDCurrentSensErrorDelay", 60);
}

// Reads the recorded text back as a number, so the tolerances must leave room for the rounding of
// the printed value. std::stod accepts "nan" and "inf", which the non-finite test needs, and
// throws on text that is no number.
double Number(const RootPlayer& p, const char* column, int row) { return std::stod(p.table().Value(column, row)); }

TEST(AngleSensors, HealthyPairsGiveTheAnglesAndStatusZero) {
  RootPlayer p;
  Parameters(p);
  AngleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(50)).Set("b2", 0, Bucket2(50));
  p.Run(3);
  EXPECT_NEAR(Number(p, "lift_deg", 2), 0.75 * 57.2957795, 1e-3);
  EXPECT_NEAR(Number(p, "bucket_deg", 2), 57.2957795, 1e-3);
  EXPECT_EQ(p.table().Column("status"), "0 0 0");
}

TEST(AngleSensors, WithoutLiftSensorsTheLiftStatusIsMinusOne) {
  struct Case {
    bool bucket_fault;
    const char* status;
  } cases[] = {{false, "-1"}, {true, "101"}};
  // The bucket fault is 12000 against 16800, that is 50 % against 20 %. The overall status then
  // shows 101 instead of the -1 of the missing lift sensors, so a real fault is not hidden by
  // them, while the lift status stays at -1. 40 cycles are 600 ms, enough for the fault to be
  // confirmed.
  for (const Case& c : cases) {
    RootPlayer p;
    Parameters(p);
    AngleRoot root;
    p.SetRoot(root.Make());
    // A difference of 30 % between the bucket sensors is a comparison fault once confirmed.
    p.script().Set("no_lift", 0, 1).Set("b1", 0, Bucket1(50)).Set("b2", 0, Bucket2(c.bucket_fault ? 20 : 50));
    p.Run(40);
    EXPECT_EQ(p.table().Value("lift_status", 39), "-1");
    EXPECT_EQ(p.table().Value("status", 39), c.status) << c.bucket_fault;
  }
}

// Sensor 2 at 0 would scale to 125 %, or 2.5 rad, if taken at face value. The held value must
// instead stay at the 1.4 rad that 70 % gives. Comparing the recorded texts of rows 79 and 29
// shows that it does not drift during the hold.
TEST(AngleSensors, TheBucketValueIsHeldWhileTheStatusIsBadAndShortChangesNeverPass) {
  RootPlayer p;
  Parameters(p);
  AngleRoot root;
  p.SetRoot(root.Make());
  // Sensor 1 invalid for 8 cycles (120 ms < 250): no status change; then for good.
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(50)).Set("b2", 0, Bucket2(50)).Set("b1_invalid", 5, 1)
      .Set("b1_invalid", 13, 0).Set("b1", 20, Bucket1(70)).Set("b2", 20, Bucket2(70)).Set("b1_invalid", 30, 1)
      .Set("b2", 31, 0);
  p.Run(80);
  for (int row = 0; row < 30; ++row) EXPECT_EQ(p.table().Value("status", row), "0") << row;
  // Sensor 1 invalid from cycle 30 (one faulty: still good), sensor 2 shorted from 31: 101 after
  // 250 ms, and the bucket value stays at the last good one.
  EXPECT_EQ(p.table().Value("status", 79), "101");
  EXPECT_EQ(p.table().Value("bucket_deg", 79), p.table().Value("bucket_deg", 29));
  EXPECT_NEAR(Number(p, "bucket_deg", 29), 1.4 * 57.2957795, 1e-3);
}

// The extremes are in signal units. Because the sensors run opposite ways, max_1 occurs together
// with min_2, and min_1 together with max_2.
struct TeachIn {
  double max_1, min_1, max_2, min_2;
};

// A teach-in run: enable and request, the display key 7000 in the window, the bucket swept through
// the recorded extremes, the lift arm taken out of the window to end the run.
void RunTeachIn(RootPlayer& p, const TeachIn& t, double rest = 50) {
  // The key is 7000 in row 4 only, while the request stays on from row 2. The extremes last two
  // cycles each, rows 10 to 11 and 12 to 13, before the bucket returns to rest. Lift 60 % in row
  // 40 is 0.15 rad off the window's centre and ends the run, so a caller must run past that row.
  // The rest position has to lie between the extremes, or its own signals would be recorded as
  // one.
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(rest)).Set("b2", 0, Bucket2(rest)).Set("request", 2, 1)
      .Set("key", 4, 7000).Set("key", 5, 0)
      .Set("b1", 10, t.max_1).Set("b2", 10, t.min_2).Set("b1", 12, t.min_1).Set("b2", 12, t.max_2)
      .Set("b1", 14, Bucket1(rest)).Set("b2", 14, Bucket2(rest)).Set("lift", 40, 60);
}

TEST(AngleSensors, ATeachInRunWritesTheRecordedExtremes) {
  RootPlayer p;
  Parameters(p);
  AngleRoot root;
  p.SetRoot(root.Make());
  RunTeachIn(p, {19000, 5000, 19500, 4500});
  p.Run(44);
  const auto running = p.table().RowsWhere("running", "1");
  ASSERT_FALSE(running.empty());
  EXPECT_EQ(running.front(), 4);
  EXPECT_EQ(running.back(), 39);  // the lift arm leaves the window
  EXPECT_EQ(p.table().Value("status", 35), "1002");  // after the 250 ms status hold
  const auto ends = p.table().RowsWhere("valid", "1");
  ASSERT_EQ(ends.size(), 1u) << p.table().Print(0, 24);
  EXPECT_EQ(ends[0], 40);
  // The cells run downwards from 1983: maximum and minimum of sensor 1, then maximum and minimum
  // of sensor 2.
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1983), 19000.0f);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1982), 5000.0f);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1981), 19500.0f);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1980), 4500.0f);
  // The adjustment angles: the lift angle (0.75 rad) at the extremes.
  EXPECT_NEAR(root.op.adjust_angle_1, 0.0f, 1e-6);  // one-cycle result, cleared afterwards
  EXPECT_EQ(p.table().Value("puts", 4), "0000374B+");
  EXPECT_EQ(p.table().Value("puts", 40), "0000374B-");
}

TEST(AngleSensors, AnOutOfRangeRecordingWrites11000TwiceAndRaisesTheRangeMessage) {
  RootPlayer p;
  Parameters(p);
  AngleRoot root;
  p.SetRoot(root.Make());
  // Rest is 20 % here because the default 50 % gives 12000, which would replace 9000 as the
  // recorded maximum of sensor 1. At 20 % the signals are 7200 and 16800, inside both recorded
  // ranges. The 9000 spoils both cells of sensor 1, even though the same minimum of 5000 is
  // accepted in the normal run; sensor 2 keeps its own values.
  RunTeachIn(p, {9000, 5000, 19500, 4500}, 20);
  p.Run(150);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1983), 11000.0f);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1982), 11000.0f);
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, 1981), 19500.0f);
  const auto end = p.table().RowsWhere("valid", "1");
  ASSERT_EQ(end.size(), 1u);
  const auto range = p.table().RowsWhere("puts", "0000374A+");
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0] - end[0], 100);  // 1.5 s: 1515 ms > 1500 from the end's cycle on
  EXPECT_EQ(p.table().Value("status", 149), "1001");
}

TEST(AngleSensors, ARefusedWriteRaisesTheWriteMessage) {
  RootPlayer p;
  Parameters(p);
  // The handler answers 3 to each correction write, whichever cell it is for. The run still ends
  // with its one valid cycle, and the write message follows 100 rows later, just as the range
  // message does.
  p.rt().Program(115, [](const ctl_host::Call&) { return std::optional<int64_t>(3); });
  AngleRoot root;
  p.SetRoot(root.Make());
  RunTeachIn(p, {19000, 5000, 19500, 4500});
  p.Run(150);
  const auto end = p.table().RowsWhere("valid", "1");
  ASSERT_EQ(end.size(), 1u);
  const auto write = p.table().RowsWhere("puts", "0000374D+");
  ASSERT_EQ(write.size(), 1u);
  EXPECT_EQ(write[0] - end[0], 100);
}

TEST(AngleSensors, KinematicsTypeFourReadsBothPairsWithoutAdjustmentOutputs) {
  RootPlayer p;
  Parameters(p);
  p.SetParameter("CDWEGeo_KinematicsType", 4);
  p.SetParameter("CRWEGeo_alpha_min", 0.5);
  p.SetParameter("CRWEGeo_alpha_max", 1.5);
  AngleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(30)).Set("b2", 0, Bucket2(30)).Set("key", 3, 7000);
  p.Run(5);
  // With this kinematics type the bucket signal is scaled between alpha_min and alpha_max: 30 % of
  // the 1 rad between them on top of 0.5 gives 0.8 rad. With the 0 to 2 rad of the other tests it
  // would be 0.6 rad.
  EXPECT_NEAR(Number(p, "bucket_deg", 4), (0.5 + 0.3) * 57.2957795, 1e-3);
  EXPECT_NEAR(Number(p, "lift_deg", 4), 0.75 * 57.2957795, 1e-3);
  EXPECT_EQ(p.table().Column("running"), "0 0 0 0 0");
  EXPECT_FLOAT_EQ(root.op.window_max, 0.0f);
  EXPECT_EQ(root.op.mode, 1);
}

TEST(AngleSensors, AChangeOfKinematicsTypeSwitchesTheModeInThatCycle) {
  RootPlayer p;
  Parameters(p);
  p.SetParameter("CDWEGeo_KinematicsType", 4);
  AngleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(50)).Set("b2", 0, Bucket2(50));
  p.Run(3);
  EXPECT_FLOAT_EQ(root.op.window_max, 0.0f);
  // The parameter changes between two Run calls, and row 3 continues the same table. The new mode,
  // the window (0.1 rad is 5.73 degrees) and the bucket angle must all be right in that single
  // cycle, without a bad status in between.
  p.SetParameter("CDWEGeo_KinematicsType", 1);
  p.Run(1);
  EXPECT_EQ(root.op.mode, 0);
  EXPECT_NEAR(root.op.window_max, 0.1 * 57.2957795, 1e-4);
  EXPECT_EQ(p.table().Value("status", 3), "0");
  EXPECT_NEAR(Number(p, "bucket_deg", 3), 57.2957795, 1e-3);
}

TEST(AngleSensors, UnadjustedBucketSensorsAreAnAdjustmentProblemWithTheirMessage) {
  RootPlayer p;
  Parameters(p);
  // This must follow Parameters, which sets the same value to 20000. 11000 is also what a teach-in
  // writes for a sensor whose recording is out of range, and both lead to status 1001.
  p.SetParameter("CRWEBuckAngleSig2Max", 11000);
  AngleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("lift", 0, 50).Set("b1", 0, Bucket1(50)).Set("b2", 0, Bucket2(50));
  p.Run(120);
  EXPECT_EQ(p.table().Value("status", 0), "1001");  // the held status starts at the first cycle's
  const auto unadjusted = p.table().RowsWhere("puts", "0000374C+");
  ASSERT_EQ(unadjusted.size(), 1u) << p.table().Print(95, 10);
  EXPECT_EQ(unadjusted[0], 0);  // the on/off delay starts at its input after reset: at once
  EXPECT_EQ(p.table().Value("status", 119), "1001");
}

TEST(AngleSensors, NonFiniteSignalsNeverGiveANonFiniteAngle) {
  RootPlayer p;
  Parameters(p);
  AngleRoot root;
  p.SetRoot(root.Make());
  // The NaN lift percent makes both lift signals NaN, whereas only one bucket signal is infinite.
  // Each row is checked from the first on, because the angles must already be finite before any
  // fault has been confirmed.
  p.script().Set("lift", 0, std::numeric_limits<double>::quiet_NaN()).Set("b1", 0, Bucket1(50))
      .Set("b2", 0, std::numeric_limits<double>::infinity());
  p.Run(40);
  for (int row = 0; row < 40; ++row) {
    EXPECT_TRUE(std::isfinite(Number(p, "lift_deg", row))) << row;
    EXPECT_TRUE(std::isfinite(Number(p, "bucket_deg", row))) << row;
  }
  EXPECT_EQ(p.table().Value("lift_status", 39), "101");
  EXPECT_NE(p.table().Value("status", 39), "0");
}

}  // namespace
}  // namespace we_test
