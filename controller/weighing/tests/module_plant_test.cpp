// The weighing module over simulated minutes on the lift plant: an operator zeroes, loads three
// buckets into memory 2, undoes one, tops one off, dumps and resets the memory, in the internal
// branch (live estimation on the plant, the evaluation stand-in answering its requests) and in the
// external branch (the unit model weighing on the plant). Then the stored column across power
// cycles, with damaged records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ctl/iec_memory.h"
#include "ctl/task_frame.h"
#include "event_limits.h"
#include "task_roots/task_roots.h"
#include "platform/qtx_values.h"
#include "root_player.h"
#include "weighing/retain_records.h"
#include "wght_module_rig.h"

namespace weighing_test {
namespace {

using machine_testing::RootPlayer;

// Plays an operator's working day against the weighing module and a simulated lift, then checks
// the stored sums, counts and states. Tests queue moves on the operator, and nothing happens until
// RunMoves runs cycles and empties the queue. In a cycle the operator's front move sets the lift
// and bucket commands before the plant and module results are checked by a later move. Keys and
// button presses travel through the player's script and arrive one cycle later. The stored records
// are prepared in SetUp and read back from the module's output.
struct Move {
  std::string what;
  std::function<bool()> step;  // one cycle; true when the move is over
};

// Only the front move runs in a cycle, and the next one starts in the cycle after it finishes. The
// lift and bucket commands persist between moves, so a move that starts a motion must also stop
// it. The plant and rig are held by reference and must outlive the operator.
class Operator {
 public:
  Operator(LiftPlant& plant, ModuleRig& rig) : plant_(plant), rig_(rig) {}
  void Cycle() {
    if (!moves_.empty() && moves_.front().step()) moves_.pop_front();
    // The module and the plant get the same lift command, so the module sees the lever position
    // that moves the arm.
    rig_.in.lift_command = static_cast<float>(lift_);
    plant_.SetLift(lift_);
    plant_.SetBucket(bucket_);
  }
  bool Done() const { return moves_.empty(); }
  std::string Current() const { return moves_.empty() ? "" : moves_.front().what; }

  void Wait(int cycles) {
    // The countdown is shared so that it survives copies of the step. Wait(3) ends on its third
    // cycle, and Wait(0) still takes one.
    auto left = std::make_shared<int>(cycles);
    moves_.push_back({"wait", [left] { return --*left <= 0; }});
  }
  // The code is set for a single cycle, because TakeKey clears it on reading. The wait lets the
  // key reach the module before the next move begins.
  void Key(kcg_int code) {
    moves_.push_back({"key", [this, code] {
                        key_ = code;
                        return true;
                      }});
    Wait(3);
  }
  // The button is down while the countdown is above zero and is released by the step that ends the
  // move: 140 gives 139 pressed cycles.
  void HoldButton(int cycles) {
    auto left = std::make_shared<int>(cycles);
    moves_.push_back({"button", [this, left] {
                        button_ = --*left > 0;
                        return !button_;
                      }});
    Wait(3);
  }
  void Fill(double kg) {
    moves_.push_back({"fill", [this, kg] {
                        // This sets the bucket's content rather than adding to it, so Fill(2200)
                        // after 3000 kg leaves 2200 kg.
                        plant_.Fill(kg);
                        return true;
                      }});
  }
  // Drives at full command until the position is reached, then stops in that same step. If the arm
  // is already there, nothing moves.
  void LiftTo(double position) {
    moves_.push_back({"lift", [this, position] {
                        const bool there = plant_.out().position >= position;
                        lift_ = there ? 0.0 : 100.0;
                        return there;
                      }});
  }
  void LowerTo(double position) {
    moves_.push_back({"lower", [this, position] {
                        const bool there = plant_.out().position <= position;
                        lift_ = there ? 0.0 : -100.0;
                        return there;
                      }});
  }
  void RollBack() {
    moves_.push_back({"roll back", [this] {
                        const bool there = plant_.out().bucket >= 95.0;
                        bucket_ = there ? 0.0 : 100.0;
                        return there;
                      }});
  }
  // Tips the bucket out onto the truck and rolls it back.
  void Dump() {
    moves_.push_back({"dump", [this] {
                        const bool there = plant_.out().bucket <= 1.0;
                        bucket_ = there ? 0.0 : -100.0;
                        // The content goes to zero in one step once the bucket is fully tipped,
                        // not gradually on the way.
                        if (there) plant_.Fill(0.0);
                        return there;
                      }});
    Wait(60);
    RollBack();
  }
  // A bucket weighed: loaded at the bottom, lifted high, held.
  void Load(double kg) {
    // The arm goes down first so that the lift to 85 passes through the whole range with the new
    // content. The final wait holds it up while the weighing completes.
    LowerTo(10);
    RollBack();
    Fill(kg);
    Wait(5);
    LiftTo(85);
    Wait(40);
  }
  // Reading clears the key, so one press is delivered once.
  kcg_int TakeKey() {
    const kcg_int k = key_;
    key_ = 0;
    return k;
  }
  bool button() const { return button_; }

 private:
  LiftPlant& plant_;
  ModuleRig& rig_;
  std::deque<Move> moves_;
  double lift_ = 0.0, bucket_ = 100.0;
  kcg_int key_ = 0;
  bool button_ = false;
};

class ModuleOnPlant : public ::testing::Test {
 protected:
  void SetUp() override {
    player.SetParameter("CXWGHTInternAlgEna", 1);
    player.SetParameter("CXWEBoomPressSensor", 1);
    player.SetParameter("CXWGHTBuzzerEna", 1);
    player.SetParameter("CDWGHTBuckNormFact", 3000);
    player.SetParameter("CDWGHTTargetTol", 100);
    player.SetParameter("CDWGHTBucketNullMax_WGHTAlgorithm", 500);
    player.SetParameter("CDWGHTAlgBucketEvalMin_WGHTAlgorithm", 200);
    player.SetParameter("CDWGHTNullMaxTimeout", 36000);
    player.SetParameter("CRWEGeo_DK", 100.93);
    player.SetParameter("CRWEGeo_DKS", 0.0);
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
    player.SetParameter("CRWGHTAlgLiftCylPercMin_WGHTAlgorithm", 10.0);
    player.SetParameter("CRWGHTAlgLiftCylPercMax_WGHTAlgorithm", 90.0);
    player.SetParameter("CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm", 5.0);
    plant.SetOil(45.0);
    plant.PlaceAt(5.0, 100.0);
    rig.plant = &plant;
    // The operator commands the plant through the before hook, so the rig's script must not drive
    // it as well.
    rig.script_drives_plant = false;
    rig.before = [this](ModuleRig&) { op.Cycle(); };
    player.SetRoot({[this] { rig.Load(); },
                    [this](RootPlayer& p) {
                      // The hook inside this call may set a key or the button, so they are
                      // collected afterwards and scripted for the next cycle.
                      rig.Cycle(p);
                      // The operator's key and button reach the module in the next cycle.
                      p.script().Set("key", p.cycle() + 1, op.TakeKey());
                      p.script().Set("btn", p.cycle() + 1, op.button() ? 1 : 0);
                    }});
    player.script().Set("oil", 0, 45.0);
    wght_module_stored_t st{};
    // The current records are read first so that fields not set below keep their values when the
    // whole struct is written back.
    ReadStored(&st);
    st.memories.selected = 1;
    st.memories.entered_count = 1;
    st.selection = 1;
    st.saved_state = 4;
    st.lower[0] = st.lower[1] = 30.0f;
    st.width[0] = st.width[1] = 40.0f;
    // This matches the oil temperature set above; a large difference would make the module discard
    // its zero point.
    st.zero_temperature = 45.0f;
    WriteStored(st);
  }
  // Runs single cycles until the queue is empty, and names the move it is stuck in when the limit
  // is reached. A fatal assertion here leaves only this helper, so the calling test continues.
  void RunMoves(int limit = 40000) {
    for (int i = 0; i < limit && !op.Done(); ++i) player.Run(1);
    ASSERT_TRUE(op.Done()) << "stuck at " << op.Current() << "\n"
                           << player.table().Print(player.table().Rows() - 5, 5);
  }
  // The reference follows the module's live output. Copy the struct to compare values across
  // cycles.
  const wght_module_stored_t& Stored() const { return rig.op.out.stored; }

  // Zero, three buckets into memory 2, an undo, a top-off, the dump and the reset of memory 2.
  void Job() {
    op.Wait(80);
    op.Key(0x1934);  // memory 2
    op.Load(2000);
    op.Dump();
    op.Load(2500);
    op.Dump();
    op.Load(3000);
  }

  RootPlayer player;
  // Noise and ripple are off, which lets the tests compare sums exactly.
  LiftPlant plant{[] {
    LiftPlantConfig c;
    c.noise = 0.0;
    c.ripple = 0.0;
    return c;
  }()};
  ModuleRig rig;
  Operator op{plant, rig};
  EvaluatorStandIn evaluator;
  UnitModel unit;
};

TEST_F(ModuleOnPlant, InternalBranchZeroThreeBucketsUndoTopOffDumpAndReset) {
  rig.evaluator = &evaluator;
  // Never zeroed: the first lift is the empty bucket's.
  op.Load(0);
  op.LowerTo(10);
  Job();
  RunMoves();
  EXPECT_EQ(Stored().zero_offset, evaluator.empty_reading);
  EXPECT_NE(Stored().zero_time, 0);
  EXPECT_EQ(Stored().memories.selected, 2);
  EXPECT_EQ(Stored().memories.sums[1], 7500) << player.table().Print(player.table().Rows() - 3, 3);
  EXPECT_EQ(Stored().memories.counts[1], 3);
  EXPECT_EQ(rig.op.out.state_code, 5);
  op.Key(0x190C);  // undo the 3,000 kg
  RunMoves();
  EXPECT_EQ(Stored().memories.sums[1], 4500);
  EXPECT_EQ(Stored().memories.counts[1], 2);
  // The undone bucket is still full, so lowering and lifting it again books the same 3000 kg: 4500
  // + 3000 = 7500.
  op.LowerTo(10);
  op.LiftTo(85);
  op.Wait(40);
  RunMoves();
  EXPECT_EQ(Stored().memories.sums[1], 7500);
  // Top-off: 800 kg tipped back, the remainder weighed again.
  op.Key(0x190D);
  op.Fill(2200);
  op.LowerTo(10);
  op.LiftTo(85);
  op.Wait(40);
  RunMoves();
  EXPECT_EQ(rig.op.out.state_code, 5);
  const int after_top_off = Stored().memories.sums[1];
  // Of the 3000 kg bucket, 2200 kg remain, so 800 kg went onto the truck: 4500 + 800 = 5300.
  EXPECT_EQ(after_top_off, 7500 - 2200);
  op.Dump();
  op.Wait(20);
  op.HoldButton(140);  // 2 s: reset the selected memory
  op.Wait(10);
  RunMoves();
  EXPECT_EQ(Stored().memories.sums[1], 0);
  EXPECT_EQ(Stored().memories.trucks, 1);
  EXPECT_EQ(Stored().total, 0);
  EXPECT_EQ(Stored().bucket_count, 0);
  EXPECT_EQ(rig.op.out.state_code, 4);
}

TEST_F(ModuleOnPlant, ExternalBranchZeroThreeBucketsUndoTopOffDumpAndReset) {
  player.SetParameter("CXWGHTInternAlgEna", 0);
  rig.unit = &unit;
  op.Wait(100);
  // Zeroing is requested by key here, followed by an empty lift, whereas the internal branch
  // zeroes on its first lift.
  op.Key(0x190E);  // zero
  op.LiftTo(70);
  op.LowerTo(10);
  Job();
  RunMoves();
  EXPECT_EQ(unit.state(), 5);
  EXPECT_EQ(Stored().memories.sums[1], 7500);
  EXPECT_EQ(Stored().memories.counts[1], 3);
  op.Key(0x190C);
  RunMoves();
  EXPECT_EQ(Stored().memories.sums[1], 4500);
  op.LowerTo(10);
  op.LiftTo(85);
  op.Wait(10);
  op.Key(0x190D);
  op.Fill(2200);
  op.LowerTo(10);
  op.LiftTo(85);
  op.Wait(10);
  RunMoves();
  // In this branch the reweighed bucket itself is booked on top of the 4500 kg: 4500 + 2200 =
  // 6700.
  EXPECT_EQ(Stored().memories.sums[1], 4500 + 2200);
  op.Dump();
  op.Wait(20);
  op.HoldButton(140);
  op.Wait(20);
  RunMoves();
  EXPECT_EQ(Stored().memories.sums[1], 0);
  EXPECT_EQ(Stored().memories.trucks, 1);
  EXPECT_EQ(unit.values().total, 0);
  // Two dumps come from Job and one from the end of this test.
  EXPECT_EQ(player.table().RowsWhere("emptied", "1").size(), 3u);
}

// The internal branch with the event task's own root evaluating each lift on three curves of the
// plant in retain memory (equipment 1): zero, then buckets weighed within 2 % + 50 kg.
TEST_F(ModuleOnPlant, InternalBranchOnTheEventTask) {
  rig.event_task = true;
  // The event root's limits of the force spread and the lift-speed spread.
  SetWeighingLimits(player, 100.0f, 30.0f);
  // This replaces the root from SetUp, so it has to repeat the forwarding of key and button.
  player.SetRoot({[this] {
                    ctl_host::HostRuntime& rt = player.rt();
                    auto* trigger = static_cast<uint8_t*>(rt.Vars().Data("MXTriggerEventTask"));
                    *trigger = 0;
                    rt.CreateTask(2, "SCADE2", 0, trigger, 30);
                    rt.InstallBody(2, "event root", &QTXlink_SCADE2_QTXIntegration_Toplevel);
                    QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
                    const float payloads[3] = {0.0f, 3000.0f, 6000.0f};
                    for (int k = 0; k < 3; ++k) {
                      // The curve force grows linearly with arm mass plus payload, so
                      // interpolating between two curves recovers the payload.
                      const double g = 9.81e-3 * (plant.config().arm_mass + payloads[k]);
                      // A curve takes five cells counting downwards: curve 1 has its identifier in
                      // 2040, its weight in 2039 and its coefficients in 2038 to 2036.
                      const int cell = 2045 - 5 * k;
                      ST_M_T3(cell, 1);
                      ST_M_T3(cell - 1, static_cast<kcg_int>(payloads[k]));
                      // The coefficients run from the square term to the constant. At position 50
                      // the factor on g is 1 + 0.3 - 0.1 = 1.2, and the drag term adds the same
                      // amount to all three curves.
                      ST_M_R3(cell - 2, static_cast<float>(-0.00004 * g));
                      ST_M_R3(cell - 3, static_cast<float>(0.006 * g));
                      ST_M_R3(cell - 4, static_cast<float>(g + plant.config().drag * plant.config().top_speed));
                    }
                    rig.Load();
                  },
                  [this](RootPlayer& p) {
                    rig.Cycle(p);
                    p.script().Set("key", p.cycle() + 1, op.TakeKey());
                    p.script().Set("btn", p.cycle() + 1, op.button() ? 1 : 0);
                  }});
  op.Load(0);
  op.LowerTo(10);
  op.Wait(80);
  RunMoves();
  ctl_host::IecMemory& mem = player.rt().Memory();
  ASSERT_NE(Stored().zero_time, 0) << "requests " << player.table().RowsWhere("req", "1").size() << " counter "
                                   << mem.ReadInt(ctl_host::Area::D, 0, 162) << " status "
                                   << mem.ReadInt(ctl_host::Area::D, 0, 272) << " payload "
                                   << mem.ReadInt(ctl_host::Area::D, 0, 143) << " accepted "
                                   << int(mem.ReadByte(ctl_host::Area::X, 0, 93));
  const int empty = Stored().zero_offset;
  EXPECT_LE(std::abs(empty), 150);
  for (double kg : {2000.0, 4500.0}) {
    // The total accumulates over both buckets, so a single weight is the difference. The tolerance
    // is 90 kg for 2000 kg and 140 kg for 4500 kg.
    const int before = Stored().total;
    op.Load(kg);
    RunMoves();
    ASSERT_EQ(rig.op.out.state_code, 5) << kg;
    const int weighed = Stored().total - before;
    EXPECT_LE(std::abs(weighed - kg), 0.02 * kg + 50) << weighed;
    EXPECT_EQ(Stored().memories.sums[0], Stored().total);
    op.Dump();
    op.Wait(20);
    RunMoves();
    EXPECT_EQ(rig.op.out.state_code, 4);
  }
  EXPECT_EQ(Stored().bucket_count, 2);
}

TEST_F(ModuleOnPlant, PowerCycleMidJobKeepsTheRecordsAndResumesWhenWarm) {
  rig.evaluator = &evaluator;
  op.Load(0);
  op.LowerTo(10);
  op.Wait(80);
  op.Key(0x1934);
  op.Load(2000);
  RunMoves();
  ASSERT_EQ(rig.op.out.state_code, 5);
  // A copy is needed because the module's output changes after the restart.
  const wght_module_stored_t before = Stored();
  // The oil is already cold when the module restarts, so it waits in state 2 instead of resuming.
  // At 12 degrees it returns to state 5 with the same sums.
  player.script().Set("oil", player.cycle(), 8.0);
  player.PowerCycle();
  EXPECT_EQ(rig.refused, 0);
  wght_module_stored_t kept{};
  // The records are read before another cycle runs, which shows what survived the power cycle
  // itself.
  ReadStored(&kept);
  EXPECT_EQ(std::memcmp(&kept, &before, sizeof kept), 0);
  player.Run(20);
  EXPECT_EQ(rig.op.out.state_code, 2);
  player.script().Set("oil", player.cycle(), 12.0);
  player.Run(2);
  EXPECT_EQ(rig.op.out.state_code, 5);
  EXPECT_EQ(Stored().memories.sums[1], before.memories.sums[1]);
  EXPECT_EQ(Stored().zero_offset, before.zero_offset);
  EXPECT_EQ(Stored().total, 2000);
  // The zero point was taken at 45 degrees: at 12 it no longer holds and is taken again.
  EXPECT_EQ(Stored().zero_time, 0);
  EXPECT_EQ(rig.op.out.zeroing_due, 1);
}

TEST_F(ModuleOnPlant, DamagedRecordsAreRefusedWhole) {
  rig.evaluator = &evaluator;
  op.Load(0);
  op.LowerTo(10);
  op.Wait(80);
  op.Load(2000);
  RunMoves();
  ASSERT_EQ(Stored().memories.sums[0], 2000);
  ASSERT_NE(Stored().zero_time, 0);
  // One bit of the zero time's retain copy and one of memory 1's sum.
  const int zero_cell = kModuleFirstCell + static_cast<int>(offsetof(wght_module_stored_t, zero_time) / 4);
  // Cells are 4 bytes wide, so a field's byte offset divided by 4 gives its distance from the
  // first cell.
  const int sum_cell = kModuleFirstCell + static_cast<int>(offsetof(wght_module_stored_t, memories.sums) / 4);
  // Only the retain copy is changed, so it no longer agrees with the rest of its record.
  player.rt().Memory().RetainCell(ctl_host::Area::D, 2, zero_cell)[1] ^= 0x10;
  player.rt().Memory().RetainCell(ctl_host::Area::D, 2, sum_cell)[0] ^= 0x01;
  player.PowerCycle();
  // The two damaged cells belong to different records, hence two refusals and two messages.
  EXPECT_EQ(rig.refused, 2);
  int refusals = 0;
  for (const ctl_host::MessagePut& m : player.rt().Messages().puts) refusals += m.code == RETAIN_RECORD_REFUSED;
  EXPECT_EQ(refusals, 2);
  player.Run(3);
  // The zero point's record back at its reset values: zeroing is due at once.
  EXPECT_EQ(Stored().zero_offset, 0);
  EXPECT_EQ(rig.op.out.zeroing_due, 1);
  // One damaged sum resets its entire record: the sum is 0, memory 1 is selected and one memory is
  // entered.
  EXPECT_EQ(Stored().memories.sums[0], 0);
  EXPECT_EQ(Stored().memories.selected, 1);
  EXPECT_EQ(Stored().memories.entered_count, 1);
  // The other records are kept.
  EXPECT_FLOAT_EQ(Stored().lower[0], 30.0f);
}

}  // namespace
}  // namespace weighing_test
