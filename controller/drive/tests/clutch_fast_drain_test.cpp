// Clutch fast-drain measurement of the 2+1 drive on the plant and on scripted signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ctl/parameters.h"
#include "drive/clutch_fast_drain.h"
#include "drive_roots.h"

namespace drive_test {
namespace {

// The stored values go to consecutive cells from here on, 2011 to 2020 for the ten results.
constexpr int kFirstResultCell = 2011;

// Start latch, measuring run and store stage on the plant; the run's clutch influence is the
// current setter's override, its other influences the plant's demands.
struct FastDrainRoot {
  outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch start;
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch run;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch setter;
  outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 save;
  drive_testing::DrivePlant plant;
  kcg_int clutch_ma = 0;
  float pump_ma = 0, motor_ma = 0;
  kcg_bool switching = kcg_false;

  RootPlayer::Root Make() {
    return {[this] {
              Load(&start, opAdjustFastDrainStartCond_init_privDrive_pkDrive2p1_pkClutch,
                   opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&run, opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch,
                   opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&setter, opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch,
                   opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&save, opClutchFastDrainSaveValue_init_privDrive_pkDrive2p1,
                   opClutchFastDrainSaveValue_reset_privDrive_pkDrive2p1);
            },
            [this](RootPlayer& p) {
              const float oil = p.InReal("oil");
              // The latch runs before the measuring run, so run.valid is the result of the
              // previous cycle; that is why the latch drops one cycle after the result appears. It
              // also asks for an engine above 500 rpm, oil above 50 and a speed of at most 0.5 in
              // either direction.
              opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(
                  p.InBool("req"), run.valid, kcg_false, kcg_false, kcg_true, plant.engine_speed > 500.0f, oil,
                  std::fabs(plant.machine_speed) <= 0.5f, kcg_false, 50.0f, &start);
              // The run gets the currents and the switching flag applied in the previous cycle,
              // since its new demands reach them only further down.
              opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(start.active, plant.high_pressure, pump_ma, motor_ma,
                                                                    switching, plant.engine_speed, clutch_ma, oil, &run);
              // The run does not set the clutch current directly: its demand goes through the
              // setter as an override. While the demand is inactive, the setter gives its own
              // current for the uncoupled state.
              opClutchSetCur_privDrive_pkDrive2p1_pkClutch(COUPLE_NOT_COUPLED, 0, clutch_ma, 0, 0, 0, run.clutch.active,
                                                           run.clutch.value, &setter);
              clutch_ma = setter.current;
              // An inactive influence leaves the demand at zero current.
              pump_ma = Applied(run.pump, 0.0f);
              motor_ma = Applied(run.motor, 0.0f);
              switching = run.switching;
              // The first two values are the measured fill time and its oil temperature. The
              // others start at zero and are derived from the fill time in the loop below, so
              // values[0] must be set before it.
              kcg_real values[FAST_DRAIN_STORED_VALUES] = {static_cast<kcg_real>(run.fill_time), run.temperature};
              kcg_int cells[FAST_DRAIN_STORED_VALUES];
              for (int i = 0; i < FAST_DRAIN_STORED_VALUES; ++i) {
                cells[i] = kFirstResultCell + i;
                // Value i is calculated for 10 * i percent, so index 2 stands for 20 percent. Odd
                // indices leave out the offset, even ones include it.
                if (i >= 2) values[i] = opClutchFastDrainPercCalc_privDrive_pkDrive2p1(10.0f * i, 0, values[0], i % 2);
              }
              // The save stage is called in each cycle, not just when a result appears, so it has
              // to write a result once by itself. The first plant test counts the writes over the
              // whole run to check this.
              opClutchFastDrainSaveValue_privDrive_pkDrive2p1(run.valid, values, cells, &save);
              drive_testing::PlantInputs in;
              in.clutch_ma = static_cast<float>(clutch_ma);
              in.pump_ma = pump_ma;
              in.motor_ma = motor_ma;
              in.engine_demand_rpm = Applied(run.engine, 1400.0f);
              // The plant steps last, with the currents of this cycle. The operators see the
              // resulting pressure, speed and engine speed in the next cycle.
              plant.Step(in, GetCycleTimeMs());
              p.Record("active", start.active != 0);
              p.Record("mA", clutch_ma);
              p.Record("pump", pump_ma);
              p.Record("hp", plant.high_pressure);
              p.Record("valid", run.valid != 0);
              p.Record("fill", run.fill_time);
            }};
  }
};

// The parameters and plant values shared by the plant tests. The request comes at row 40, so the
// plant has 40 cycles to settle first; a test may overwrite the script or the plant values after
// this call.
void Prepare(RootPlayer& p, FastDrainRoot& root, int engine_type) {
  p.SetParameter("CRClutchFastDrainHighPress", 60);
  p.SetParameter("CREngMinSpeed", 800);
  p.SetParameter("CDEngSpecType", engine_type);
  p.SetParameter("CRFastDrainOffsetPerc", 10);
  // The demanded currents must not move the plant, as the start latch requires standstill.
  root.plant.drive_kmh_per_ma = 0;
  root.plant.fill_delay_ms = 180;
  // Notes the first argument of each watched call, the cell number. Several calls in one cycle
  // share a table entry, separated by spaces; "-" marks a cycle without a call.
  p.Watch(115, "corr", [](const ctl_host::Call& c) { return std::to_string(c.Int(0)); });
  p.SetRoot(root.Make());
  p.script().Set("oil", 0, 60).Set("req", 40, 1);
}

TEST(ClutchFastDrain, PlantFillDelayIsMeasuredWithinOneCycleAndTenCorrectionsAreWrittenOnce) {
  RootPlayer p;
  FastDrainRoot root;
  Prepare(p, root, 105);
  p.Run(400);
  const auto valid = p.table().RowsWhere("valid", "1");
  ASSERT_FALSE(valid.empty());
  SCOPED_TRACE(p.table().Print(valid.front() - 16, 18));
  const int fill = std::stoi(p.table().Value("fill", valid.front()));
  // The pressure is sampled once per cycle, so the result may be off by one cycle of 15 ms.
  EXPECT_NEAR(fill, 180, 15);
  // Engine type 105: the pump is held at 330 mA while the run is active.
  EXPECT_EQ(p.table().Value("pump", valid.front()), "330");
  // The finished result ends the active latch in the next cycle.
  EXPECT_EQ(p.table().Value("active", valid.front() + 1), "0");
  int writes = 0;
  std::string row_of_writes;
  // The entries of a cycle are counted by their separating spaces plus one. A total of ten,
  // together with ten cell numbers in the last entry found, proves that the writes happened in a
  // single cycle and in cell order.
  for (int r = 0; r < p.table().Rows(); ++r) {
    const std::string corr = p.table().Value("corr", r);
    if (corr == "-") continue;
    row_of_writes = corr;
    writes += static_cast<int>(std::count(corr.begin(), corr.end(), ' ')) + 1;
  }
  EXPECT_EQ(writes, 10);
  EXPECT_EQ(row_of_writes, "2011 2012 2013 2014 2015 2016 2017 2018 2019 2020");
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFirstResultCell), static_cast<float>(fill));
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFirstResultCell + 1), 60.0f);
  // The stored result has to outlast a restart, so the cell is read again afterwards.
  p.PowerCycle();
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFirstResultCell), static_cast<float>(fill));
}

TEST(ClutchFastDrain, AStuckPressureSensorGivesNoResultAndTheRunStaysActive) {
  RootPlayer p;
  FastDrainRoot root;
  Prepare(p, root, 105);
  // With a stuck sensor the pressure rise that ends the run never shows. From the request at row
  // 40 to the end the run waits about 8.4 s and still holds its 1100 mA.
  root.plant.faults.stuck_pressure = true;
  p.Run(600);
  EXPECT_TRUE(p.table().RowsWhere("valid", "1").empty());
  EXPECT_EQ(p.table().Value("active", 599), "1");
  EXPECT_EQ(p.table().Value("mA", 599), "1100");
  EXPECT_EQ(p.table().Value("corr", 599), "-");
}

TEST(ClutchFastDrain, EngineTypesChooseThePumpDemand) {
  // The types 100 and 104 are the tested ends of the group with 400 mA; 99 and 105 lie just
  // outside it.
  const std::pair<int, const char*> cases[] = {{99, "330"}, {100, "400"}, {104, "400"}, {105, "330"}};
  for (const auto& c : cases) {
    RootPlayer p;
    FastDrainRoot root;
    Prepare(p, root, c.first);
    p.Run(60);
    EXPECT_EQ(p.table().Value("pump", 50), c.second) << c.first;
  }
}

TEST(ClutchFastDrain, APressureAlreadyHighGivesNoResultUntilItRisesAgain) {
  RootPlayer p;
  FastDrainRoot root;
  Prepare(p, root, 105);
  // The added pressure keeps the signal above the threshold of 60 from the start, so there is no
  // rise to measure.
  root.plant.extra_pressure = 100;
  p.Run(400);
  EXPECT_TRUE(p.table().RowsWhere("valid", "1").empty());
  root.plant.extra_pressure = 0;
  // A fill point above the 1100 mA of the run leaves the clutch unfilled. The five cycles let the
  // run see the low pressure before the fill point returns to 545 and the pressure can rise again.
  root.plant.fill_point_ma = 2000;  // the pressure falls back to the baseline
  p.Run(5);
  root.plant.fill_point_ma = 545;
  p.Run(30);
  EXPECT_FALSE(p.table().RowsWhere("valid", "1").empty());
}

// The measuring run alone: active and the high pressure scripted, nothing else prepared.
RootPlayer::Root BareRun(outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch* run) {
  // The root keeps just the pointer, so the caller's structure must live as long as the player
  // runs the root.
  return {[run] {
            Load(run, opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch,
                 opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch);
          },
          [run](RootPlayer& q) {
            opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(q.InBool("a"), q.InReal("hp"), 0, 0, 0, 0, 0, 20, run);
            q.Record("fill", run->fill_time);
            q.Record("valid", run->valid != 0);
          }};
}

TEST(ClutchFastDrain, AResultInTheFirstCountedCycleIsNegative) {
  RootPlayer p;
  p.SetParameter("CRClutchFastDrainHighPress", 60);
  p.SetCycleMs(10);
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch run;
  p.SetRoot(BareRun(&run));
  // The pressure rises while the clutch is still being prepared: the count has just restarted.
  p.script().Set("a", 3, 1).Set("hp", 4, 100);
  p.Run(6);
  EXPECT_EQ(p.table().Column("valid"), "0 0 0 0 1 1");
  // Code that reads the fill time has to accept a value below zero.
  EXPECT_EQ(p.table().Value("fill", 4), "-5");
}

TEST(ClutchFastDrain, APressureAtTheThresholdWhenTheRunStartsIsNoResult) {
  RootPlayer p;
  p.SetParameter("CRClutchFastDrainHighPress", 60);
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch run;
  p.SetRoot(BareRun(&run));
  // The pressure is high from row 0, so the start in row 3 gives nothing. The drop to 20 in row 6
  // arms the detection again, and the rise in row 7 brings the result in that same row.
  p.script().Set("hp", 0, 100).Set("a", 3, 1).Set("hp", 6, 20).Set("hp", 7, 100);
  p.Run(9);
  EXPECT_EQ(p.table().Column("valid"), "0 0 0 0 0 0 0 1 1");
}

TEST(ClutchFastDrain, PercentageCalculation) {
  // This test has no player and sets the global parameter directly, so it must put it back to 0 at
  // the end or later tests in the process would calculate with the offset.
  CRFastDrainOffsetPerc = 10;
  struct Case {
    float percentage, base;
    bool no_offset;
    float expected;
  } cases[] = {{0, 40, false, 44}, {0, 40, true, 40}, {50, 40, false, 22}, {50, 40, true, 20}, {-10, 40, true, 40}};
  // With a base of 40, 50 percent leaves 20, and the offset of 10 percent raises that to 22. A
  // negative percentage counts as 0, so -10 gives the full 40.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(opClutchFastDrainPercCalc_privDrive_pkDrive2p1(c.percentage, 0, c.base, c.no_offset), c.expected);
  CRFastDrainOffsetPerc = 0;
}

TEST(ClutchFastDrain, ColdOilRaisesItsMessageAndTheRunDoesNotStart) {
  RootPlayer p;
  FastDrainRoot root;
  Prepare(p, root, 105);
  // Replaces the 60 that Prepare scripted for the same row.
  p.script().Set("oil", 0, 50);  // not above the minimum
  p.Run(60);
  // The message belongs to the cycle of the request, row 40.
  EXPECT_EQ(p.table().Value("puts", 40), "000050D4+");
  EXPECT_TRUE(p.table().RowsWhere("active", "1").empty());
}

}  // namespace
}  // namespace drive_test
