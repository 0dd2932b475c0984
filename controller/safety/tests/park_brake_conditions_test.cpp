// Park brake conditions, state and override: truth tables and cycle tables of the ten operators.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "safety/pkSafetyParkBrake.h"
#include "safety_roots.h"

namespace safety_test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SPBState, FaultWinsThenLockThenClosed) {
  // Every combination of a..e against the rule written out once.
  for (int bits = 0; bits < 32; ++bits) {
    const bool a = bits & 1, b = bits & 2, c = bits & 4, d = bits & 8, e = bits & 16;
    const int expected = d ? 100 : (a || (e && c && !b)) ? 20 : b ? 10 : 0;
    EXPECT_EQ(opSPBState_pkSafetyParkBrake_pkSPB_priv(a, b, c, d, e), expected) << bits;
  }
  EXPECT_EQ(opSPBState_pkSafetyParkBrake_pkSPB_priv(1, 1, 1, 1, 1), 100);
}

TEST(SPBCloseSilentAndEngSpd, TruthTables) {
  struct {
    bool a, b, c, out;
  } silent[] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}};
  for (const auto& s : silent) EXPECT_EQ(opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(s.a, s.b, s.c), s.out);
  struct {
    float travel, engine;
    bool inhibit, out;
  } eng[] = {{0, 449, 0, 1},   {0, 450, 0, 0},    {0.79f, 0, 0, 1}, {0.8f, 0, 0, 0},
             {-0.79f, 0, 0, 1}, {-0.8f, 0, 0, 0},  {-3, 0, 0, 0},    {0, 0, 1, 0}};
  for (const auto& s : eng) {
    EXPECT_EQ(opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(s.travel, s.engine, s.inhibit), s.out)
        << s.travel << " " << s.engine;
  }
}

TEST(SPBCloseFNRLocked, ClosedFromResetUntilClearThenSetOrCondition) {
  outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv op;
  Load(&op, opSPBCloseFNRLocked_init_pkSafetyParkBrake_pkSPB_priv, opSPBCloseFNRLocked_reset_pkSafetyParkBrake_pkSPB_priv);
  struct {
    bool set, cond, clear, inhibit, latch;
  } steps[] = {{0, 0, 1, 0, 1},   // first cycle: closed whatever clear says
               {0, 0, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 1, 0, 0, 1},
               {0, 0, 1, 0, 0}, {1, 0, 1, 0, 1}};
  int i = 0;
  for (const auto& s : steps) {
    opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(s.set, s.cond, s.clear, s.inhibit, &op);
    EXPECT_EQ(static_cast<bool>(op.latch), s.latch) << i++;
  }
}

struct LockCondRoot {
  outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opSPBLockCond_init_pkSafetyParkBrake_pkSPB_priv, opSPBLockCond_reset_pkSafetyParkBrake_pkSPB_priv); },
            [this](RootPlayer& p) {
              const float travel = p.InInt("nan") ? kNaN : p.InReal("v");
              opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(travel, !p.InBool("stopped"), p.InReal("rpm"), p.InInt("a"),
                                                         p.InInt("b"), p.InInt("mode"), p.InBool("close"), kcg_false,
                                                         kcg_false, p.InBool("inhibit"), &op);
              p.Record("out", static_cast<bool>(op.out));
            }};
  }
};

TEST(SPBLockCond, CodeBHeld500msCodeAAtStandstillEngineAndFailedSpeed) {
  RootPlayer p;
  LockCondRoot root;
  p.SetRoot(root.Make());
  // Moving at 5 km/h with the engine at 1500 rpm: nothing closes the brake except code B (and its
  // 500 ms after it goes), mode 1, a failed speed, or code A only at standstill.
  p.script().Set("v", 0, 5).Set("rpm", 0, 1500).Set("b", 2, 7).Set("b", 4, 0)
      .Set("a", 50, 3).Set("v", 90, 0).Set("a", 120, 0).Set("mode", 130, 1).Set("mode", 131, 0)
      .Set("nan", 140, 1).Set("nan", 142, 0).Set("v", 200, -0.5).Set("rpm", 200, 300).Set("inhibit", 200, 1)
      .Set("inhibit", 230, 0).Set("v", 300, -0.9);
  p.Run(320);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("out", 0, 2), "0 0");
  EXPECT_EQ(t.Column("out", 2, 35), Repeat("1", 35));  // 2 cycles + 500 ms
  EXPECT_EQ(t.Value("out", 37), "0");
  EXPECT_EQ(t.Column("out", 50, 40), Repeat("0", 40));  // code A while moving
  EXPECT_EQ(t.Column("out", 90, 30), Repeat("1", 30));   // code A held > 500 ms, at standstill (backward too)
  EXPECT_EQ(t.Column("out", 120, 10), Repeat("0", 10));
  EXPECT_EQ(t.Value("out", 130), "1");
  EXPECT_EQ(t.Value("out", 131), "0");
  EXPECT_EQ(t.Column("out", 140, 35), Repeat("1", 35));  // a failed speed acts as code B
  EXPECT_EQ(t.Value("out", 175), "0");
  // A stalled engine at standstill closes it after 1000 ms, unless inhibited.
  EXPECT_EQ(t.Column("out", 200, 30), Repeat("0", 30));
  EXPECT_EQ(t.Column("out", 230, 36), Repeat("0", 36));
  EXPECT_EQ(t.Column("out", 266, 34), Repeat("1", 34));
  EXPECT_EQ(t.Value("out", 300), "0");  // -0.9 km/h is not standstill
}

TEST(SPBEngStartStop, PulseOnlyWhenTheEngineStopsAfterAnUninhibitedStart) {
  outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv op;
  Load(&op, opSPBEngStartStop_init_pkSafetyParkBrake_pkSPB_priv, opSPBEngStartStop_reset_pkSafetyParkBrake_pkSPB_priv);
  const bool running[] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const bool inhibit[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  std::string out;
  for (int i = 0; i < 10; ++i) {
    opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(running[i], inhibit[i], &op);
    out += op.out ? '1' : '0';
  }
  // Running from the first cycle is no start; the start at 4 stops at 6; the inhibited start at 8 does not count.
  EXPECT_EQ(out, "0000001000");
}

TEST(SPBRemoteCntrl, ReleaseAfter100msOfRemoteUntilCancelled) {
  outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv op;
  Load(&op, opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv, opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv);
  RootPlayer p;  // sets the cycle time
  p.Run(1);
  std::string open, close, ended;
  for (int i = 0; i < 20; ++i) {
    const bool remote = i >= 1 && i < 18;
    const bool request = i == 3 || (i >= 10 && i < 16);  // the first edge comes before 100 ms
    const bool cancel = i == 14;
    opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(remote, request, cancel, &op);
    open += op.open ? '1' : '0';
    close += op.close ? '1' : '0';
    ended += op.remote_ended ? '1' : '0';
  }
  EXPECT_EQ(open, "00000000001111000000");
  EXPECT_EQ(close, "01111111110000111100");
  EXPECT_EQ(ended, "00000000000000000010");
  // As the root calls it: everything stays false.
  Load(&op, opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv, opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv);
  for (int i = 0; i < 5; ++i) opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_false, kcg_false, i == 2, &op);
  EXPECT_FALSE(op.open || op.close || op.remote_ended);
}

TEST(CheckFNRSwitchedAndLockSymbol, EdgesAndOneSecondSymbol) {
  RootPlayer p;
  p.Run(1);
  outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv fnr;
  Load(&fnr, opCheckFNRSwitched_init_pkSafetyParkBrake_pkSPB_priv, opCheckFNRSwitched_reset_pkSafetyParkBrake_pkSPB_priv);
  const int dirs[] = {0, 1, 1, -1, 0, -1, 2};
  std::string out;
  for (int d : dirs) {
    opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(d, &fnr);
    out += fnr.out ? '1' : '0';
  }
  EXPECT_EQ(out, "0100010");
  outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv sym;
  Load(&sym, opSPBLockSelSymbBlink_init_pkSafetyParkBrake_pkSPB_priv, opSPBLockSelSymbBlink_reset_pkSafetyParkBrake_pkSPB_priv);
  int shown = 0;
  for (int i = 0; i < 100; ++i) {
    opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(kcg_true, i >= 5, &sym);
    shown += sym.out ? 1 : 0;
  }
  // 1000 ms of 15 ms cycles after the edge, then off while still selected.
  EXPECT_GE(shown, 66);
  EXPECT_LE(shown, 68);
  EXPECT_FALSE(sym.out);
}

struct OverrideRoot {
  outC_opSPBOverride_pkSPBOverride op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opSPBOverride_init_pkSPBOverride, opSPBOverride_reset_pkSPBOverride); },
            [this](RootPlayer& p) {
              opSPBOverride_pkSPBOverride(p.InBool("present"), p.InBool("req"), p.InBool("blocked"), p.InBool("cond"),
                                          p.InReal("v"), p.InInt("mode"), &op);
              p.Record("ovr", static_cast<bool>(op.override));
              p.Record("any", static_cast<bool>(op.any_message));
            }};
  }
};

TEST(SPBOverride, Mode108At50kmhAfter300msAndTheThreeMessages) {
  RootPlayer p;
  OverrideRoot root;
  p.SetRoot(root.Make());
  p.script().Set("present", 0, 1).Set("cond", 0, 1).Set("v", 0, 50).Set("mode", 5, 108).Set("mode", 40, 0)
      .Set("v", 50, -120).Set("mode", 50, 108).Set("mode", 80, 0).Set("blocked", 90, 1).Set("blocked", 170, 0)
      .Set("present", 180, 0);
  p.Run(260);
  const auto& t = p.table();
  EXPECT_EQ(t.Column("ovr", 5, 21), Repeat("0", 20) + " 1");  // 300 ms
  EXPECT_EQ(t.Value("puts", 25), "0000A158+");
  EXPECT_EQ(t.Value("puts", 40), "0000A158-");
  // Backward at 120 km/h is as fast as forward: no override while the condition holds.
  EXPECT_EQ(t.Column("ovr", 50, 30), Repeat("0", 30));
  // Blocked without a request for 1000 ms, then a missing switch for 1000 ms.
  EXPECT_EQ(t.RowsWhere("puts", "0000A157+"), std::vector<int>{156});
  EXPECT_EQ(t.Column("any", 156, 14), Repeat("1", 14));
  EXPECT_EQ(t.Value("puts", 170), "0000A157-");
  EXPECT_EQ(t.RowsWhere("puts", "0000A156+"), std::vector<int>{246});
  EXPECT_EQ(t.Column("any", 140, 7), Repeat("0", 7));
}

TEST(PBcheckActivate, DueStampClampAndRequests) {
  RootPlayer p;
  p.SetParameter("CDSPBCheckInterval", 100);  // 6000 time units
  p.Run(1);
  struct Case {
    bool passed;
    int stored, now;
    bool due;
    int stamp;
  } cases[] = {{false, 1000, 7000, false, 1000}, {false, 1000, 7001, true, 1000},
               {false, 9000, 8000, false, 8000},  // a stamp above now is renewed as now
               {false, -5, 8000, true, 0},       {true, 100, 8000, true, 8000},
               {false, INT_MIN, INT_MAX, true, 0}};  // 64-bit difference, no wrap
  for (const Case& c : cases) {
    outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv op;
    Load(&op, opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv, opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv);
    opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(c.passed, c.stored, c.now, kcg_false, &op);
    EXPECT_EQ(static_cast<bool>(op.due), c.due) << c.stored << " " << c.now;
    EXPECT_EQ(op.stamp, c.stamp) << c.stored << " " << c.now;
  }
  // A stamp request held 5 s renews the stamp once.
  outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv op;
  Load(&op, opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv, opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv);
  int renewed = 0;
  for (int i = 0; i < 400; ++i) {
    opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(kcg_false, 10, 500, kcg_true, &op);
    if (op.stamp == 500) {
      ++renewed;
      EXPECT_GE(i * 15, 4985);
    }
  }
  EXPECT_EQ(renewed, 1);
}

}  // namespace
}  // namespace safety_test
