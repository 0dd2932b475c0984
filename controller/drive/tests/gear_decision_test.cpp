// Shift-on-the-fly gear decision: gear choice, gear determination and gear error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drive/gear_decision.h"
#include "drive_roots.h"

namespace drive_test {
namespace {

// Runs the gear operators cycle by cycle under a RootPlayer: scripted inputs go in, each cycle's
// outputs land in a table, and the tests compare its rows. Only the curve is called directly. The
// two root structs carry state from one cycle to the next, one through the retained stamp cell,
// the other by feeding the requested mode back. A cycle lasts 15 ms, so a delay shows as a number
// of rows: 45 ms is three. Parameters and root are set before the first Run; a later Run, even
// after a power cycle, continues the row count.
constexpr int kStampCell = 150;  // D, retained

// The gear choice with its date stamp in a retained cell.
struct ChoiceRoot {
  outC_opGSGearChoice_privDrive_pkDriveShiftOnFly op;
  RootPlayer::Root Make() {
    // Both callbacks capture this, so the root must stay alive and in place for as long as the
    // player runs cycles.
    return {[this] {
              Load(&op, opGSGearChoice_init_privDrive_pkDriveShiftOnFly,
                   opGSGearChoice_reset_privDrive_pkDriveShiftOnFly);
            },
            [this](RootPlayer& p) {
              // Read before the operator runs and kept, because the cell is overwritten below:
              // "stamped" is then true only in a cycle in which the operator changed the stamp.
              const kcg_int stamp = RetainRead_Int_QTX_Lib(kStampCell);
              opGSGearChoice_privDrive_pkDriveShiftOnFly(p.InInt("range"), p.InReal("oil"), p.InInt("mode"),
                                                         p.InReal("km"), stamp, p.InBool("g1req"), &op);
              // Written back every cycle, so that the next cycle, or the next power-up, reads the
              // operator's latest stamp.
              RetainWrite_Int_QTX_Lib(kStampCell, op.date_stamp);
              p.Record("auto", op.automatic != 0);
              p.Record("held", op.first_gear_held != 0);
              p.Record("cold", op.cold.out != 0);
              p.Record("stamped", op.date_stamp != stamp);
            }};
  }
};

void ChoiceParameters(RootPlayer& p) {
  p.SetParameter("CRGSLockTempSoF", 40);
  p.SetParameter("CRGSLockDistancekmSoF", 2.01);
}

TEST(GearChoice, TemperatureBetweenTheBoundsKeepsTheColdLock) {
  RootPlayer p;
  ChoiceParameters(p);
  ChoiceRoot root;
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kStampCell, GetDateTime_QTX_Lib());  // a recent stamp: the temperature decides
  // 39 degrees appears twice with different results: at row 0 the lock still holds, at row 4 it
  // stays released because 41 has passed the limit of 40 in between. 37.9 is low enough to lock
  // again.
  p.script().Set("range", 0, 1).Set("oil", 0, 39).Set("oil", 2, 41).Set("oil", 4, 39).Set("oil", 6, 37.9);
  p.Run(8);
  EXPECT_EQ(p.table().Column("cold"), "1 1 0 0 0 0 1 1");
  EXPECT_EQ(p.table().Column("auto"), "0 0 1 1 1 1 0 0");
  EXPECT_EQ(p.table().Column("held"), "1 1 0 0 0 0 1 1");
}

TEST(GearChoice, AStampOlderThanHalfAnHourLetsTheTravelledDistanceDecide) {
  // The stamp counts in seconds, and the limit itself is already old: 1799 releases automatic
  // shifting, 1800 does not.
  for (int age : {1799, 1800}) {
    RootPlayer p;
    ChoiceParameters(p);
    ChoiceRoot root;
    p.SetRoot(root.Make());
    RetainWrite_Int_QTX_Lib(kStampCell, GetDateTime_QTX_Lib() - age);
    p.script().Set("range", 0, 1).Set("oil", 0, 60);
    p.Run(3);
    // Warm oil, no distance yet: a recent stamp trusts the temperature.
    EXPECT_EQ(p.table().Value("auto", 2), age < 1800 ? "1" : "0") << age;
  }
}

TEST(GearChoice, LockDistanceAt35DegreesIsHalfWayAndTheStampSurvivesAPowerCycle) {
  RootPlayer p;
  ChoiceParameters(p);
  // Lowered from 40 so that 35 degrees is not cold; what holds automatic shifting back is then the
  // distance.
  p.SetParameter("CRGSLockTempSoF", 30);
  ChoiceRoot root;
  p.SetRoot(root.Make());
  // The distance counts from the first reading: 101.0 is 1.00 km, just short of 1.01, and 101.02
  // is 1.02 km, which releases shifting at row 4.
  p.script().Set("range", 0, 4).Set("oil", 0, 35).Set("km", 0, 100).Set("km", 2, 101.0).Set("km", 4, 101.02);
  p.Run(6);
  // 2.01 km at 20 degrees C, 0.01 km at 50: 1.01 km at 35.
  EXPECT_EQ(p.table().Column("auto"), "0 0 0 0 1 1");
  // Rows 3 and 4: the stamp is renewed in the same cycle in which the distance releases shifting.
  EXPECT_EQ(p.table().Column("stamped", 3, 2), "0 1");
  const kcg_int stamp = RetainRead_Int_QTX_Lib(kStampCell);
  EXPECT_EQ(stamp, GetDateTime_QTX_Lib());
  p.PowerCycle();
  EXPECT_EQ(RetainRead_Int_QTX_Lib(kStampCell), stamp);
}

TEST(GearChoice, ARefusedStampCellReadsZeroAndTheDistanceDecides) {
  RootPlayer p;
  ChoiceParameters(p);
  ChoiceRoot root;
  p.SetRoot(root.Make());
  p.script().Set("range", 0, 1).Set("oil", 0, 60).Set("km", 0, 5).Set("km", 3, 5.02);
  p.Run(4);
  // Without a stamp written here, the zero read after the power cycle would prove nothing. The
  // 0.02 km driven by row 3 exceeds the 0.01 km that warm oil needs.
  ASSERT_EQ(p.table().Value("stamped", 3), "1");
  // The guard copy of the stamp is damaged while the controller is off.
  p.rt().Memory().InvertedCell(ctl_host::Area::D, 2, kStampCell)[1] ^= 0x10;
  p.PowerCycle();
  EXPECT_EQ(p.rt().PowerUpLog(), std::vector<std::string>{"retain D 150 refused"});
  // The odometer stays at 5.02 in these two rows, so no distance has been driven since the power
  // cycle.
  p.Run(2);
  // A stamp of 0 is old: warm oil alone is not enough until the lock distance has been driven.
  EXPECT_EQ(p.table().Column("auto", 4, 2), "0 0");
}

TEST(GearChoice, EnteringSecondGearUnderTheLockLatchesAutomaticShiftingUntilFirstGear) {
  RootPlayer p;
  ChoiceParameters(p);
  ChoiceRoot root;
  p.SetRoot(root.Make());
  RetainWrite_Int_QTX_Lib(kStampCell, GetDateTime_QTX_Lib());
  // Oil at 20 degrees is cold and the stamp is recent, so the lock would apply; being in mode 3
  // overrides it for rows 0 to 2, and the return to mode 0 at row 3 brings it back.
  p.script().Set("range", 0, 1).Set("oil", 0, 20).Set("mode", 0, 3).Set("mode", 3, 0);
  p.Run(5);
  EXPECT_EQ(p.table().Column("auto"), "1 1 1 0 0");
  EXPECT_EQ(p.table().Column("held"), "0 0 0 1 1");
}

TEST(GearCurve, ClampsAndSegments) {
  struct Case {
    float x, expected;
  } cases[] = {{-5, 10}, {0, 10}, {25, 15}, {50, 20}, {75, 30}, {100, 40}, {150, 40},
               {std::numeric_limits<float>::quiet_NaN(), 10}};
  // Outside 0 to 100 the end values hold, and NaN gives the first one. Between the points the
  // curve is linear: 75 is halfway from 50 to 100, so 30 is halfway from 20 to 40.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(opGSCurve3_privDrive_pkDriveShiftOnFly(c.x, 0, 50, 100, 10, 20, 40), c.expected) << c.x;
  // Coinciding points: no division.
  EXPECT_FLOAT_EQ(opGSCurve3_privDrive_pkDriveShiftOnFly(50, 50, 50, 50, 10, 20, 40), 20);
}

// The gear determination: mode fed back from the requested mode, the rest scripted.
struct DetermineRoot {
  outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly op;
  kcg_int mode = 0;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opGSGearDetermine_init_privDrive_pkDriveShiftOnFly,
                   opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly);
              // The fed-back mode lives outside the operator's own state, so it has to be reset
              // along with it.
              mode = 0;
            },
            [this](RootPlayer& p) {
              opGSGearDetermine_privDrive_pkDriveShiftOnFly(
                  1, p.InBool("held"), p.InBool("auto"), mode, 0, p.InReal("acc"), 0, p.InBool("forced"),
                  p.InReal("pedal"), p.InReal("v"), p.InBool("block"), p.InReal("fac"), 1000, 0, 0, 0, 0, 1, 0, 0, 0,
                  0, 300, &op);
              // The operator receives this value as its current mode in the next cycle, so a
              // requested shift counts as completed one cycle later.
              mode = op.requested_mode;
              p.Record("thr21", op.down_threshold.out);
              p.Record("thr12", op.up_threshold.out);
              p.Record("mode", mode);
            }};
  }
};

void DetermineParameters(RootPlayer& p) {
  // Both pedal axes get the points 0, 50 and 100; the down-shift curve then runs 5, 6, 7 km/h and
  // the up-shift curve 9, 10, 11.
  const char* xs[] = {"CRSwitchMachspdG21AccPdlX", "CRSwitchMachspdG12AccPdlX"};
  for (const char* x : xs)
    for (int i = 1; i <= 3; ++i) p.SetParameter(x + std::to_string(i), 50.0 * (i - 1));
  for (int i = 1; i <= 3; ++i) p.SetParameter("CRSwitchMachspdG21Y" + std::to_string(i), 4 + i);
  for (int i = 1; i <= 3; ++i) p.SetParameter("CRSwitchMachspdG12Y" + std::to_string(i), 8 + i);
  p.SetParameter("CRSwitchMachspdG21Y1AccN", 30);
  p.SetParameter("CRSwitchMachspdG21Y2AccN", 40);
  p.SetParameter("CRSwitchG21AccNeg", -1);
  p.SetParameter("CDSwitchG21AccNegDelay", 30);
  p.SetParameter("CDSwMachspdG21RmpTup", 1000);
  p.SetParameter("CDSwMachspdG12RmpTdown", 1000);
  p.SetParameter("CREPMotSwitchFacG12SOF", 50);
  p.SetParameter("CREPMotSwitchFacG21SOF", 90);
  p.SetParameter("CREPMotSpdMaxG12", 3000);
  p.SetParameter("CRSwitchG12AccPdlThr", 20);
  // Lies above full pedal, 100, the highest value scripted here.
  p.SetParameter("CRSwitchG12AccPdlThrEarl", 101);
  p.SetParameter("CRReverseAccToG1_Y1", 10);
  p.SetParameter("CRReverseAccToG1_Y2", 10);
  p.SetParameter("CDGearShiftSOF2to1Delay", 45);
  p.SetParameter("CRSwitchG12AccLow", -5);  // no up-shift for a slow acceleration at full pedal
}

TEST(GearDetermine, DecelerationRaisesTheDownShiftThresholdByTenPerCycle) {
  RootPlayer p;
  DetermineParameters(p);
  DetermineRoot root;
  p.SetRoot(root.Make());
  p.script().Set("auto", 0, 1).Set("acc", 5, -2);
  // With the limit at -1, the -2 from row 5 counts two cycles later: row 7 shows 15, row 8 shows
  // 25, and the last step stops at 30 instead of 35.
  p.Run(10);
  // Deceleration counts after 30 ms; the target is then the decelerating curve's 30 km/h.
  EXPECT_EQ(p.table().Column("thr21", 5, 5), "5 5 15 25 30");
}

TEST(GearDetermine, ShiftsUpAboveTheCurveAndDownBelowIt) {
  RootPlayer p;
  DetermineParameters(p);
  DetermineRoot root;
  p.SetRoot(root.Make());
  // The factor has to suit the shift as well as the speed: 40 lies under the up-shift parameter of
  // 50, and 95 over the down-shift parameter of 90.
  p.script()
      .Set("auto", 0, 1)
      .Set("pedal", 0, 100)
      .Set("v", 0, 10)
      .Set("v", 5, 12)        // above the up-shift curve's 11 km/h at full pedal
      .Set("fac", 0, 40)
      .Set("fac", 10, 95)     // the motor at its large factor again
      .Set("v", 10, 4);       // below the down-shift curve's 7 km/h and the first point's 5 km/h
  p.Run(20);
  EXPECT_EQ(p.table().Column("mode", 3, 4), "0 0 3 3");
  // Down after the 45 ms delay.
  EXPECT_EQ(p.table().Column("mode", 10, 5), "3 3 3 0 0");
  // Takes effect at row 20, where the second Run resumes; "held" is never scripted.
  p.script().Set("auto", 20, 0);
  p.Run(2);
  EXPECT_EQ(p.table().Value("mode", 21), "9");  // neither automatic shifting nor first gear held
}

// The gear error's delay over the oil temperature and its message.
TEST(GearError, DelayFallsFromSixToThreeSecondsOverTwentyDegrees) {
  // Rows are the delay divided by 15 ms: 6 s is row 400, 4.5 s at 10 degrees is row 300, 3 s is
  // row 200. Below 0 and above 20 degrees the end values hold, and NaN takes the longest delay.
  struct Case {
    double oil;
    int first_error_row;
  } cases[] = {{-5, 400}, {0, 400}, {10, 300}, {20, 200}, {60, 200}, {std::nan(""), 400}};
  for (const Case& c : cases) {
    RootPlayer p;
    outC_opGSGearError_privDrive_pkDriveShiftOnFly op;
    p.Watch(8, "values", [](const ctl_host::Call& call) {
      return std::to_string(call.Int(5)) + "/" + std::to_string(call.Int(6));
    });
    p.SetRoot({[&] { Load(&op, opGSGearError_init_privDrive_pkDriveShiftOnFly, opGSGearError_reset_privDrive_pkDriveShiftOnFly); },
               [&](RootPlayer& q) {
                 opGSGearError_privDrive_pkDriveShiftOnFly(0, 1, q.InInt("mode"), q.InBool("a"), q.InBool("b"),
                                                           q.InReal("oil"), &op);
                 q.Record("error", op.error != 0);
               }});
    p.script().Set("oil", 0, c.oil).Set("mode", 0, 4).Set("b", 0, 1);
    // Must exceed the longest expected delay of 400 rows, or the coldest cases would record no
    // error.
    p.Run(410);
    const auto errors = p.table().RowsWhere("error", "1");
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(errors.empty()) << c.oil;
    EXPECT_EQ(errors.front(), c.first_error_row) << c.oil;
    EXPECT_EQ(p.table().Value("puts", c.first_error_row), "000050DB+");
    EXPECT_EQ(p.table().Value("values", c.first_error_row), "1/5");  // switch B alone, mode 4
  }
}

TEST(GearError, SwitchAAloneIsNeverAnError) {
  RootPlayer p;
  outC_opGSGearError_privDrive_pkDriveShiftOnFly op;
  p.SetRoot({[&] { Load(&op, opGSGearError_init_privDrive_pkDriveShiftOnFly, opGSGearError_reset_privDrive_pkDriveShiftOnFly); },
             [&](RootPlayer& q) {
               opGSGearError_privDrive_pkDriveShiftOnFly(0, 1, 0, q.InBool("a"), 0, 20, &op);
               q.Record("error", op.error != 0);
             }});
  p.script().Set("a", 0, 1);
  // At 20 degrees the error delay is 200 rows, so 300 rows leave ample time for an error to appear
  // if switch A could cause one.
  p.Run(300);
  EXPECT_TRUE(p.table().RowsWhere("error", "1").empty());
}

}  // namespace
}  // namespace drive_test
