// The library through both tasks on the host run-time: a test main root records synthetic lifts
// with the estimation and raises "MXTriggerEventTask" at the end of each; a test event root, run
// by the run-time between main cycles, gives the calibration sequence's commands (400, 10, 11,
// 200 to 202, 300, then 0 per weighing) to the regression and keeps the curves in retained memory,
// as the event task's root keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ctl/iec_memory.h"
#include "root_player.h"
#include "weighing/wght_estimation.h"
#include "weighing_fixture.h"

namespace {

using machine_testing::RootPlayer;

constexpr int kFirstCurveCell = 2045;  // D/2: field i of curve k is this cell - 5k - i
constexpr kcg_int kSet = 3;
constexpr int kPriorityEvent = 30, kPriorityMain = 31;

int CurveCell(int curve, int field) { return kFirstCurveCell - 5 * curve - field; }

struct LiftPlan {
  kcg_int command;
  double payload;
  double speed;  // percent per second
  kcg_int value; // calibration payload handed with the command
};

// The machine reads heavier when it lifts faster: 0.6 load units per percent per second above
// the calibration lifts' speed of 10.
struct Rig {
  weighing_test::Machine machine;
  _wght_estimation_t state;
  outC_opWghtCalcPayload_WGHTCalc payload_record;
  std::deque<LiftPlan> plan;
  int sample = -1;          // sample of the current lift; -1 between lifts
  int idle = 0;
  bool trigger_pending = false;
  LiftPlan current{};
  kcg_int pending_command = 0, pending_value = 0;
  struct Result {
    kcg_int command, payload, status;
    bool done;
    double truth;
    kcg_int live_estimate;
  };
  std::vector<Result> results;
  kcg_int last_live = 0;
  int cycle_ms = 15;  // the main task's period
  RootPlayer* player = nullptr;

  static Rig* active;

  static void EventBody() { active->Event(); }

  void Load() {
    opWghtCalcEstimation_init_WGHTCalc(&state);
    opWghtCalcPayload_init_WGHTCalc(&payload_record);
    ctl_host::HostRuntime& rt = player->rt();
    auto* trigger = static_cast<uint8_t*>(rt.Vars().Data("MXTriggerEventTask"));
    *trigger = 0;
    rt.CreateTask(0, "SCADE0", cycle_ms, nullptr, kPriorityMain);
    rt.CreateTask(2, "SCADE2", 0, trigger, kPriorityEvent);
    rt.InstallBody(2, "weighing event", &Rig::EventBody);
    // Each task reads its own period, as on the controller: the event task on its trigger has none.
    rt.Program(114, [this](const ctl_host::Call& call) { return std::optional<int64_t>(call.task == 2 ? 0 : cycle_ms); });
    sample = -1;
    idle = 0;
  }

  void Event() {
    ctl_host::HostRuntime& rt = player->rt();
    kcg_tag_tWGHTCurve_WGHTCalc in[WGHT_CURVES], out[WGHT_CURVES];
    for (int k = 0; k < WGHT_CURVES; ++k) {
      in[k].identifier = rt.Memory().ReadInt(ctl_host::Area::D, 2, CurveCell(k, 0));
      in[k].weight = rt.Memory().ReadInt(ctl_host::Area::D, 2, CurveCell(k, 1));
      in[k].coefficient_0 = rt.Memory().ReadReal(ctl_host::Area::D, 2, CurveCell(k, 2));
      in[k].coefficient_1 = rt.Memory().ReadReal(ctl_host::Area::D, 2, CurveCell(k, 3));
      in[k].coefficient_2 = rt.Memory().ReadReal(ctl_host::Area::D, 2, CurveCell(k, 4));
    }
    kcg_int payload = 0, status = 0;
    kcg_real spread, mean, lo, hi;
    kcg_bool done = kcg_false;
    opWghtCalcPayload_WGHTCalc(0, 0, kSet, pending_value, pending_command, in, &payload, &spread, &mean, &lo, &hi,
                               &done, out, &status, &payload_record);
    for (int k = 0; k < WGHT_CURVES; ++k) {
      ST_M_T3(static_cast<uint16_t>(CurveCell(k, 0)), out[k].identifier);
      ST_M_T3(static_cast<uint16_t>(CurveCell(k, 1)), out[k].weight);
      ST_M_R3(static_cast<uint16_t>(CurveCell(k, 2)), out[k].coefficient_0);
      ST_M_R3(static_cast<uint16_t>(CurveCell(k, 3)), out[k].coefficient_1);
      ST_M_R3(static_cast<uint16_t>(CurveCell(k, 4)), out[k].coefficient_2);
    }
    results.push_back({pending_command, payload, status, done != 0, current.payload, last_live});
  }

  // One main cycle: the next sample of the lift in progress, or a restarting sample between lifts.
  void Cycle(RootPlayer& p) {
    auto* trigger = static_cast<uint8_t*>(p.rt().Vars().Data("MXTriggerEventTask"));
    *trigger = 0;
    if (sample < 0 && idle > 0) {
      --idle;
    } else if (sample < 0 && !plan.empty()) {
      current = plan.front();
      plan.pop_front();
      sample = 0;
    }
    if (sample < 0) {
      opWghtCalcEstimation_WGHTCalc(1, 1, 20, &state, 100.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      return;
    }
    const bool calibration_lift = current.command >= 10 && current.command <= 199;
    const bool samples = current.command < 300;
    const int count = samples ? 180 : 0;
    if (sample < count) {
      const double x = 25.0 + current.speed * sample * cycle_ms / 1000.0;
      const double y = machine.Load(current.payload, x) + 0.6 * (current.speed - 10.0);
      opWghtCalcEstimation_WGHTCalc(sample == 0, calibration_lift ? 3 : 1, 20, &state, static_cast<float>(y),
                                    static_cast<float>(x), 40.0f, 0.0f, 0.0f, 0.0f);
      last_live = state.payload;
      ++sample;
      return;
    }
    // The lift is over: the event task evaluates it between this cycle and the next.
    pending_command = current.command;
    pending_value = current.value;
    *trigger = 1;
    sample = -1;
    idle = 3;
  }
};

Rig* Rig::active = nullptr;

// At the main task's period of the machine (15 ms) and at another (10 ms); the event task runs on
// its trigger, without a period of its own.
class WeighingTasks : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    rig = std::make_unique<Rig>();
    Rig::active = rig.get();
    rig->player = &player;
    rig->cycle_ms = GetParam();
    player.SetCycleMs(GetParam());
    player.SetRoot({[this] { rig->Load(); }, [this](RootPlayer& p) { rig->Cycle(p); }});
  }
  void TearDown() override {
    Rig::active = nullptr;
    pGlobWghtCalc = nullptr;
  }
  // Runs main cycles until every planned lift was evaluated.
  void RunPlan() {
    const size_t expected = rig->results.size() + rig->plan.size();
    for (int guard = 0; guard < 20000 && rig->results.size() < expected; ++guard) player.Run(1);
    ASSERT_EQ(rig->results.size(), expected);
  }
  kcg_tag_tWGHTCurve_WGHTCalc StoredCurve(int k) {
    ctl_host::IecMemory& m = player.rt().Memory();
    return {m.ReadInt(ctl_host::Area::D, 2, CurveCell(k, 0)), m.ReadInt(ctl_host::Area::D, 2, CurveCell(k, 1)),
            m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 2)), m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 3)),
            m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 4))};
  }
  void Weighings() {
    const double loads[10] = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 1200};
    const double speeds[10] = {10, 8, 12, 6, 14, 10, 9, 16, 11, 7};
    for (int i = 0; i < 10; ++i) rig->plan.push_back({0, loads[i], speeds[i], 0});
    const size_t first = rig->results.size();
    RunPlan();
    for (size_t i = first; i < rig->results.size(); ++i) {
      const Rig::Result& r = rig->results[i];
      EXPECT_TRUE(r.done) << i;
      EXPECT_EQ(r.status, 0) << i;
      EXPECT_LE(std::fabs(r.payload - r.truth), 0.01 * r.truth) << "weighing " << i << ": " << r.payload << " kg for "
                                                               << r.truth;
    }
  }
  RootPlayer player;
  std::unique_ptr<Rig> rig;
};

const std::vector<LiftPlan> kCalibration = {{400, 0, 10, 0},   {10, 0, 10, 0},   {11, 4000, 10, 4000},
                                           {200, 2000, 10, 0}, {201, 2000, 5, 0}, {202, 2000, 20, 0},
                                           {300, 0, 0, 0}};

TEST_P(WeighingTasks, CalibrationThenTenWeighingsAndAPowerCycle) {
  rig->plan.assign(kCalibration.begin(), kCalibration.end());
  RunPlan();
  for (const Rig::Result& r : rig->results) {
    EXPECT_TRUE(r.done) << r.command;
    EXPECT_EQ(r.status, 0) << r.command;
  }
  EXPECT_EQ(player.rt().Task(2).activations, 7u);
  // The set in retained memory: the two curves and the speed correction in the free slots 0 to 2.
  EXPECT_EQ(StoredCurve(0).identifier, kSet);
  EXPECT_EQ(StoredCurve(0).weight, 0);
  EXPECT_EQ(StoredCurve(1).weight, 4000);
  EXPECT_EQ(StoredCurve(2).weight, WGHT_SPEED_CURVE_VALUE);
  EXPECT_GT(StoredCurve(2).coefficient_1, 0.0f);  // faster lifts read heavier
  EXPECT_EQ(StoredCurve(3).identifier, 0);

  Weighings();
  // The main task estimated with the set the event task loaded.
  const Rig::Result& last = rig->results.back();
  EXPECT_LE(std::fabs(last.live_estimate - last.truth), 0.03 * last.truth) << last.live_estimate;

  std::vector<kcg_tag_tWGHTCurve_WGHTCalc> before;
  for (int k = 0; k < WGHT_CURVES; ++k) before.push_back(StoredCurve(k));
  player.PowerCycle();
  EXPECT_TRUE(player.rt().PowerUpLog().empty());
  for (int k = 0; k < WGHT_CURVES; ++k) {
    const kcg_tag_tWGHTCurve_WGHTCalc c = StoredCurve(k);
    EXPECT_EQ(c.identifier, before[static_cast<size_t>(k)].identifier) << k;
    EXPECT_EQ(c.weight, before[static_cast<size_t>(k)].weight) << k;
    EXPECT_EQ(c.coefficient_1, before[static_cast<size_t>(k)].coefficient_1) << k;
  }
  Weighings();
}

// The speed correction the event task fits from the check lifts is applied by the main task's live
// estimate too: both in percent per second of the main task's clock, so slow and fast lifts read
// their payload in both tasks.
TEST_P(WeighingTasks, TheFittedSpeedCorrectionHoldsInTheLiveEstimateOfSlowAndFastLifts) {
  rig->plan.assign(kCalibration.begin(), kCalibration.end());
  // A first weighing loads the stored set, speed correction included, for the live estimate.
  rig->plan.push_back({0, 3000, 10, 0});
  RunPlan();
  for (double speed : {4.0, 18.0}) {
    SCOPED_TRACE(speed);
    rig->plan.push_back({0, 3000, speed, 0});
    RunPlan();
    const Rig::Result& r = rig->results.back();
    EXPECT_TRUE(r.done);
    EXPECT_LE(std::fabs(r.payload - r.truth), 0.01 * r.truth) << r.payload;
    EXPECT_LE(std::fabs(r.live_estimate - r.truth), 0.02 * r.truth) << r.live_estimate;
  }
}

INSTANTIATE_TEST_SUITE_P(MainTaskPeriods, WeighingTasks, ::testing::Values(15, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Main" + std::to_string(info.param) + "ms";
                         });

}  // namespace
