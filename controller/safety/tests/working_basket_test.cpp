// Working-basket safety: grants, stop latch, selector, currents, main-valve drift, no basket.
#include <gtest/gtest.h>

#include <limits>

#include "safety/pkWorkingBasket.h"
#include "safety_roots.h"

namespace safety_test {
namespace {

void Basket(RootPlayer& p) {
  p.SetParameter("CXWorkingBasket", 1);
  p.SetParameter("CXWBSftyChkMainVlvEnable", 1);
  p.SetParameter("CREHLiftUpCurrMoveBegin", 600);
  p.SetParameter("CREHLiftDnCurrMoveBegin", 550);
  p.SetParameter("CREHBuckUpCurrMoveBegin", 500);
  p.SetParameter("CREHBuckDnCurrMoveBegin", 450);
  p.SetParameter("CRWBLiftUpCurrMaxDeltaMB", 120);
  p.SetParameter("CRWBLiftDnCurrMaxDeltaMB", 90);
  p.SetParameter("CRWBBuckUpCurrMaxDeltaMB", 100);
  p.SetParameter("CRWBBuckDnCurrMaxDeltaMB", 80);
  p.SetParameter("CRWEValveCurrMin", 200);
}

struct BasketRoot {
  outC_opSafety_WE_WorkingBasket op;
  // Tilt drift per cycle while the lift moves: a leaking main valve.
  float leak = 0.0f;
  float tilt = 40.0f;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opSafety_WE_WorkingBasket_init, opSafety_WE_WorkingBasket_reset); },
            [this](RootPlayer& p) {
              WB_Inputs in{};
              in.mode = p.InInt("mode");
              in.lift_up = in.lift_down = in.bucket_up = in.bucket_down = 2000.0f;
              if (p.InBool("nan_curr")) in.bucket_up = std::numeric_limits<float>::quiet_NaN();
              in.enable = p.InBool("enable");
              in.stop = p.InBool("stop");
              in.lift_request = p.InReal("lift");
              in.bucket_request = p.InReal("bucket");
              in.position_b = p.InBool("posb");
              in.position_a = p.InBool("posa");
              in.selector_enabled = !p.InBool("sel_off");
              in.toggle = p.InBool("toggle");
              in.lift_stroke = 30.0f;
              if (op.up_release && leak > 0 && in.lift_request != 0) tilt += leak;
              in.tilt_stroke = tilt;
              in.f_percent = 50.0f;
              in.angle_status = p.InInt("status");
              in.block = p.InBool("block");
              opSafety_WE_WorkingBasket(&in, &op);
              p.Record("mo", op.mode_out);
              p.Record("lu", op.lift_up_curr);
              p.Record("ld", op.lift_down_curr);
              p.Record("bu", op.bucket_up_curr);
              p.Record("bd", op.bucket_down_curr);
              p.Record("up", static_cast<bool>(op.up_release));
              p.Record("dn", static_cast<bool>(op.down_release));
              p.Record("stopped", static_cast<bool>(op.stopped));
              std::string g = std::string(op.one_direction.lift_up ? "L" : "") + (op.one_direction.lift_down ? "l" : "") +
                                (op.one_direction.bucket_up ? "B" : "") + (op.one_direction.bucket_down ? "b" : "");
              p.Record("g", g.empty() ? std::string("-") : g);
            }};
  }
};

// The two values of the int messages put in a cycle.
void WatchValues(RootPlayer& p) {
  p.Watch(8, "values", [](const ctl_host::Call& c) {
    return std::to_string(c.Int(5)) + "/" + std::to_string(c.Int(6));
  });
}

// The selector in position B (mode 1 selection is not wanted here): position A keeps mode 0
// selected, which is a sound selector in every mode.
void SoundSelector(RootPlayer& p) { p.script().Set("posa", 0, 1); }

TEST(WorkingBasket, Mode2GrantsLiftFirstOnlyFromExactlyZero) {
  RootPlayer p;
  Basket(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  SoundSelector(p);
  p.script().Set("mode", 0, 2).Set("lift", 5, 30).Set("bucket", 5, 30).Set("lift", 10, 0)
      .Set("bucket", 12, 0).Set("bucket", 14, 20).Set("bucket", 20, -0.5).Set("bucket", 22, 10);
  p.Run(30);
  const auto& t = p.table();
  // Both start from 0 in one cycle: only the lift.
  EXPECT_EQ(t.Column("g", 5, 5), "L L L L L");
  // The lift released: the bucket, still requested, is not granted until it passed 0.
  EXPECT_EQ(t.Column("g", 10, 2), "- -");
  EXPECT_EQ(t.Column("g", 14, 2), "B B");
  // A request changing sign without exactly 0 loses its grant and does not get it back.
  EXPECT_EQ(t.Column("g", 20, 4), "- - - -");
  // Currents: granted sides at move-begin + delta, others at the minimum current.
  EXPECT_EQ(t.Value("lu", 6), "720");
  EXPECT_EQ(t.Value("bu", 6), "200");
  EXPECT_EQ(t.Value("bu", 15), "600");
}

TEST(WorkingBasket, Mode1LiftOnlyBucketCurrentsZeroAndReleasesFollowTheLift) {
  RootPlayer p;
  Basket(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  SoundSelector(p);
  p.script().Set("mode", 0, 1).Set("lift", 5, 50).Set("nan_curr", 0, 1);
  p.Run(60);
  const auto& t = p.table();
  // The mode machine starts in mode 0 and follows the present mode from the next cycle.
  EXPECT_EQ(t.Value("bd", 0), "2000");
  EXPECT_EQ(t.Value("bu", 0), "0");  // a current that is not a number gives 0
  EXPECT_EQ(t.Column("bu", 1, 59), Repeat("0", 59));
  EXPECT_EQ(t.Column("bd", 1, 59), Repeat("0", 59));
  EXPECT_EQ(t.Value("lu", 10), "720");
  EXPECT_EQ(t.Value("ld", 10), "640");
  EXPECT_EQ(t.Value("up", 4), "0");
  EXPECT_EQ(t.Value("up", 6), "1");
  // Lowering was not requested for 500 ms: no down release.
  EXPECT_EQ(t.Value("dn", 59), "0");
}

TEST(WorkingBasket, SelectorInBothPositionsStopsAndOnlyBlockFallingEdgeClearsWithItGone) {
  RootPlayer p;
  Basket(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  WatchValues(p);
  p.script().Set("mode", 0, 1).Set("posa", 0, 1).Set("posb", 20, 1).Set("block", 50, 1).Set("block", 52, 0)
      .Set("posb", 60, 0).Set("block", 80, 1).Set("block", 82, 0).Set("lift", 0, 30);
  p.Run(100);
  const auto& t = p.table();
  // 200 ms of both positions (14 cycles) sets the latch.
  EXPECT_EQ(t.Value("stopped", 32), "0");
  EXPECT_EQ(t.Value("stopped", 34), "1");
  const auto selector = t.RowsWhere("puts", "8500A382+");
  ASSERT_EQ(selector.size(), 1u);
  EXPECT_EQ(t.Value("values", selector.front()), "1/1");  // both positions
  EXPECT_EQ(t.Value("stopped", 55), "1");  // block released with the fault present
  EXPECT_EQ(t.Value("stopped", 79), "1");  // fault gone, no falling edge yet
  EXPECT_EQ(t.Value("stopped", 82), "0");
  EXPECT_EQ(t.Value("up", 30), "1");
  EXPECT_EQ(t.Value("up", 40), "0");
}

TEST(WorkingBasket, LeakingMainValveStopsWithin30msOfFivePercentDrift) {
  RootPlayer p;
  Basket(p);
  WatchValues(p);
  BasketRoot root;
  root.leak = 0.5f;  // 10 cycles to 5 %
  p.SetRoot(root.Make());
  SoundSelector(p);
  p.script().Set("mode", 0, 1).Set("lift", 70, 40);
  p.Run(110);
  const auto& t = p.table();
  const auto puts = t.RowsWhere("puts", "8500A386+");
  ASSERT_EQ(puts.size(), 1u) << t.Print(60, 30);
  const auto stopped = t.RowsWhere("stopped", "1");
  ASSERT_FALSE(stopped.empty());
  // Drift above 5 % from the 11th moving cycle; the fault 30 ms later, the stop in the next cycle.
  EXPECT_LE(stopped.front() - puts.front(), 1);
  EXPECT_EQ(t.Value("values", puts.front()), "2/0");  // the tilt drifted
  EXPECT_EQ(t.Value("up", stopped.front()), "0");
}

TEST(WorkingBasket, SensorFaultBeyondOneSecondInBasketModeIsAMainValveFault) {
  RootPlayer p;
  Basket(p);
  WatchValues(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  SoundSelector(p);
  p.script().Set("mode", 0, 1).Set("status", 10, 101);
  p.Run(90);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("stopped", 70), "0");
  EXPECT_EQ(t.Value("stopped", 89), "1");
  const auto puts = t.RowsWhere("puts", "8500A386+");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(t.Value("values", puts.front()), "0/0");
}

TEST(WorkingBasket, WithoutABasketCurrentsPassAndReleasesAreFalse) {
  RootPlayer p;
  Basket(p);
  p.SetParameter("CXWorkingBasket", 0);
  BasketRoot root;
  p.SetRoot(root.Make());
  p.script().Set("mode", 0, 2).Set("enable", 0, 1).Set("lift", 0, 40);
  p.Run(10);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("lu", 9), "2000");
  EXPECT_EQ(t.Value("bd", 9), "2000");
  EXPECT_EQ(t.Value("up", 9), "0");
  EXPECT_EQ(t.Value("dn", 9), "0");
  EXPECT_EQ(t.Value("mo", 9), "0");
}

TEST(WorkingBasket, ModeEventsAndAnInvalidModeStops) {
  RootPlayer p;
  Basket(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  SoundSelector(p);
  p.script().Set("mode", 5, 1).Set("mode", 10, 2).Set("mode", 15, 0).Set("mode", 20, 7);
  p.Run(25);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("puts", 5), "00002060+");
  EXPECT_EQ(t.Value("puts", 10), "00002061+");
  EXPECT_EQ(t.Value("puts", 15), "0000205F+");
  EXPECT_EQ(t.Value("stopped", 19), "0");
  EXPECT_EQ(t.Value("stopped", 20), "1");
}

TEST(WorkingBasket, Mode0ReleasesIdleLatchesEnableHoldOverrideAndBlock) {
  RootPlayer p;
  Basket(p);
  BasketRoot root;
  p.SetRoot(root.Make());
  SoundSelector(p);
  // Mode 0 from the start: both idle latches are set on entry, so only the enable (held 500 ms),
  // the override or a command releases.
  p.script().Set("enable", 10, 1).Set("enable", 20, 0).Set("lift", 100, 30).Set("lift", 140, 0)
      .Set("block", 120, 1).Set("block", 125, 0);
  p.Run(260);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("up", 1, 9), Repeat("0", 9));
  EXPECT_EQ(t.Column("up", 10, 43), Repeat("1", 43));  // enable and its 500 ms hold
  EXPECT_EQ(t.Value("up", 60), "0");
  // An upward lift request clears the up-idle latch; lowering stays idle.
  EXPECT_EQ(t.Value("up", 101), "1");
  EXPECT_EQ(t.Value("dn", 101), "0");
  EXPECT_EQ(t.Value("up", 121), "0");  // the block withdraws it
  EXPECT_EQ(t.Value("up", 130), "1");
  // 500 ms without an up command and 1000 ms without a request set the latch again.
  EXPECT_EQ(t.Value("up", 200), "1");
  EXPECT_EQ(t.Value("up", 259), "0");
}

}  // namespace
}  // namespace safety_test
