// Roll-away avoidance on the plant and on scripted signals; stopping time after a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ctl/parameters.h"
#include "drive/roll_away.h"
#include "drive_roots.h"

namespace drive_test {
namespace {

// The roll-away operator; speeds and the high pressure from the plant or from the script. While
// rolling is reported the root builds the hold pressure a little more each cycle.
struct RollRoot {
  outC_opAvoidUnRollOut_privDrive op;
  drive_testing::DrivePlant plant;
  bool on_plant = false;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opAvoidUnRollOut_init_privDrive, opAvoidUnRollOut_reset_privDrive); },
            [this](RootPlayer& p) {
              const float signed_speed = on_plant ? plant.machine_speed : p.InReal("sv");
              const float speed = on_plant ? std::fabs(plant.machine_speed) : p.InReal("v");
              const float hp = on_plant ? plant.high_pressure : p.InReal("hp");
              opAvoidUnRollOut_privDrive(p.InInt("dir"), p.InReal("acc"), speed, p.InReal("inch"), signed_speed,
                                         p.InBool("rel"), 0, 1, hp, 0, 0, 1000, 630, &op);
              p.Record("hp", hp);
              p.Record("dist", op.distance);
              p.Record("fwd", op.forward_wait.elapsed > 0);
              p.Record("bwd", op.backward_wait.elapsed > 0);
              p.Record("rolling", op.rolling != 0);
              p.Record("thr", op.hold_pressure);
              p.Record("park", op.park_request != 0);
              if (on_plant) {
                if (op.rolling) plant.extra_pressure += 5.0f;
                plant.Step({}, GetCycleTimeMs());
              }
            }};
  }
};

void RollParameters(RootPlayer& p, bool enabled = true) {
  p.SetParameter("CXDCAvoidUnRollOut", enabled ? 1 : 0);
  p.SetParameter("CRDCAvoidUnRollOutDist", 0.3);
  p.SetParameter("CDDCAvoidUnRollOutDelay", 200);
  p.SetParameter("DRDCAvoidUnRollOutPressFac", 0.5);
  p.SetParameter("DRDCAvoidUnRollOutPressOfs", 0);
  p.SetParameter("CRDrEPMot2Imin", 200);
  p.SetParameter("CRDrEPMot2Imax", 630);
  p.SetParameter("CREpMotVgMax", 200);
}

TEST(RollAway, TorqueToPressure) {
  CRDrEPMot2Imin = 200;
  CRDrEPMot2Imax = 630;
  CREpMotVgMax = 200;
  // Share (630 - 200) / 400 of 200 cm3: 21.5 cm3 per 2 pi.
  EXPECT_NEAR(opEPMotTorqToPress_privDrive(1000, 630), 1000 * 6.2831853 / 21.5 + 25, 1e-3);
  // No displacement: the guarded division, not a fault.
  EXPECT_TRUE(std::isfinite(opEPMotTorqToPress_privDrive(1000, 200)));
  CRDrEPMot2Imin = CRDrEPMot2Imax = CREpMotVgMax = 0;
}

TEST(RollAway, PlantRollingOnASlopeIsDetectedAfterTheDelayAndReleasedByTheHoldPressure) {
  RootPlayer p;
  RollParameters(p);
  p.SetParameter("CRDCAvoidUnRollOutDist", 0.05);
  RollRoot root;
  root.on_plant = true;
  root.plant.fill_point_ma = 0;  // the drive carries: its pressure can hold the machine
  root.plant.load_bar = 0;
  root.plant.hold_pressure_bar = 150;
  root.plant.slope_kmh_per_s = 0.5f;
  p.SetRoot(root.Make());
  p.script().Set("dir", 0, 2);
  p.Run(200);
  const auto forward = p.table().RowsWhere("fwd", "1");
  const auto rolling = p.table().RowsWhere("rolling", "1");
  ASSERT_FALSE(forward.empty());
  ASSERT_FALSE(rolling.empty());
  SCOPED_TRACE(p.table().Print(rolling.front() - 2, 40));
  // More than 200 ms beyond the distance.
  EXPECT_EQ(rolling.front() - forward.front(), 13);
  // Released in the cycle the pressure reaches the hold threshold (1000 Nm: about 158.6 bar).
  const int released = rolling.back() + 1;
  EXPECT_GE(std::stof(p.table().Value("hp", released)), std::stof(p.table().Value("thr", released - 1)));
  EXPECT_LT(std::stof(p.table().Value("hp", released - 1)), std::stof(p.table().Value("thr", released - 1)));
  EXPECT_NEAR(std::stof(p.table().Value("thr", released - 1)), 158.6, 0.1);
  // Held: the machine stands and the distance restarts once rolling has ended.
  EXPECT_EQ(root.plant.machine_speed, 0.0f);
  EXPECT_EQ(p.table().Value("dist", released + 1), "0");
  EXPECT_EQ(p.table().Value("rolling", 199), "0");
}

TEST(RollAway, DisabledRestartsTheDistanceEveryCycle) {
  RootPlayer p;
  RollParameters(p, false);
  RollRoot root;
  p.SetRoot(root.Make());
  p.script().Set("dir", 0, 2).Set("sv", 0, 36);
  p.Run(30);
  EXPECT_TRUE(p.table().RowsWhere("rolling", "1").empty());
  for (int r = 0; r < 30; ++r) ASSERT_EQ(p.table().Value("dist", r), "0") << r;
}

TEST(RollAway, ExactlyTheDistanceIsNotEnough) {
  for (int rolled_cycles : {2, 3}) {
    RootPlayer p;
    RollParameters(p);
    RollRoot root;
    p.SetRoot(root.Make());
    // 36 km/h adds 0.15 m per cycle: two cycles roll exactly 0.3 m.
    p.script().Set("dir", 0, 2).Set("sv", 2, 36).Set("sv", 2 + rolled_cycles, 0);
    p.Run(40);
    EXPECT_EQ(p.table().RowsWhere("rolling", "1").empty(), rolled_cycles == 2) << p.table().Print(0, 8);
  }
}

TEST(RollAway, BackwardLatchHoldsUntilAReleaseOrReverse) {
  struct Case {
    const char* signal;
    double value;
    bool released;
  } cases[] = {{"dir", 1, false}, {"dir", 3, true}, {"rel", 1, true}};
  for (const Case& c : cases) {
    RootPlayer p;
    RollParameters(p);
    RollRoot root;
    p.SetRoot(root.Make());
    p.script().Set("dir", 0, 2).Set("sv", 2, -36).Set("sv", 6, 0);
    p.script().Set("sv", 30, 10).Set(c.signal, 30, c.value);  // then forward, or reverse, or released
    p.Run(40);
    EXPECT_EQ(p.table().Value("rolling", 29), "1");
    EXPECT_EQ(p.table().Value("rolling", 39), c.released ? "0" : "1") << c.signal << " " << c.value;
  }
}

TEST(RollAway, ParkBrakeInNeutralWithTheInchPedalPressed) {
  RootPlayer p;
  RollParameters(p);
  p.SetParameter("CXDCPBOnNeutralInch", 1);
  p.SetParameter("DRDCAvoidUnRollOutInchPdl", 50);
  RollRoot root;
  p.SetRoot(root.Make());
  p.script().Set("dir", 0, 2).Set("inch", 5, 60);
  p.Run(45);
  // A 500 ms request from the pedal's press.
  EXPECT_EQ(p.table().RowsWhere("park", "1").size(), 34u);
  EXPECT_EQ(p.table().RowsWhere("park", "1").front(), 5);
}

// Stopping time: the warning flag is a memory value the display sets.
struct StopRoot {
  outC_opDirPersonInVicinityDir_privDrive op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opDirPersonInVicinityDir_init_privDrive, opDirPersonInVicinityDir_reset_privDrive); },
            [this](RootPlayer& p) {
              const kcg_tag_tRealState v{p.InReal("v"), 1};
              opDirPersonInVicinityDir_privDrive(1, &v, 77, 0, &op);
              p.Record("time", op.stopping_time);
              p.Record("captured", op.captured);
              p.Record("pass", op.pass_through != 0);
            }};
  }
};

TEST(StoppingTime, ZeroUntilStandstillThenTheElapsedTimeAcrossAClockWrap) {
  RootPlayer p;
  StopRoot root;
  p.SetRoot(root.Make());
  // The process clock is 60 ms short of its wrap when the warning comes.
  p.rt().Program(4, [&p](const ctl_host::Call&) {
    return std::optional<int64_t>(static_cast<int32_t>(2147483587u + static_cast<uint32_t>(p.cycle()) * 15u));
  });
  p.script().Set("v", 0, 8).Set("v", 8, 0.4);
  p.Run(2);
  p.SetParameter("MXDirPersonInVicinityDir", 1);
  p.Run(10);
  p.SetParameter("MXDirPersonInVicinityDir", 0);
  p.Run(2);
  EXPECT_EQ(p.table().Column("time"), "0 0 0 0 0 0 0 0 90 90 90 90 0 0");
  EXPECT_EQ(p.table().Column("captured"), "0 0 77 77 77 77 77 77 77 77 77 77 0 0");
  EXPECT_EQ(p.table().Column("pass"), "1 1 0 0 0 0 0 0 0 0 0 0 1 1");
}

TEST(StoppingTime, AWarningBelowFiveKmhGivesNoStamps) {
  RootPlayer p;
  StopRoot root;
  p.SetRoot(root.Make());
  p.script().Set("v", 0, 4.9).Set("v", 5, 0);
  p.Run(1);
  p.SetParameter("MXDirPersonInVicinityDir", 1);
  p.Run(10);
  EXPECT_EQ(p.table().Column("time"), "0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(p.table().Column("captured"), "0 0 0 0 0 0 0 0 0 0 0");
}

}  // namespace
}  // namespace drive_test
