// Valve current compensations: hysteresis of the lift request and of two currents, move-begin
// currents by engine speed, the telescopic machine's lift currents.
#include <gtest/gtest.h>

#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

struct HystRoot {
  outC_HystComp_pkValveControl op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, HystComp_init_pkValveControl, HystComp_reset_pkValveControl); },
            [this](RootPlayer& p) {
              HystComp_pkValveControl(p.InReal("x"), 20, 5, 300, &op);
              p.Record("out", op.out);
              p.Record("state", op.state);
            }};
  }
};

TEST(HystComp, AFallFromThePeakReducesAtOnceAndRampsBackUntilARiseAboveTheTrough) {
  RootPlayer p;
  HystRoot root;
  p.SetRoot(root.Make());
  p.script().Set("x", 0, 50).Set("x", 1, 100).Set("x", 3, 94).Set("x", 8, 98).Set("x", 10, 94);
  p.Run(14);
  // 100 -> 94: 94 - 20 (the full reduction at a peak of 100), then 20 per 300 ms = 1 per cycle.
  EXPECT_EQ(p.table().Column("out", 0, 8), "50 100 100 74 75 76 77 78");
  EXPECT_EQ(p.table().Column("state", 0, 8), "0 0 0 1 1 1 1 1");
  // 98 is more than 3 above the trough of 94: the reduction ends at once; peak tracking restarts,
  // so a fall back to 94 is only 4 below the new peak of 98 and reduces nothing.
  EXPECT_EQ(p.table().Column("out", 8), "98 98 94 94 94 94");
  EXPECT_EQ(p.table().Column("state", 8, 2), "0 0");
}

TEST(HystComp, TheReductionGrowsWithThePeakAndARequestBelowTenEndsIt) {
  struct Case {
    double peak, fallen;
    const char* out;
  } cases[] = {{55, 49, "55 39"},   // reference 55: 10 of 20
               {10.5, 5, "10.5 5"},   // the fall goes below 10: state 2, no event
               {30, 26, "30 26"}};    // a fall of 4 is no event: the output is the request
  for (const Case& c : cases) {
    RootPlayer p;
    HystRoot root;
    p.SetRoot(root.Make());
    p.script().Set("x", 0, c.peak).Set("x", 1, c.fallen);
    p.Run(2);
    EXPECT_EQ(p.table().Column("out"), c.out) << c.peak;
  }
  RootPlayer p;
  HystRoot root;
  p.SetRoot(root.Make());
  p.script().Set("x", 0, 100).Set("x", 1, 90).Set("x", 3, 8).Set("x", 30, 60).Set("x", 31, 90).Set("x", 32, 84);
  p.Run(34);
  EXPECT_EQ(p.table().Column("state", 0, 5), "0 1 1 2 2");
  EXPECT_EQ(p.table().Column("state", 30), "0 0 1 1");
  // Below 10 the output falls to the request at once (the ramp falls without limit); the timer
  // runs out meanwhile; from 60 a new peak of 90 builds, and its fall to 84 reduces again.
  EXPECT_EQ(p.table().Column("out", 1, 3), "70 71 8");
  EXPECT_EQ(p.table().Column("out", 29, 3), "8 60 90");
  EXPECT_EQ(p.table().Value("out", 32), G(84 - 20 * 80.0 / 90));
}

TEST(HystCompCurve, CompensationFollowsTheFallBelowTheHeldPeak) {
  outC_HystCompCurve_EHFunctions op;
  Load(&op, HystCompCurve_init_EHFunctions, HystCompCurve_reset_EHFunctions);
  struct Step {
    float x, speed, compensation;
  } steps[] = {{60, 1500, 0},
               {50, 1500, 0.3f * 100},  // 10 of 20 below the peak, 0.6 x 100 at 1500 rpm
               {50, 900, 0.5f * 100},   // the full offset at 900 rpm
               {80, 2500, 0},           // a rise: the peak follows
               {0.05f, 2000, 0},        // at most 0.1: the held peak drops to 0, nothing to compensate
               {-10, 700, 50}};         // negative: the magnitude's share of the request offset
  for (const Step& s : steps) {
    HystCompCurve_EHFunctions(s.x, 20, 100, 500, 900, s.speed, &op);
    EXPECT_FLOAT_EQ(op.first, 500 - s.compensation) << s.x;
    EXPECT_FLOAT_EQ(op.second, 900 - s.compensation) << s.x;
  }
  // Above 0.1 the held peak never lies more than the offset above the request.
  Load(&op, HystCompCurve_init_EHFunctions, HystCompCurve_reset_EHFunctions);
  HystCompCurve_EHFunctions(100, 20, 100, 0, 0, 900, &op);
  HystCompCurve_EHFunctions(30, 20, 100, 0, 0, 900, &op);
  EXPECT_FLOAT_EQ(op.held_peak, 50);
  EXPECT_FLOAT_EQ(op.first, -100);
}

TEST(MoveBeginEngSpdComp, ThreeAndTwoPointCurves) {
  struct Case {
    float speed, three, two;
  } cases[] = {{700, 400, 400}, {900, 400, 400}, {1500, 300, 388.75f}, {2000, 275, 379.375f}, {3000, 250, 370}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(MoveBeginEngSpdComp3P_pkValveControl(c.speed, 900, 1500, 2500, 400, -100, -150), c.three) << c.speed;
    EXPECT_FLOAT_EQ(MoveBeginEngSpdComp2P_pkValveControl(c.speed, 900, 2500, 400, -30), c.two) << c.speed;
  }
  // Equal speeds give the move-begin current.
  EXPECT_FLOAT_EQ(MoveBeginEngSpdComp2P_pkValveControl(2000, 1500, 1500, 400, -30), 400);
  EXPECT_FLOAT_EQ(MoveBeginEngSpdComp3P_pkValveControl(1500, 1500, 1500, 1500, 400, -10, -20), 390);
}

struct TeleRoot {
  outC_TeleLiftCurrComp_EHFunctions op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, TeleLiftCurrComp_init_EHFunctions, TeleLiftCurrComp_reset_EHFunctions); },
            [this](RootPlayer& p) {
              TeleLiftCurrComp_EHFunctions(p.InReal("req"), p.InReal("rpm"), p.InReal("bar"), 1200, p.InBool("force"),
                                           &op);
              p.Record("up_mb", op.up_move_begin);
              p.Record("up_max", op.up_max);
              p.Record("dn_mb", op.dn_move_begin);
              p.Record("bar_f", op.pressure.stages[2]);
            }};
  }
};

TEST(TeleLiftCurrComp, PressureCorrectionThroughTheMachineTableAndForcing) {
  RootPlayer p;
  ctl_host::MachineData data;
  // Correction by engine speed and load pressure: 0 at 0 bar, 40 at 200 bar.
  data.Parse("table 5501\naxis 900 2500\naxis 0 200\nvalues 0 40 0 40\n");
  data.Install(p.rt());
  p.SetParameter("CREHLiftUpCurrMoveBegin", 600);
  p.SetParameter("CREHLiftDnCurrMoveBegin", 450);
  p.SetParameter("DXWETeleBuckUpMBPrsCorr", 1);
  p.SetParameter("DRWETeleBuckUpMBCorPrsF", 0.5);
  p.SetParameter("DRWETeleBuckUpMBCorFact", 2);
  TeleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("rpm", 0, 1500).Set("bar", 0, 100).Set("bar", 1, 200).Set("force", 3, 1);
  p.Run(4);
  // Move-begin 600 - 155 at 1500 rpm; the pressure filtered by three stages of 0.5.
  EXPECT_EQ(p.table().Column("bar_f"), "100 112.5 131.25 150");
  EXPECT_EQ(p.table().Value("up_mb", 0), G(445 + 2 * 20));
  EXPECT_EQ(p.table().Value("up_mb", 1), G(445 + 2 * 22.5));
  EXPECT_EQ(p.table().Value("up_mb", 3), "500");
  EXPECT_EQ(p.table().Column("up_max"), "1200 1200 1200 1200");
  EXPECT_EQ(p.table().Value("dn_mb", 0), G(450 - 30 * 600.0 / 1600));
  // A coefficient of 1 holds the filtered pressure at its first value.
  p.SetParameter("DRWETeleBuckUpMBCorPrsF", 1.5);
  root.op.pressure.init = kcg_true;
  p.Run(3);
  EXPECT_EQ(p.table().Column("bar_f", 4), "200 200 200");
}

TEST(TeleLiftCurrComp, WithoutTheCorrectionThePressureStageDoesNotRun) {
  RootPlayer p;
  p.SetParameter("CREHLiftUpCurrMoveBegin", 600);
  TeleRoot root;
  p.SetRoot(root.Make());
  p.script().Set("rpm", 0, 2500).Set("bar", 0, 100).Set("force", 0, 1);
  p.Run(2);
  EXPECT_EQ(p.table().Column("up_mb"), "410 410");
  EXPECT_EQ(p.table().Column("bar_f"), "0 0");
}

}  // namespace
}  // namespace we_test
