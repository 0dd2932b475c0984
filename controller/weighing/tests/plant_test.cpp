// The whole weighing on the lift plant through both tasks: the main root runs the live
// estimation and, while calibrating, the calibration sequence; the event task's own root
// evaluates each lift on the curves in retain memory. An operator model drives the plant as the
// display asks. Then weighings of known loads, power cycles and a stored curve with a flipped bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ctl/iec_memory.h"
#include "ctl/task_frame.h"
#include "event_limits.h"
#include "lift_plant.h"
#include "operator_roots.h"
#include "task_roots/task_roots.h"
#include "weighing/retain_records.h"

namespace weighing_test {
namespace {

constexpr kcg_int kEquipment = 2;
constexpr double kCycleS = 0.015;
constexpr int kFirstCurveCell = 2045;
int CurveCell(int k, int field) { return kFirstCurveCell - 5 * k - field; }

// What the operator does next; a move ends when its condition holds.
struct Move {
  std::string what;
  std::function<bool()> step;  // one cycle of the move; true when it is over
};

struct Result {
  kcg_int payload, status;
  bool accepted;
  double truth;
};

struct PlantRig {
  LiftPlant plant{Config()};
  outC_opCalcEstimation_WGHTAlgorithm estimation;
  outC_opWGHTCalibrate_WGHTAlgorithm calibration;
  outC_opWGHTDumpCond_WGHTAlgorithm dump;
  bool calibrating = false;
  kcg_int calibration_command = 0;  // handed to the estimation one cycle later
  kcg_int last_counter = 0;
  kcg_int key = 0, entered = 0;
  double truth_at_request = 0.0;
  std::deque<Move> moves;
  std::vector<Result> results;
  kcg_int refused_at_start = 0;

  static LiftPlantConfig Config() {
    LiftPlantConfig c;
    c.heating = 0.05;
    return c;
  }

  RootPlayer::Root Make(RootPlayer& player) {
    return {[this, &player] {
              Load(&estimation, opCalcEstimation_init_WGHTAlgorithm, opCalcEstimation_reset_WGHTAlgorithm);
              Load(&calibration, opWGHTCalibrate_init_WGHTAlgorithm, opWGHTCalibrate_reset_WGHTAlgorithm);
              Load(&dump, opWGHTDumpCond_init_WGHTAlgorithm, opWGHTDumpCond_reset_WGHTAlgorithm);
              ctl_host::HostRuntime& rt = player.rt();
              auto* trigger = static_cast<uint8_t*>(rt.Vars().Data("MXTriggerEventTask"));
              *trigger = 0;
              rt.CreateTask(2, "SCADE2", 0, trigger, 30);
              rt.InstallBody(2, "event root", &QTXlink_SCADE2_QTXIntegration_Toplevel);
              QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
              refused_at_start = WghtCurveRecordsCheck();
              ST_M_T3(122, kEquipment);
              last_counter = rt.Memory().ReadInt(ctl_host::Area::D, 0, 162);
              calibrating = false;
              calibration_command = 0;
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  void Cycle(RootPlayer& p) {
    key = 0;
    if (!moves.empty() && moves.front().step()) moves.pop_front();
    plant.Step(kCycleS);
    const LiftPlantOutputs& o = plant.out();
    opCalcEstimation_WGHTAlgorithm(calibrating ? calibration_command : 1, static_cast<float>(o.force), LiftCommand(),
                                   0.0f, static_cast<float>(o.position), static_cast<float>(o.bucket),
                                   static_cast<float>(o.speed), static_cast<float>(o.pressure), kcg_false, 30.0f,
                                   70.0f, &estimation);
    ctl_host::IecMemory& m = p.rt().Memory();
    const kcg_int counter = m.ReadInt(ctl_host::Area::D, 0, 162);
    const bool fresh = counter != last_counter;
    last_counter = counter;
    const bool accepted = m.ReadByte(ctl_host::Area::X, 0, 93) != 0;
    const kcg_int status = m.ReadInt(ctl_host::Area::D, 0, 272);
    if (calibrating) {
      opWGHTCalibrate_WGHTAlgorithm(0, 0, key, entered, estimation.step_code, estimation.bucket_in_position, fresh,
                                    accepted, status, plant.WarmOil() ? 100 : 30, &calibration);
      calibration_command = calibration.command;
      m.WriteInt(ctl_host::Area::D, 0, 274, calibration.shown_command);
      m.WriteInt(ctl_host::Area::D, 0, 275, calibration.weighing_value);
    } else {
      m.WriteInt(ctl_host::Area::D, 0, 274, 0);
      if (fresh) results.push_back({m.ReadInt(ctl_host::Area::D, 0, 143), status, accepted, truth_at_request});
    }
    // The dump signal's integral restarts with every new result.
    opWGHTDumpCond_WGHTAlgorithm(static_cast<float>(o.bucket), static_cast<float>(o.dump_signal), estimation.estimate,
                                 estimation.estimate_valid, m.ReadInt(ctl_host::Area::D, 0, 143), fresh, &dump);
    if (estimation.evaluation_request) truth_at_request = o.payload;
    m.WriteByte(ctl_host::Area::X, 0, 94, estimation.evaluation_request);
    *static_cast<uint8_t*>(p.rt().Vars().Data("MXTriggerEventTask")) = estimation.evaluation_request;
    p.Record("pos", static_cast<float>(o.position));
    p.Record("step", estimation.step_code);
    p.Record("req", estimation.evaluation_request != 0);
    p.Record("text", calibrating ? calibration.text_number : -1);
    p.Record("shown", calibrating ? calibration.shown_command : 0);
    p.Record("counter", counter);
    p.Record("status", status);
    p.Record("live", estimation.estimate);
    p.Record("held", estimation.held_estimate);
    p.Record("valid", estimation.estimate_valid != 0);
    p.Record("emptied", dump.emptied != 0);
  }

  float lift_command = 0.0f;
  float LiftCommand() const { return lift_command; }

  // ---- the operator's moves ----
  void Add(const std::string& what, std::function<bool()> step) { moves.push_back({what, std::move(step)}); }
  void Wait(int cycles) {
    auto left = std::make_shared<int>(cycles);
    Add("wait", [left] { return --*left <= 0; });
  }
  void Key(kcg_int code) {
    Add("key", [this, code] {
      key = code;
      return true;
    });
    Wait(2);
  }
  void Enter(kcg_int value) {
    Add("enter", [this, value] {
      entered = value;
      return true;
    });
  }
  void Calibrating(bool on) {
    Add("mode", [this, on] {
      calibrating = on;
      if (on) opWGHTCalibrate_reset_WGHTAlgorithm(&calibration);
      calibration_command = 0;
      return true;
    });
  }
  void Fill(double kg) {
    Add("fill", [this, kg] {
      plant.Fill(kg);
      return true;
    });
  }
  void Engine(double factor) {
    Add("engine", [this, factor] {
      plant.SetEngine(factor);
      return true;
    });
  }
  void LowerTo(double position) {
    Add("lower", [this, position] {
      const bool there = plant.out().position <= position;
      lift_command = there ? 0.0f : -100.0f;
      plant.SetLift(lift_command);
      return there;
    });
  }
  void LiftTo(double position) {
    Add("lift", [this, position] {
      const bool there = plant.out().position >= position;
      lift_command = there ? 0.0f : 100.0f;
      plant.SetLift(lift_command);
      return there;
    });
  }
  void RollBack() {
    Add("roll back", [this] {
      const bool there = plant.out().bucket >= 95.0;
      plant.SetBucket(there ? 0.0 : 100.0);
      return there;
    });
  }
  void Dump() {
    Add("dump", [this] {
      const bool there = plant.out().bucket <= 10.0;
      plant.SetBucket(there ? 0.0 : -100.0);
      return there;
    });
    Wait(70);
    RollBack();
  }
  void WarmUp() {
    Add("warm up", [this] {
      if (plant.WarmOil() && plant.out().position <= 10.0) {
        lift_command = 0.0f;
        plant.SetLift(0.0);
        return true;
      }
      if (plant.out().position >= 95.0) lift_command = -100.0f;
      if (plant.out().position <= 5.0) lift_command = 100.0f;
      if (lift_command == 0.0f) lift_command = 100.0f;
      plant.SetLift(lift_command);
      return false;
    });
  }

  // The whole calibration: plain, an empty bucket, then 4,000 kg; three checks with 2,000 kg at
  // three engine speeds; confirm and store.
  void Calibration() {
    WarmUp();
    LowerTo(10);
    RollBack();
    Calibrating(true);
    Wait(10);
    Key(WGHT_KEY_PLAIN);
    Fill(0);
    Enter(0);
    Key(WGHT_KEY_START_LIFT);
    Wait(5);
    LiftTo(80);
    Wait(30);
    Enter(4000);
    Fill(4000);
    LowerTo(10);
    Key(WGHT_KEY_START_LIFT);
    Wait(5);
    LiftTo(80);
    Wait(30);
    Fill(2000);
    for (double engine : {1.0, 0.7, 1.3}) {  // the first at the calibration lifts' speed: the reference
      LowerTo(25);
      Engine(engine);
      Wait(5);
      LiftTo(70);
      Wait(30);
    }
    Engine(1.0);
    Key(WGHT_KEY_STORE);
    Wait(40);
    Calibrating(false);
    LowerTo(10);
  }
  void Weighing(double kg, double engine = 1.0) {
    Fill(kg);
    Engine(engine);
    LowerTo(10);
    RollBack();
    Wait(5);
    LiftTo(85);
    Wait(40);
    Dump();
    Engine(1.0);
  }
};

class Plant : public ::testing::Test {
 protected:
  void SetUp() override {
    player.SetParameter("CRWGHTAlgInputFltAlpha_WGHTAlgorithm", 0.3);
    player.SetParameter("CRWGHTAlgPCTOTThrHi_WGHTAlgorithm", 220.0);
    player.SetParameter("CRWGHTAlgVMax4PCTOT_WGHTAlgorithm", 0.5);
    player.SetParameter("CRWGHTEstForceMaxDiff_WGHTAlgorithm", 30.0);
    player.SetParameter("CRWGHTEstLiftAngleSigMin_WGHTAlgorithm", 20.0);
    player.SetParameter("CRWGHTEstLiftAngleSigMax_WGHTAlgorithm", 90.0);
    player.SetParameter("CRWGHTEstBucketPosMin_WGHTAlgorithm", 50.0);
    player.SetParameter("CRWGHTAlgBucketCylLenMin_WGHTAlgorithm", 80.0);
    player.SetParameter("CRWGHTEstBuckMaxChg_WGHTAlgorithm", 5.0);
    player.SetParameter("CRWGHTAlgLiftAngleDelta_WGHTAlgorithm", 25.0);
    player.SetParameter("CRWGHTCalLiftCylPercMin_WGHTAlgorithm", 20.0);
    player.SetParameter("CRWGHTCalLiftCylPercMax_WGHTAlgorithm", 70.0);
    player.SetParameter("CDWGHTBuckNormFact", 3000);
    player.SetParameter("CDWGHTCC3DumpDetMode_WGHTAlgorithm", 2);  // tipping drives the signal negative
    player.SetParameter("CRWGHTCC3DumpDetISumThr_WGHTAlgorithm", 60.0);
    player.SetParameter("CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm", 5.0);
    // The event root's limits of the force spread and the lift-speed spread.
    SetWeighingLimits(player, 100.0f, 30.0f);
    player.SetRoot(rig.Make(player));
  }
  void TearDown() override { pGlobWghtCalc = nullptr; }
  // Runs until the operator has done every move.
  void RunMoves(int limit = 60000) {
    for (int i = 0; i < limit && !rig.moves.empty(); ++i) player.Run(1);
    ASSERT_TRUE(rig.moves.empty()) << "stuck at " << rig.moves.front().what << "\n"
                                   << player.table().Print(player.table().Rows() - 10, 10);
  }
  kcg_tag_tWGHTCurve_WGHTCalc Stored(int k) {
    ctl_host::IecMemory& m = player.rt().Memory();
    return {m.ReadInt(ctl_host::Area::D, 2, CurveCell(k, 0)), m.ReadInt(ctl_host::Area::D, 2, CurveCell(k, 1)),
            m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 2)), m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 3)),
            m.ReadReal(ctl_host::Area::D, 2, CurveCell(k, 4))};
  }
  void ExpectWeighed(size_t first) {
    for (size_t i = first; i < rig.results.size(); ++i) {
      const Result& r = rig.results[i];
      EXPECT_TRUE(r.accepted) << i;
      EXPECT_EQ(r.status, 0) << i;
      EXPECT_LE(std::fabs(r.payload - r.truth), 0.02 * r.truth + 50.0)
          << "weighing " << i << ": " << r.payload << " kg for " << r.truth;
    }
  }
  RootPlayer player;
  PlantRig rig;
};

TEST_F(Plant, CalibrationThenWeighingsWithinTwoPercentAndAPowerCycle) {
  rig.Calibration();
  RunMoves();
  EXPECT_EQ(player.table().Value("text", player.table().Rows() - 1), "-1");
  ASSERT_FALSE(player.table().RowsWhere("text", "800").empty()) << player.table().Print(player.table().Rows() - 60, 60);
  EXPECT_EQ(Stored(0).identifier, kEquipment);
  EXPECT_EQ(Stored(1).weight, 4000);
  EXPECT_EQ(Stored(2).weight, WGHT_SPEED_CURVE_VALUE);
  EXPECT_EQ(Stored(3).identifier, 0);

  const size_t first = rig.results.size();
  const int from = player.table().Rows();
  for (double kg : {1000.0, 4000.0, 6000.0}) rig.Weighing(kg);
  for (double kg : {1000.0, 4000.0, 6000.0}) rig.Weighing(kg, 0.8);
  RunMoves();
  ASSERT_EQ(rig.results.size(), first + 6);
  ExpectWeighed(first);
  // Each tipping of a weighed bucket was seen as its emptying, once, by the dump signal's integral
  // (the bucket stops short of the tipped position here).
  int emptyings = 0;
  for (int row = from + 1; row < player.table().Rows(); ++row)
    emptyings += player.table().Value("emptied", row) == "1" && player.table().Value("emptied", row - 1) == "0";
  EXPECT_EQ(emptyings, 6);
  // The live estimate is valid while a loaded bucket is up; after that the held estimate keeps the
  // last valid one until the next valid estimate.
  int valid = 0, held = 0, largest = 0;
  for (int row = from + 1; row < player.table().Rows(); ++row) {
    const CycleTable& t = player.table();
    if (t.Value("valid", row) == "1") {
      ++valid;
      EXPECT_EQ(t.Value("held", row), t.Value("live", row)) << row;
      largest = std::max(largest, std::stoi(t.Value("held", row)));
      continue;
    }
    ASSERT_EQ(t.Value("held", row), t.Value("held", row - 1)) << t.Print(row - 3, 5);
    held += t.Value("valid", row - 1) == "1" && t.Value("live", row) != t.Value("held", row) ? 1 : 0;
  }
  EXPECT_GT(valid, 100);
  EXPECT_GT(held, 0);  // the estimate moved on while the held one stayed
  EXPECT_NEAR(largest, 6000, 0.05 * 6000 + 50);

  // The curves survive the key being off; the weighing goes on as before.
  player.PowerCycle();
  EXPECT_EQ(rig.refused_at_start, 0);
  EXPECT_EQ(Stored(1).weight, 4000);
  const size_t again = rig.results.size();
  rig.Weighing(4000);
  RunMoves();
  ASSERT_EQ(rig.results.size(), again + 1);
  ExpectWeighed(again);

  // A flipped bit in a stored coefficient: that curve is refused whole and becomes a free slot,
  // so the set is short of curves until it is calibrated again; the other curves stay.
  player.rt().Memory().RetainCell(ctl_host::Area::D, 2, CurveCell(1, 2))[2] ^= 0x04;
  player.PowerCycle();
  EXPECT_EQ(rig.refused_at_start, 1);
  EXPECT_EQ(Stored(1).identifier, 0);
  EXPECT_EQ(Stored(1).coefficient_0, 0.0f);
  EXPECT_EQ(Stored(0).identifier, kEquipment);
  int refused_messages = 0;
  for (const ctl_host::MessagePut& put : player.rt().Messages().puts)
    refused_messages += put.code == static_cast<uint32_t>(RETAIN_RECORD_REFUSED) ? 1 : 0;
  EXPECT_EQ(refused_messages, 1);
  const size_t short_of_curves = rig.results.size();
  rig.Weighing(4000);
  RunMoves();
  ASSERT_EQ(rig.results.size(), short_of_curves + 1);
  EXPECT_EQ(rig.results.back().status, 255);
  EXPECT_FALSE(rig.results.back().accepted);
  // The mended record is sound: the next start refuses nothing.
  player.PowerCycle();
  EXPECT_EQ(rig.refused_at_start, 0);
}

}  // namespace
}  // namespace weighing_test
