// Factor choice of the hydraulic motor, limit-load control and high-pressure control, on scripted
// signals through the root player.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl/parameters.h"
#include "drive/drive_curve.h"
#include "drive/ep_motor_factor.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

// Request bits of the choice's scripted "req" signal.
enum : int {
  // The bits are combined with |, so one cycle can carry several requests and the priority between
  // them can be checked. Each value must stay a separate power of two.
  kOverspeed = 1 << 0,
  kAdjMin = 1 << 1,
  kAdjMax = 1 << 2,
  kRollAway = 1 << 3,
  kRollOut = 1 << 4,
  kSpeedLimit = 1 << 5,
  kFreeze = 1 << 6,
  kSlow = 1 << 7,
  kRelease = 1 << 8,
};

// The root raises group A in modes 0, 4, 7, B in 1, 3, 8, C in 2, 5, 6 while no over-speed.
struct ChooseRoot {
  // The operator's state lives here between cycles, and both callables from Make capture this, so
  // the object must stay in place for as long as the player runs it.
  outC_opChooseEPFactor_privDrive_pkEPMot op;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opChooseEPFactor_init_privDrive_pkEPMot, opChooseEPFactor_reset_privDrive_pkEPMot);
            },
            [this](RootPlayer& p) {
              const int req = p.InInt("req");
              const int mode = p.InInt("mode");
              // The comparison yields plain 0 or 1, so a high bit such as kRelease (256) survives
              // the conversion to kcg_bool whatever the width of that type.
              auto on = [req](int bit) -> kcg_bool { return (req & bit) != 0; };
              const bool os = on(kOverspeed);
              // The mode lists do not overlap, so at most one group is raised. A mode outside
              // them, such as 9, leaves no group even without over-speed.
              const bool a = !os && (mode == 0 || mode == 4 || mode == 7);
              const bool b = !os && (mode == 1 || mode == 3 || mode == 8);
              const bool c = !os && (mode == 2 || mode == 5 || mode == 6);
              // The fixed factors differ so that the output tells which request won: 70 is
              // roll-away, 65 roll-out, 45 over-speed and 55 the speed limit. Keep them apart from
              // the group factors in the scripts, or a wrong choice could pass unnoticed.
              opChooseEPFactor_privDrive_pkEPMot(
                  mode, p.InReal("eng"), p.InReal("demand"), os, kcg_false, 1, a, b, c, on(kAdjMin), on(kAdjMax),
                  on(kRollAway), on(kRollOut), on(kSpeedLimit), p.InReal("fa"), p.InReal("fb"), 60, 70, 65, 45, 55,
                  on(kFreeze), on(kSlow), on(kRelease), &op);
              p.Record("factor", op.factor);
              p.Record("freeze", op.reverse_freeze_factor);
              p.Record("special", op.special_active != 0);
              // The code comes from a second operator fed with the same flags, not from op, and
              // its ranking differs from the factor's: maximum adjustment together with over-speed
              // gives factor 100 but code 1. The speed limit is masked to mode 3 with
              // CXActDrive2p1 here because this operator receives no mode.
              p.Record("code", opEPMotControlInfluence_privDrive_pkEPMot(
                                   os, on(kRollOut), c, b, a, on(kAdjMax), on(kRollAway),
                                   mode == 3 && on(kSpeedLimit) && CXActDrive2p1, on(kAdjMin)));
            }};
  }
};

void ChooseParameters(RootPlayer& p) {
  p.SetParameter("CXActDrive2p1", 1);
  p.SetParameter("CREPMotFreezeRevPoz", 30);
  p.SetParameter("CREPMotFreezeRevPozVmax", 35);
  p.SetParameter("CDEPMotFreezeRevOffTup", 150);  // 10 percent per cycle back to 100
  p.SetParameter("CDEPMotFreezeRevOffTdwn", 150);
  p.SetParameter("CDStereoToTurtelTup", 150);
  p.SetParameter("CDStereoToTurtelTdown", 150);
  p.SetParameter("CREPMotEngOverSpdDecrease", 2300);
  p.SetParameter("CRGLREngSpdAct", 1000);
  p.SetParameter("CRGLRPIDEngSpeed1", 800);
  p.SetParameter("CRGLRPIDEngSpeed2", 1200);
  p.SetParameter("CRGLRPIDEngSpeed3", 1600);
  p.SetParameter("CRGLRPIDEngSpeed4", 2000);
  // These droops pair by index with the four speeds above. A demand of 2000 gives a droop of 200,
  // which the limit-load test relies on.
  p.SetParameter("CRGLRPIDEngDiff1", 50);
  p.SetParameter("CRGLRPIDEngDiff2", 100);
  p.SetParameter("CRGLRPIDEngDiff3", 150);
  p.SetParameter("CRGLRPIDEngDiff4", 200);
  p.SetParameter("CRGLR_P", 0.01);
  p.SetParameter("CRGLRRmpStep", 1000);
}

TEST(EpMotorFactor, PriorityTable) {
  RootPlayer p;
  ChooseParameters(p);
  ChooseRoot root;
  p.SetRoot(root.Make());
  // The row index is also the cycle number, and the rows run one after another on the same
  // operator without a reset. None of them requests freeze, slow or release, whose ramps and
  // latches could carry over into the rows that follow.
  const struct {
    int req, mode;
    float fa, fb;
    const char *factor, *code;
  } cases[] = {
      {kAdjMax | kAdjMin | kOverspeed | kRollAway, 0, 40, 50, "100", "1"},  // adjustment beats over-speed
      {kAdjMin | kOverspeed, 0, 40, 50, "30", "1"},
      {kOverspeed | kRollAway | kRollOut, 0, 40, 50, "45", "1"},
      {kRollAway | kRollOut, 0, 40, 50, "70", "2"},  // both: the larger
      {kRollOut, 0, 40, 50, "65", "2"},
      {kRollAway, 0, 40, 50, "70", "5"},  // group A tested before roll-away
      {kRollAway, 9, 40, 50, "70", "6"},
      {kSpeedLimit, 3, 40, 50, "55", "4"},
      {kSpeedLimit, 0, 40, 50, "40", "5"},  // the speed limit only in mode 3
      {0, 3, 40, 50, "50", "4"},
      {0, 9, 40, 50, "0", "0"},   // no group
      {0, 0, -5, 50, "0", "5"},   // a group factor at or below 0 gives 0
      {kAdjMax, 9, 40, 50, "100", "8"},
      {kAdjMin, 9, 40, 50, "30", "9"},
  };
  int cycle = 0;
  for (const auto& c : cases) {
    p.script().Set("req", cycle, c.req).Set("mode", cycle, c.mode).Set("fa", cycle, c.fa).Set("fb", cycle, c.fb);
    ++cycle;
  }
  p.Run(cycle);
  for (int r = 0; r < cycle; ++r) {
    EXPECT_EQ(p.table().Value("factor", r), cases[r].factor) << r;
    EXPECT_EQ(p.table().Value("code", r), cases[r].code) << r;
  }
}

TEST(EpMotorFactor, ReverseFreezeReplacesOnlyALargerGroupFactorAndRampsBack) {
  RootPlayer p;
  ChooseParameters(p);
  ChooseRoot root;
  p.SetRoot(root.Make());
  p.script()
      .Set("mode", 0, 3).Set("fb", 0, 50)
      .Set("req", 2, kFreeze).Set("req", 4, kFreeze | kSpeedLimit).Set("req", 5, kFreeze).Set("fb", 5, 20)
      .Set("fb", 6, -3).Set("req", 7, 0).Set("fb", 7, 90);
  p.Run(14);
  // The freeze value of 30 replaces 50 in cycle 2. In cycle 4 the speed limit's 55 wins although
  // the freeze value is then 35. Group factors of 20 and -3 lie below the freeze value, giving 20
  // and 0. From cycle 7 the freeze value climbs by 10 from 30 and caps the group factor of 90
  // until cycle 12.
  EXPECT_EQ(p.table().Column("factor"), "50 50 30 30 55 20 0 40 50 60 70 80 90 90");
  EXPECT_EQ(p.table().Column("freeze", 0, 9), "100 100 30 30 35 30 30 40 50");
}

TEST(EpMotorFactor, ReverseFreezeInModeZeroWithoutTheTwoPlusOneDrive) {
  RootPlayer p;
  ChooseParameters(p);
  p.SetParameter("CXActDrive2p1", 0);
  ChooseRoot root;
  p.SetRoot(root.Make());
  // The freeze is requested from the first cycle, but mode 3 leaves its value at 100 while
  // CXActDrive2p1 is 0. Changing to mode 0 in cycle 2 brings 30 at once, without a ramp.
  p.script().Set("mode", 0, 3).Set("fb", 0, 50).Set("req", 0, kFreeze).Set("mode", 2, 0).Set("fa", 2, 50);
  p.Run(3);
  EXPECT_EQ(p.table().Column("freeze"), "100 100 30");
}

TEST(EpMotorFactor, LimitLoadGainIsOneBelowTheActivationSpeedOrOutsideModesZeroAndThree) {
  RootPlayer p;
  ChooseParameters(p);
  p.SetParameter("CXGLRAct", 1);
  ChooseRoot root;
  p.SetRoot(root.Make());
  // Engine pulled well below its set point in mode 0: the controller raises the factor; below the
  // activation speed, or in mode 1, the factor is 100.
  p.script()
      .Set("mode", 0, 0).Set("fa", 0, 40).Set("demand", 0, 2000).Set("eng", 0, 1750)
      .Set("eng", 5, 999).Set("eng", 6, 1800).Set("mode", 6, 1).Set("fb", 6, 40);
  p.Run(7);
  const auto& t = p.table();
  // Set point 2000 - 200 droop, 50 rpm short, gain 0.01: half-way from 40 to 100.
  EXPECT_NEAR(Real(t, "factor", 0), 70.0f, 1e-3);
  // The gain moves the factor from its base toward 100: 0.5 gives 40 + 0.5 * 60 = 70 above, and 1
  // gives 100. Cycle 5 is one rpm below the activation speed of 1000; cycle 6 is above it but in
  // mode 1.
  EXPECT_EQ(t.Value("factor", 5), "100");
  EXPECT_EQ(t.Value("factor", 6), "100");
}

TEST(EpMotorFactor, DroopCurveWithEqualSupportSpeedsDividesByNothing) {
  // The first two support speeds coincide, so their segment has no width. At or below 1000 the
  // second point's 100 is expected, not 50, and NaN ends there too. Beyond the last point the
  // curve stays at 200; between points it interpolates, so 1250 gives 100 + 250 / 500 * 50 = 125.
  const kcg_real xs[] = {1000, 1000, 1500, 2000};
  const kcg_real ys[] = {50, 100, 150, 200};
  const struct {
    float x, y;
  } cases[] = {{500, 100}, {1000, 100}, {1250, 125}, {2000, 200}, {9e9f, 200},
               {std::numeric_limits<float>::quiet_NaN(), 100}, {-std::numeric_limits<float>::infinity(), 100}};
  for (const auto& c : cases) EXPECT_EQ(opCurve_privDrive(c.x, xs, ys, 4), c.y) << c.x;
  // With four equal speeds the expected value is that of the third point, not of the last.
  const kcg_real all[] = {1000, 1000, 1000, 1000};
  EXPECT_EQ(opCurve_privDrive(1000, all, ys, 4), 150);
}

TEST(EpMotorFactor, SlowRangeRampMovesAtLeastTenUnlessTheOverspeedHoldStopsIt) {
  for (const float base : {95.0f, 40.0f}) {
    RootPlayer p;
    ChooseParameters(p);
    p.SetParameter("CDStereoToTurtelTup", 1500);  // the range per 100 cycles
    p.SetParameter("CDStereoToTurtelTdown", 150);
    ChooseRoot root;
    p.SetRoot(root.Make());
    p.script()
        .Set("mode", 0, 0).Set("fa", 0, base).Set("eng", 0, 1500)
        .Set("req", 3, kSlow).Set("eng", 10, 2400)   // over-speed: the ramp stands still
        .Set("req", 50, 0);                          // request gone: back down to the base, latch ends
    p.Run(60);
    const auto& t = p.table();
    // The range to 100 counts as at least 10: base 95 moves 0.1 per cycle instead of 0.05, base 40
    // moves 0.6. The request starts in cycle 3, so cycle 9 has made seven steps, reaching 95.7 or
    // 44.2.
    const float step = std::max(100.0f - base, 10.0f) / 100.0f;
    EXPECT_EQ(Real(t, "factor", 2), base);
    EXPECT_NEAR(Real(t, "factor", 9), base + 7 * step, 1e-3) << base;
    EXPECT_NEAR(Real(t, "factor", 20), Real(t, "factor", 10), 1e-6) << base;
    EXPECT_EQ(t.Value("special", 20), "1");
    // The engine speed is still 2400 here, so the over-speed hold stops the rise but not the way
    // back down.
    EXPECT_EQ(Real(t, "factor", 59), base);
    EXPECT_EQ(t.Value("special", 59), "0");
  }
}

struct HpRoot {
  outC_opEPMotHiPressController_privDrive_pkEPMot op;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opEPMotHiPressController_init_privDrive_pkEPMot,
                   opEPMotHiPressController_reset_privDrive_pkEPMot);
            },
            [this](RootPlayer& p) {
              opEPMotHiPressController_privDrive_pkEPMot(p.InReal("in"), 5, p.InBool("block"), p.InReal("acc"),
                                                         p.InInt("mode"), 0, 0, p.InReal("hp"), &op);
              p.Record("out", op.factor);
              p.Record("raised", op.raised != 0);
              p.Record("latch", op.freeze_latch != 0);
            }};
  }
};

void HpParameters(RootPlayer& p) {
  // The loop puts 0 on all three support points first, and the next two lines overwrite the second
  // and third. Moving it below them would collapse the curve's speeds onto one point.
  for (const char* x : {"CRHPCMachAccMaxX1", "CRHPCMachAccMaxX2", "CRHPCMachAccMaxX3"}) p.SetParameter(x, 0);
  p.SetParameter("CRHPCMachAccMaxX2", 10);
  p.SetParameter("CRHPCMachAccMaxX3", 20);
  p.SetParameter("CRHPCMachAccMaxY1", 2);
  p.SetParameter("CRHPCMachAccMaxY2", 2);
  p.SetParameter("CRHPCMachAccMaxY3", 2);
  p.SetParameter("CRHPCMachAccMin", 0.1);
  // The two thresholds separate the stages: the scripted pressure of 320 only freezes, while 400
  // also raises.
  p.SetParameter("CRHPCGearPressFreeze", 300);
  p.SetParameter("CRHPCGearPressIncrease", 350);
  p.SetParameter("CDHPCEPMotIncCurrTup", 1500);   // 1 percent per cycle
  p.SetParameter("CDHPCEPMotIncCurrTdown", 1500);
  p.SetParameter("CRHPCOffFact", 0);
}

TEST(EpMotorFactor, HighPressureFreezeJumpsAndRaiseRamps) {
  RootPlayer p;
  HpParameters(p);
  HpRoot root;
  p.SetRoot(root.Make());
  p.script()
      .Set("in", 0, 50).Set("acc", 0, 1).Set("hp", 0, 100)
      .Set("hp", 2, 320)                   // frozen: holds the highest value
      .Set("in", 3, 45).Set("in", 4, 60)   // falls: held at 50; rises: jumps to 60
      .Set("hp", 5, 400)                   // raised: ramps toward 100 by 1 per cycle
      .Set("hp", 8, 100).Set("in", 8, 60); // gone: ramps back down to the input, then follows it
  p.Run(12);
  EXPECT_EQ(p.table().Column("out"), "50 50 50 50 60 61 62 63 62 61 60 60");
  // The flag marks an output above the input, so it is also 1 in cycle 3, where 50 is held over an
  // input of 45, and drops in cycle 4 when the input jumps to 60. The latch stays set through the
  // ramp down and clears in cycle 10, once 60 is reached.
  EXPECT_EQ(p.table().Column("raised"), "0 0 0 1 0 1 1 1 1 1 0 0");
  EXPECT_EQ(p.table().Column("latch", 9), "1 0 0");
}

TEST(EpMotorFactor, HighPressureWindowNeedsModeAccelerationAndNoBlock) {
  const struct {
    int mode;
    float acc;
    bool block;
    const char* out;
  } cases[] = {{0, 1, false, "100"}, {3, 1, false, "100"}, {1, 1, false, "50"}, {0, 0.05f, false, "50"},
               {0, 2.01f, false, "50"}, {0, 1, true, "50"},
               {0, std::numeric_limits<float>::quiet_NaN(), false, "50"}};
  for (const auto& c : cases) {
    // A new player and operator for each case keep a latch from one case out of the next.
    RootPlayer p;
    HpParameters(p);
    // A rise time of 0 takes the output from 50 to 100 within the single cycle of high pressure,
    // so cycle 1 alone shows whether the window was open. The accelerations 0.05 and 2.01 lie just
    // outside its limits of 0.1 and 2.
    p.SetParameter("CDHPCEPMotIncCurrTup", 0);
    HpRoot root;
    p.SetRoot(root.Make());
    p.script().Set("in", 0, 50).Set("acc", 0, c.acc).Set("mode", 0, c.mode).Set("block", 0, c.block)
        .Set("hp", 0, 100).Set("hp", 1, 400);
    p.Run(2);
    EXPECT_EQ(p.table().Value("out", 1), c.out) << c.mode << " " << c.acc << " " << c.block;
  }
}

}  // namespace
}  // namespace drive_test
