// The weighing evaluation in the event task, through the task's own root on the host run-time:
// a test main root records lifts with the estimation library and writes the request, command
// and value cells; "MXTriggerEventTask" runs one activation; the next cycle reads the results.
#include <gtest/gtest.h>

#include <string>

#include "ctl/iec_memory.h"
#include "ctl/task_frame.h"
#include "event_limits.h"
#include "operator_roots.h"
#include "task_roots/task_roots.h"
#include "weighing_fixture.h"

namespace weighing_test {
namespace {

constexpr kcg_int kEquipment = 3;
constexpr int kLiftSamples = 200;
constexpr int kFirstCurveCell = 2045;  // D/2: field i of curve k is this cell - 5k - i
int CurveCell(int k, int field) { return kFirstCurveCell - 5 * k - field; }

void StoreCurve(int k, const kcg_tag_tWGHTCurve_WGHTCalc& c) {
  ST_M_T3(static_cast<uint16_t>(CurveCell(k, 0)), c.identifier);
  ST_M_T3(static_cast<uint16_t>(CurveCell(k, 1)), c.weight);
  ST_M_R3(static_cast<uint16_t>(CurveCell(k, 2)), c.coefficient_0);
  ST_M_R3(static_cast<uint16_t>(CurveCell(k, 3)), c.coefficient_1);
  ST_M_R3(static_cast<uint16_t>(CurveCell(k, 4)), c.coefficient_2);
}

struct EvaluationRoot {
  _wght_estimation_t estimation;
  Machine machine;
  int sample = kLiftSamples;
  double payload = 0.0;

  RootPlayer::Root Make(RootPlayer& player) {
    return {[this, &player] {
              opWghtCalcEstimation_reset_WGHTCalc(&estimation);
              ctl_host::HostRuntime& rt = player.rt();
              auto* trigger = static_cast<uint8_t*>(rt.Vars().Data("MXTriggerEventTask"));
              *trigger = 0;
              rt.CreateTask(2, "SCADE2", 0, trigger, 30);
              rt.InstallBody(2, "event root", &QTXlink_SCADE2_QTXIntegration_Toplevel);
              QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
              ST_M_T3(122, kEquipment);
            },
            [this](RootPlayer& p) {
              ctl_host::IecMemory& m = p.rt().Memory();
              p.Record("status", m.ReadInt(ctl_host::Area::D, 0, 272));
              p.Record("counter", m.ReadInt(ctl_host::Area::D, 0, 162));
              p.Record("acc", m.ReadByte(ctl_host::Area::X, 0, 93) != 0);
              p.Record("payload", m.ReadInt(ctl_host::Area::D, 0, 143));
              if (p.InBool("start")) {
                sample = 0;
                payload = p.InReal("load");
              }
              if (sample < kLiftSamples) {
                const double x = 20.0 + 0.15 * sample;
                const double wobble = p.InReal("wobble") * ((sample / 10) % 2 == 0 ? 1.0 : -1.0);
                opWghtCalcEstimation_WGHTCalc(sample == 0, 1, 20, &estimation,
                                              static_cast<float>(machine.Load(payload, x) + wobble),
                                              static_cast<float>(x), 40.0f, 0.0f, 0.0f, 0.0f);
                ++sample;
              }
              m.WriteByte(ctl_host::Area::X, 0, 94, p.InBool("req"));
              m.WriteInt(ctl_host::Area::D, 0, 274, p.InInt("cmd"));
              m.WriteInt(ctl_host::Area::D, 0, 275, p.InInt("value"));
              *static_cast<uint8_t*>(p.rt().Vars().Data("MXTriggerEventTask")) = p.InBool("go");
            }};
  }
};

class Evaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event root's two limits: force spread and lift-speed spread.
    SetWeighingLimits(player, 1000.0f, 1000.0f);
    player.SetRoot(root.Make(player));
  }
  void TearDown() override { pGlobWghtCalc = nullptr; }
  // A lift from cycle `at` and its evaluation right after it.
  int Lift(int at, double load, bool request, int command, int value = 0) {
    player.script().Set("start", at, 1).Set("start", at + 1, 0).Set("load", at, load);
    const int go = at + kLiftSamples + 1;
    player.script().Set("req", go, request).Set("cmd", go, command).Set("value", go, value);
    player.script().Set("go", go, 1).Set("go", go + 1, 0).Set("req", go + 1, 0).Set("cmd", go + 1, 0);
    return go + 1;  // the cycle that reads the result
  }
  std::string At(const char* column, int row) const { return player.table().Value(column, row); }
  std::string Rows(int row) const { return "\n" + player.table().Print(row - 2, 4); }

  RootPlayer player;
  EvaluationRoot root;
  Machine machine;
};

// The usable-curve count saturates: a count at the top of the int range stays there and still
// counts as enough curves, instead of turning negative.
TEST(CurveCount, SaturatesAtTheIntRange) {
  const kcg_tag_tWGHTCurve_WGHTCalc usable{3, 0, 0.1f, 0.2f, 0.3f}, other{4, 0, 0.1f, 0.2f, 0.3f};
  struct Case {
    kcg_int count;
    const kcg_tag_tWGHTCurve_WGHTCalc* curve;
    kcg_int expected;
  } const cases[] = {{0, &usable, 1}, {2, &usable, 3}, {2, &other, 2},
                     {INT32_MAX - 1, &usable, INT32_MAX}, {INT32_MAX, &usable, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(CheckWghtCurve_WGHTAlgorithm_Helpers(c.count, c.curve, 3), c.expected) << c.count;
}

TEST_F(Evaluation, TwoUsableCurvesGive255KeepThePayloadAndStillCount) {
  StoreCurve(0, machine.Curve(kEquipment, 0));
  StoreCurve(1, machine.Curve(kEquipment, 4000));
  StoreCurve(2, {kEquipment, WGHT_SPEED_CURVE_VALUE, 0.0f, 1e-6f, 1e-6f});
  StoreCurve(3, machine.Curve(kEquipment + 1, 6000));  // another equipment's
  const int r1 = Lift(0, 2500, true, 0);
  player.Run(r1 + 1);
  EXPECT_EQ(At("acc", r1), "1") << Rows(r1);
  const std::string weighed = At("payload", r1);
  EXPECT_NEAR(std::stoi(weighed), 2500, 60);
  // The speed curve's constant lost: two usable curves are left.
  kcg_tag_tWGHTCurve_WGHTCalc flat{kEquipment, WGHT_SPEED_CURVE_VALUE, 0.0f, 1e-6f, 0.0f};
  StoreCurve(2, flat);
  const int r2 = Lift(r1 + 1, 1000, true, 0);
  player.Run(r2 + 1 - (r1 + 1));
  EXPECT_EQ(At("status", r2), "255") << Rows(r2);
  EXPECT_EQ(At("counter", r2), "2");
  EXPECT_EQ(At("acc", r2), "1");  // the last result's flag, unchanged
  EXPECT_EQ(At("payload", r2), weighed);
}

TEST_F(Evaluation, ForceSpreadCountsForWeighingOnlyAndThePayloadStaysAtTheLastAccepted) {
  std::vector<kcg_tag_tWGHTCurve_WGHTCalc> set = CurveSet(machine, kEquipment, {0, 4000}, 0.0f, 0.0f);
  for (int k = 0; k < WGHT_CURVES; ++k) StoreCurve(k, set[static_cast<size_t>(k)]);
  // The set's speed curve needs non-zero coefficients to count.
  StoreCurve(7, {kEquipment, WGHT_SPEED_CURVE_VALUE, 0.0f, 1e-6f, 1e-6f});
  const int r1 = Lift(0, 3000, true, 0);
  player.script().Set("wobble", r1, 40.0);  // a lift whose force jumps by 80
  const int r2 = Lift(r1, 1000, true, 0);
  const int r3 = Lift(r2, 2000, true, 11, 2000);  // the same spread in a calibration lift
  player.Run(2);
  SetWeighingLimits(player, 60.0f, 1000.0f);
  player.Run(r3 + 1 - 2);
  EXPECT_EQ(At("acc", r1), "1") << Rows(r1);
  const int first = std::stoi(At("payload", r1));
  EXPECT_NEAR(first, 3000, 60);
  EXPECT_EQ(At("counter", r1), "1");
  EXPECT_EQ(At("acc", r2), "0") << Rows(r2);
  EXPECT_EQ(At("payload", r2), std::to_string(first));  // kept
  EXPECT_EQ(At("counter", r2), "2");
  EXPECT_EQ(At("acc", r3), "1") << Rows(r3);
  EXPECT_EQ(At("counter", r3), "3");
}

TEST_F(Evaluation, ACommandRunsWithoutTheRequestAndDoesNotCount) {
  const int r = Lift(0, 0, false, 400);
  player.Run(r + 1);
  EXPECT_EQ(At("status", r), "0") << Rows(r);
  EXPECT_EQ(At("acc", r), "1");  // carried out
  EXPECT_EQ(At("counter", r), "0");
  // Without request and command nothing runs: the status stays.
  const int r2 = Lift(r + 1, 0, false, 0);
  player.Run(r2 + 1 - (r + 1));
  EXPECT_EQ(At("counter", r2), "0");
}

TEST_F(Evaluation, NegativeConstantOfTheFirstCurveRaisesItsMessageOncePerOccurrence) {
  root.machine.c0 = -300.0;  // the first calibration curve's constant comes out negative
  const int r1 = Lift(0, 0, true, 10);
  const int r2 = Lift(r1, 0, true, 10);
  const int r3 = Lift(r2, 0, true, 12);  // another slot: status 0
  const int r4 = Lift(r3, 0, true, 10);
  player.Run(r4 + 1);
  const std::string kNegative = std::to_string(static_cast<int32_t>(WGHT_NEGATIVE_CONSTANT));
  EXPECT_EQ(At("status", r1), kNegative) << Rows(r1);
  EXPECT_EQ(At("acc", r1), "1");  // a warning: the lift is accepted
  EXPECT_EQ(At("status", r2), kNegative);
  EXPECT_EQ(At("status", r3), "0");
  EXPECT_EQ(At("status", r4), kNegative);
  int raised = 0;
  for (const ctl_host::MessagePut& put : player.rt().Messages().puts) {
    if (put.code != 0x8500A447u) continue;
    EXPECT_EQ(put.transition, static_cast<uint32_t>(QTX_MSG_RAISED));
    EXPECT_EQ(put.value1, 10u);
    ++raised;
  }
  EXPECT_EQ(raised, 2);
}

TEST_F(Evaluation, UnchangedCurvesWriteNothing) {
  std::vector<kcg_tag_tWGHTCurve_WGHTCalc> set = CurveSet(machine, kEquipment, {0, 4000}, 0.5f, 1.0f);
  for (int k = 0; k < WGHT_CURVES; ++k) StoreCurve(k, set[static_cast<size_t>(k)]);
  // A broken inverted copy that a rewrite of the cell would mend: it must stay broken.
  uint8_t* guard = player.rt().Memory().InvertedCell(ctl_host::Area::D, 2, CurveCell(1, 3));
  guard[0] ^= 0x10;
  const uint8_t before = guard[0];
  const int r = Lift(0, 2000, true, 0);
  player.Run(r + 1);
  EXPECT_EQ(At("acc", r), "1") << Rows(r);
  EXPECT_EQ(guard[0], before);
}

}  // namespace
}  // namespace weighing_test
