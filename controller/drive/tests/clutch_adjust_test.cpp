// Clutch fill-point adjustment of the 2+1 drive: the sequencer on scripted signals and on the plant.
#include <gtest/gtest.h>

#include <limits>

#include "drive_roots.h"

namespace drive_test {
namespace {

void SetAdjustParameters(RootPlayer& p, float pre_state_thres = 20) {
  p.SetParameter("CRAdjClutchPreStateThres", pre_state_thres);
  p.SetParameter("CRAdjClutchPreState3EngSpd", 1200);
  p.SetParameter("CRAdjClutchInit", 450);
  p.SetParameter("CRAdjClutchStep", 10);
  p.SetParameter("CRAdjClutchThres", 20);
  p.SetParameter("CRAdjClutchMin", 400);
  p.SetParameter("CRAdjClutchMax", 700);
}

// The sequencer alone, every input scripted, its state fed back.
struct SequencerRoot {
  outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch seq;
  kcg_tag_tAdjClutchState state = ADJ_CLUTCH_IDLE;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&seq, opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
                   opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
              state = ADJ_CLUTCH_IDLE;
            },
            [this](RootPlayer& p) {
              if (p.script().At("force_state", p.cycle()) != 0) state = p.InInt("force_state");
              opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(
                  state, p.InReal("hp"), p.InBool("start"), p.InBool("abort"), p.InReal("pump"), p.InReal("motor"),
                  p.InReal("clutch"), p.InBool("sw"), p.InReal("rpm"), 0, 0, 0, &seq);
              state = seq.state;
              p.Record("state", state);
              p.Record("active", seq.active != 0);
            }};
  }
};

TEST(ClutchAdjust, StateConversionsAndAFirstCycleThatIsAlwaysIdle) {
  const int steps_of_states[] = {5, 4, 1, 2, 3, 0, 6};
  for (int state = 0; state <= 6; ++state) {
    EXPECT_EQ(opClutchAdjConvToD_privDrive_pkDrive2p1_pkClutch(state), steps_of_states[state]);
    EXPECT_EQ(opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(steps_of_states[state]), state);
  }
  EXPECT_EQ(opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(7), ADJ_CLUTCH_IDLE);
  EXPECT_EQ(opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(-1), ADJ_CLUTCH_IDLE);

  RootPlayer p;
  SetAdjustParameters(p);
  SequencerRoot root;
  p.SetRoot(root.Make());
  p.script().Set("force_state", 0, ADJ_CLUTCH_PRE_STATE_2).Set("force_state", 1, 0).Set("start", 0, 1);
  p.Run(2);
  EXPECT_EQ(p.table().Column("state"), "5 5");  // no start edge either: the start was already true
}

TEST(ClutchAdjust, AbortWinsOverAStartAndTheRunEndsAfterTheReleaseWait) {
  RootPlayer p;
  SetAdjustParameters(p);
  SequencerRoot root;
  p.SetRoot(root.Make());
  p.script().Set("start", 1, 1).Set("start", 3, 0).Set("start", 5, 1).Set("abort", 5, 1).Set("abort", 6, 0);
  p.Run(180);
  SCOPED_TRACE(p.table().Print(0, 10));
  EXPECT_EQ(p.table().Column("state", 0, 7), "5 2 2 2 2 6 6");
  // Aborted for one cycle, then ending until the demands have been released for 2.5 s.
  const auto idle = p.table().RowsWhere("state", "5");
  ASSERT_GT(idle.size(), 1u);
  EXPECT_EQ(idle[1], 5 + 167);
  EXPECT_EQ(p.table().Value("active", idle[1]), "0");
}

TEST(ClutchAdjust, ReleaseStageClearsTheActiveFlagsOnly) {
  const kcg_tag_tDemandInfluence pump{620, 1}, motor{400, 1}, engine{1200, 1};
  for (kcg_bool release : {kcg_false, kcg_true}) {
    kcg_tag_tDemandInfluence out[3];
    kcg_bool f1 = 0, f2 = 0;
    opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(1, &pump, &motor, &engine, release, 1, &f1, &out[0], &out[1],
                                                      &out[2], &f2);
    EXPECT_EQ(out[0].value, 620);
    EXPECT_EQ(out[1].value, 400);
    EXPECT_EQ(out[2].value, 1200);
    for (const auto& o : out) EXPECT_EQ(o.active, !release);
    EXPECT_EQ(f1, !release);
    EXPECT_EQ(f2, !release);
  }
}

// Parameters of the plant runs: a clutch that fills at 545 mA behind a 180 ms delay, a machine held
// at standstill by its brake.
void PlantRun(RootPlayer& p, AdjustRoot& root, float fill_point, int cycles, float pre_state_thres = 20,
              float engine_offset = 0, float maximum = 700) {
  SetAdjustParameters(p, pre_state_thres);
  p.SetParameter("CRAdjClutchMax", maximum);
  root.plant.fill_point_ma = fill_point;
  root.plant.drive_kmh_per_ma = 0;
  root.plant.faults.engine_offset_rpm = engine_offset;
  p.SetRoot(root.Make());
  p.script().Set("oil", 0, 60).Set("req", 20, 1);
  p.Run(cycles);
}

int FirstRow(const RootPlayer& p, const std::string& column, const std::string& value) {
  const auto rows = p.table().RowsWhere(column, value);
  return rows.empty() ? -1 : rows.front();
}

TEST(ClutchAdjust, PlantFillPointIsFoundWithinOneStepAndStoredAsACorrectionValue) {
  RootPlayer p;
  AdjustRoot root;
  PlantRun(p, root, 545, 2900);
  const int adjusting = FirstRow(p, "step", "4");
  const int found = FirstRow(p, "found", "1");
  SCOPED_TRACE(p.table().Print(found > 5 ? found - 5 : 0, 10));
  ASSERT_GT(adjusting, 0);
  ASSERT_GT(found, adjusting);
  // Preparation: 2 s, 3 s and 3 s of waiting once the plant has settled on each step's demands.
  EXPECT_GT(adjusting * 15, 20 * 15 + 8000);
  EXPECT_LT(adjusting * 15, 20 * 15 + 8500);
  // The baseline is the mean of the first ten samples, one every 20 cycles; the current then
  // steps every 182 cycles.
  EXPECT_EQ(p.table().Value("base", adjusting + 180), "0");
  EXPECT_EQ(p.table().Value("base", adjusting + 181), "25");
  EXPECT_EQ(p.table().Value("mA", adjusting + 180), "450");
  EXPECT_EQ(p.table().Value("mA", adjusting + 181), "460");
  EXPECT_EQ(p.table().Value("mA", adjusting + 181 + 181), "460");
  EXPECT_EQ(p.table().Value("mA", adjusting + 181 + 182), "470");
  const float stored = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFillPointCell);
  EXPECT_GE(stored, 545.0f);
  EXPECT_LT(stored, 555.0f);
  EXPECT_NEAR(found * 15 / 1000.0, 40.0, 8.0);
  // Two cycles later the demands are released; the routine then returns to idle.
  EXPECT_EQ(p.table().Value("state", found + 2), "6");
  EXPECT_EQ(p.table().Value("state", 2899), "5");
  EXPECT_EQ(p.table().Value("failed", found), "0");

  // The result is a correction value: it comes back from the run-time's parameter area.
  p.PowerCycle();
  EXPECT_EQ(p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFillPointCell), stored);
  // Configuring the cell at start-up keeps the stored value rather than its default.
  EXPECT_EQ(CorrConfig_Real_QTX_Lib(kFillPointCell, 500.0f, 0.0f, 1000.0f), 0);
  EXPECT_EQ(CorrValue_Real_QTX_Lib(kFillPointCell), stored);
}

TEST(ClutchAdjust, ASecondAdjustmentMeasuresItsOwnBaseline) {
  RootPlayer p;
  AdjustRoot root;
  PlantRun(p, root, 545, 2900);
  ASSERT_FALSE(p.table().RowsWhere("found", "1").empty());
  // Warmer oil: the drive idles at a higher pressure now.
  root.plant.baseline_bar = 40;
  p.script().Set("req", 2900, 0).Set("req", 3100, 1);
  p.Run(2700);
  const auto found = p.table().RowsWhere("found", "1");
  ASSERT_GT(found.back(), 3100);
  EXPECT_EQ(p.table().Value("base", found.back()), "40");
  const float stored = p.rt().Memory().ReadReal(ctl_host::Area::D, 1, kFillPointCell);
  EXPECT_GE(stored, 545.0f);
  EXPECT_LT(stored, 555.0f);
}

TEST(ClutchAdjust, AFillPointAboveTheMaximumFailsAndAborts) {
  RootPlayer p;
  AdjustRoot root;
  PlantRun(p, root, 800, 2000, 20, 0, 480);
  const int failed = FirstRow(p, "failed", "1");
  ASSERT_GT(failed, 0);
  SCOPED_TRACE(p.table().Print(failed - 2, 6));
  EXPECT_EQ(p.table().Value("mA", failed - 1), "490");
  // Aborted (step 5) for one cycle, then ending (6) until the release wait, then idle.
  EXPECT_EQ(p.table().Column("state", failed, 2), "0 6");
  EXPECT_EQ(p.table().Column("step", failed, 3), "4 5 6");
  const auto idle = p.table().RowsWhere("state", "5");
  ASSERT_FALSE(idle.empty());
  EXPECT_GT(idle.back(), failed + 167);
  EXPECT_EQ(p.table().Value("state", 1999), "5");
  EXPECT_EQ(p.table().RowsWhere("found", "1").size(), 0u);
}

TEST(ClutchAdjust, AFillPointBelowTheMinimumFails) {
  RootPlayer p;
  AdjustRoot root;
  PlantRun(p, root, 455, 1, 20);
  p.SetParameter("CRAdjClutchMin", 500);
  p.Run(1200);
  const int failed = FirstRow(p, "failed", "1");
  ASSERT_GT(failed, 0);
  EXPECT_EQ(p.table().Value("mA", failed - 1), "460");
  EXPECT_EQ(p.table().Column("state", failed, 2), "0 6");
  EXPECT_TRUE(p.table().RowsWhere("found", "1").empty());
}

TEST(ClutchAdjust, PreStateWaitsUseTheAppliedValues) {
  struct Case {
    float thres, engine_offset;
    bool adjusts;
  } cases[] = {
      {20, 0, true},
      {20.5f, 0, true},   // a fractional threshold: the setter applies whole mA
      {20, 50, true},     // 50 rpm from the pre-state 3 speed still counts
      {20, 50.1f, false},
  };
  for (const Case& c : cases) {
    RootPlayer p;
    AdjustRoot root;
    PlantRun(p, root, 545, 700, c.thres, c.engine_offset);
    EXPECT_EQ(FirstRow(p, "step", "4") > 0, c.adjusts) << c.thres << " " << c.engine_offset;
  }
}

TEST(ClutchAdjust, ColdOilRaisesItsMessageAndTheRoutineDoesNotStart) {
  RootPlayer p;
  AdjustRoot root;
  SetAdjustParameters(p);
  p.SetRoot(root.Make());
  p.script().Set("oil", 0, 40).Set("req", 20, 1);
  p.Run(60);
  EXPECT_EQ(p.table().Value("puts", 20), "000050D4+");
  EXPECT_EQ(p.table().RowsWhere("step", "1").size(), 0u);
}

TEST(ClutchAdjust, NonFinitePressuresNeitherCrashNorFindAFillPoint) {
  for (double hp : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e30}) {
    RootPlayer p;
    SetAdjustParameters(p);
    SequencerRoot root;
    p.SetRoot(root.Make());
    p.script().Set("start", 1, 1).Set("hp", 0, hp).Set("sw", 0, 1).Set("motor", 0, 400).Set("clutch", 0, 480)
        .Set("pump", 0, 0).Set("pump", 250, 620).Set("rpm", 0, 1200);
    p.Run(1000);
    EXPECT_NE(p.table().Value("state", 999), "6") << hp;
  }
}

}  // namespace
}  // namespace drive_test
