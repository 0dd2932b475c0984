// Current limits of lift and bucket; impulse generator, moving average, mechanical-stop check.
#include <gtest/gtest.h>

#include <cmath>

#include "we_roots.h"
#include "working_equipment/EHFunctions.h"

namespace we_test {
namespace {

// Sets the data values, runs one cycle and then calls the operator directly for each case. Between
// 0.9 and 1.2 a factor costs 50 of current per 0.1 below 1.2. Beyond that it is clamped: 1.5 acts
// like 1.2, and 0.5 takes off 200, as 0.8 would.
TEST(BucketCurrMax, FactorsAreClampedAndTheSpeedReductionNeedsPKinematicsAbove500) {
  RootPlayer p;
  p.SetParameter("CREHBuckUpCurrMax", 1000);
  p.SetParameter("CREHBuckDnCurrMax", 900);
  p.SetParameter("CDWEGeo_KinematicsType", 2);
  p.SetParameter("CXEHBuckCurrRedEngSpdPK", 1);
  // The reduction grows from 0 at 2000 rpm to 300 at 1000 rpm, so 1500 rpm takes 150 off the
  // upward current. The downward current is not reduced by speed.
  p.SetParameter("CREHBuckCurrRedEngSpdPK", 300);
  p.SetParameter("CREHBuckCurrRedEngSpdEnd", 1000);
  p.SetParameter("CREHBuckCurrRedEngSpdBeg", 2000);
  p.Run(1);
  struct Case {
    float up_factor, down_factor, speed, up, down;
  } cases[] = {{1.0f, 1.0f, 400, 900, 800},    // 500 rpm or less: no speed reduction
               {1.2f, 0.5f, 500, 1000, 700},
               {1.5f, 1.5f, 1000, 700, 900},   // reduction down to 1000 - 300
               {1.2f, 1.2f, 1500, 850, 900},
               {0.9f, 1.1f, 2500, 850, 850}};
  for (const Case& c : cases) {
    float up = 0, down = 0;
    BucketCurrMax_EHFunctions(c.up_factor, c.down_factor, c.speed, &up, &down);
    EXPECT_FLOAT_EQ(up, c.up) << c.speed;
    EXPECT_FLOAT_EQ(down, c.down) << c.speed;
  }
}

TEST(LiftCurrMax, SpeedReductionPercentageAndBasketMode) {
  RootPlayer p;
  p.SetParameter("CXEHLiftCurrReduceEngSpd", 1);
  p.SetParameter("CREHLiftUpCurrMax", 1100);
  // Full at 1000 rpm and zero at 2000 rpm: 1500 rpm leaves 1100 − 100 = 1000, the upper end for
  // the percentage cases below.
  p.SetParameter("CREHLiftCurrReduceEngSpd", 200);
  p.SetParameter("CREHLiftCurrRedEngSpdEnd", 1000);
  p.SetParameter("CREHLiftCurrRedEngSpdBeg", 2000);
  p.SetParameter("CREHLiftUpCurrMoveBegin", 500);
  p.SetParameter("CREHLiftDnCurrMax", 950);
  p.SetParameter("CREHLiftDnCurrMoveBegin", 450);
  p.SetParameter("CRWBLiftUpCurrMaxDeltaMB", 100);
  p.SetParameter("CRWBLiftDnCurrMaxDeltaMB", 80);
  p.Run(1);
  outC_LiftCurrMax_EHFunctions op;
  Load(&op, LiftCurrMax_init_EHFunctions, LiftCurrMax_reset_EHFunctions);
  struct Case {
    float speed;
    int mode;
    float percent, up, down;
  } cases[] = {{500, 0, 100, 1100, 950},     // no reduction at 500 rpm
               {1000, 0, 100, 900, 950},     // full reduction
               {1500, 0, 0, 500, 950},       // 0 %: the move-begin current
               {1500, 0, 50, 750, 950},      // halfway between 500 and 1000
               {2500, 1, 100, 600, 530},     // basket: move-begin + delta
               // The percentage is kept within 0 to 100: no current beyond the maximum, none
               // below the move-begin current.
               {1500, 0, 5e6f, 1000, 950},
               {1500, 0, -5e6f, 500, 950},
               {1500, 0, NAN, 500, 950}};
  // One instance serves all cases, so each expected value must be reached within a single call,
  // with nothing left from the case before.
  for (const Case& c : cases) {
    LiftCurrMax_EHFunctions(c.speed, c.mode, c.percent, &op);
    EXPECT_FLOAT_EQ(op.up_max, c.up) << c.speed << " " << c.percent;
    EXPECT_FLOAT_EQ(op.down_max, c.down) << c.speed;
  }
}

// Fixed settings: −1 while disabled, 80 high, 20 low, 300 ms low and 150 ms high. Only the enable
// is scripted.
struct ImpulsRoot {
  outC_ImpulsGenLowStart_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, ImpulsGenLowStart_init_EHFunctions, ImpulsGenLowStart_reset_EHFunctions); },
            [this](RootPlayer& p) {
              ImpulsGenLowStart_EHFunctions(-1, p.InBool("on"), 80, 20, 300, 150, &op);
              p.Record("out", op.out);
            }};
  }
};

TEST(ImpulsGenLowStart, LowThenHighRepeatingAndTheDisabledValueAtOnce) {
  RootPlayer p;
  ImpulsRoot root;
  p.SetRoot(root.Make());
  // Row 0 stays disabled, so the low phase is counted from the enable in cycle 1. The switch-off
  // in cycle 70 falls in the middle of a low phase.
  p.script().Set("on", 1, 1).Set("on", 70, 0);
  p.Run(72);
  const auto high = p.table().RowsWhere("out", "80");
  ASSERT_FALSE(high.empty());
  // Low 300 ms from the enable (cycles 1 .. 19), high 150 ms (10 cycles), one low cycle, then the
  // next 300 ms low phase.
  EXPECT_EQ(high.front(), 20);
  EXPECT_EQ(p.table().Column("out", 20, 11), "80 80 80 80 80 80 80 80 80 80 20");
  std::string low_phase = "20";
  for (int i = 1; i < 20; ++i) low_phase += " 20";
  // The 20 low rows are the single low cycle after the high phase plus the 19 of the next low
  // phase, which is why the pattern repeats after 30 cycles.
  EXPECT_EQ(p.table().Column("out", 30, 20), low_phase);
  EXPECT_EQ(p.table().Value("out", 50), "80");
  // The last enabled row is compared with itself; what counts is −1 in the very cycle of the
  // switch-off.
  EXPECT_EQ(p.table().Column("out", 69, 3), p.table().Value("out", 69) + " -1 -1");
  EXPECT_EQ(p.table().Value("out", 0), "-1");
}

TEST(SigFiltVarCycles, MovingAverageAndWindowsOutsideTheRangeClamped) {
  struct Case {
    int window;
    const char* out;
  } cases[] = {{1, "0 10 10 10 10 10"}, {4, "0 2.5 5 7.5 10 10"}, {0, "0 10 10 10 10 10"},
               {-3, "0 10 10 10 10 10"}, {25, "0 1 2 3 4 5"}};
  for (const Case& c : cases) {
    outC_SigFiltVarCycles_EHFunctions op;
    // Loading anew for each window clears the history. The first input, 0, then fills it, so with
    // window 4 each 10 adds 2.5 until the fourth call with 10.
    Load(&op, SigFiltVarCycles_init_EHFunctions, SigFiltVarCycles_reset_EHFunctions);
    std::string out;
    for (int i = 0; i < 6; ++i) {
      SigFiltVarCycles_EHFunctions(i == 0 ? 0.0f : 10.0f, c.window, &op);
      out += (i ? " " : "") + G(op.out);
    }
    // Windows 0 and −3 behave like 1. Window 25 rises by 1 per cycle, which is 10 / 10, so it is
    // held at 10.
    EXPECT_EQ(out, c.out) << c.window;
  }
  // The first cycle fills the history with its input.
  outC_SigFiltVarCycles_EHFunctions op;
  Load(&op, SigFiltVarCycles_init_EHFunctions, SigFiltVarCycles_reset_EHFunctions);
  // A history starting at zero would give 0.6 here.
  SigFiltVarCycles_EHFunctions(6, 10, &op);
  EXPECT_FLOAT_EQ(op.out, 6);
}

// op keeps the state that makes the message alternate, so consecutive rows depend on each other.
struct MechStopRoot {
  outC_CheckMechStop_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, CheckMechStop_init_EHFunctions, CheckMechStop_reset_EHFunctions); },
            [this](RootPlayer& p) {
              CheckMechStop_EHFunctions(p.InBool("trigger"), p.InReal("value"), p.InReal("deg"), p.InInt("mode"),
                                        &op);
              p.Record("state", op.state);
            }};
  }
};

TEST(CheckMechStop, MessagesAreAfreshEverySecondCycleWhileTriggered) {
  RootPlayer p;
  // The window is 0.5 ± 0.1 rad, while the scripted angle is in degrees.
  p.SetParameter("CRWEGeo_gamma_adj", 0.5);          // radians
  p.SetParameter("CRWEGeo_gamma_adj_delta_max", 0.1);
  p.SetParameter("CRWEGeo_Fmax", 700);
  p.SetParameter("CRWEGeo_Fmin", 300);
  p.SetParameter("CDWEGeo_KinematicsType", 1);
  // Puts the two integers of the watched call into one column, so the message's contents can be
  // checked beside its number.
  p.Watch(8, "values", [](const ctl_host::Call& c) {
    return std::to_string(c.Int(5)) + "/" + std::to_string(c.Int(6));
  });
  MechStopRoot root;
  p.SetRoot(root.Make());
  // 40 degrees is 0.698 rad: above 0.6; 20 degrees (0.349 rad) below 0.4.
  p.script().Set("deg", 0, 40).Set("value", 0, 12.7).Set("trigger", 1, 1).Set("trigger", 6, 0).Set("deg", 7, 20)
      .Set("trigger", 8, 1).Set("mode", 12, 3);
  p.Run(14);
  // The trigger comes in cycle 1, and the message is put in cycles 1, 3 and 5. Dropping the
  // trigger in cycle 6 stops it.
  EXPECT_EQ(p.table().Column("puts", 0, 8), "- 8500A3B0+ - 8500A3B0+ - 8500A3B0+ - -");
  EXPECT_EQ(p.table().Column("state", 0, 8), "0 1 0 1 0 1 0 0");
  EXPECT_EQ(p.table().Value("puts", 8), "8500A3AF+");
  // Above on the Z-bar: the reference is Fmin, packed as (300 - 10) x 65536 + 310, value truncated.
  EXPECT_EQ(p.table().Value("values", 1), "12/" + std::to_string(290 * 65536 + 310));
  // Below the window the reference is Fmax: (700 − 10) in the upper 16 bits and 700 + 10 in the
  // lower.
  EXPECT_EQ(p.table().Value("values", 8), "12/" + std::to_string(690 * 65536 + 710));
  EXPECT_EQ(p.table().Value("puts", 10), "8500A3AF+");
  // Outside mode 0 nothing is checked: the records were reset by the new check, so nothing is put.
  EXPECT_EQ(p.table().Column("puts", 12, 2), "- -");
}

}  // namespace
}  // namespace we_test
