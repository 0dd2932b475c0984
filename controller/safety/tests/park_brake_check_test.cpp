// Holding check of the safety park brake: pass, fail, block, cancel, production command, the
// service flags and retained stamps and counters, on scripted signals and on the plant.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "platform/qtx_values.h"
#include "safety/pkSafetyParkBrake.h"
#include "safety_roots.h"
#include "spb_plant.h"

namespace safety_test {
namespace {

// Retained cells of the stamps and counters, as the machine's root keeps them.
enum { kStampFwd = 40, kStampBwd = 41, kCountFwd = 42, kCountBwd = 43 };

struct CheckRoot {
  outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv op;
  safety_testing::ParkBrakePlant* plant = nullptr;

  RootPlayer::Root Make() {
    return {[this] { Load(&op, opSPBCheck_init_pkSafetyParkBrake_pkSPB_priv, opSPBCheck_reset_pkSafetyParkBrake_pkSPB_priv); },
            [this](RootPlayer& p) {
              const int direction = p.InInt("dir");
              float pressure = p.InReal("p");
              float speed = p.InReal("v");
              if (plant) {
                plant->Step(p.InBool("drive"), 250.0f, 4.0f, op.CheckHoldBrake, direction, 15);
                pressure = plant->pressure();
                speed = plant->speed();
                p.Record("pp", pressure);
                p.Record("pv", speed);
              }
              if (p.InBool("nan_p")) pressure = std::numeric_limits<float>::quiet_NaN();
              opSPBCheck_pkSafetyParkBrake_pkSPB_priv(
                  pressure, p.InInt("block"), 0.0f, p.InBool("arm"), speed, p.InBool("closed"),
                  RetainRead_Int_QTX_Lib(kStampFwd), RetainRead_Int_QTX_Lib(kStampBwd), p.InInt("now"), 0.0f,
                  p.InBool("release"), direction, RetainRead_Int_QTX_Lib(kCountFwd), RetainRead_Int_QTX_Lib(kCountBwd),
                  p.InBool("lmsv"), p.InInt("lms"), p.InBool("perdir"), &op);
              RetainWrite_Int_QTX_Lib(kStampFwd, op.StampFwd);
              RetainWrite_Int_QTX_Lib(kStampBwd, op.StampBwd);
              RetainWrite_Int_QTX_Lib(kCountFwd, op.CountFwd);
              RetainWrite_Int_QTX_Lib(kCountBwd, op.CountBwd);
              p.Record("act", static_cast<bool>(op.CheckActive));
              p.Record("hold", static_cast<bool>(op.CheckHoldBrake));
              p.Record("end", static_cast<bool>(op.CheckEndPulse));
              p.Record("pass", static_cast<bool>(op.PassPulse));
              p.Record("fail", static_cast<bool>(op.FailBrakeClosed));
              p.Record("sf", op.StampFwd);
              p.Record("sb", op.StampBwd);
              p.Record("cf", op.CountFwd);
              p.Record("cb", op.CountBwd);
            }};
  }
};

void Parameters(RootPlayer& p) {
  p.SetParameter("CRSPBCheckVelocityMax", 2);
  p.SetParameter("DRSPBCheckPressFWD", 200);
  p.SetParameter("DRSPBCheckPressBWD", 180);
  p.SetParameter("DRSPBCheckPressFWDProd", 300);
  p.SetParameter("DRSPBCheckPressBWDProd", 280);
  p.SetParameter("CDSPBCheckInterval", 10);  // 600 time units
}

// The driver's start: brake closed with 20 bar and the arming condition from cycle 1, release held
// until `start`, where the brake switch opens and the release ends.
void Start(RootPlayer& p, int start, int direction) {
  p.script().Set("now", 0, 1000).Set("perdir", 0, 1).Set("dir", 0, direction).Set("closed", 0, 1)
      .Set("p", 0, 20).Set("arm", 1, 1).Set("release", 1, 1).Set("release", start, 0).Set("closed", start, 0);
}

TEST(SPBCheck, PassRenewsTheDirectionsStampCountsAndPulses) {
  struct Case {
    int direction;
    bool per_direction;
    const char *sf, *sb, *cf, *cb;
  } cases[] = {{1, true, "1000", "0", "1", "0"}, {-1, true, "0", "1000", "0", "1"},
               {1, false, "1000", "1000", "1", "0"}};
  for (const Case& c : cases) {
    RootPlayer p;
    Parameters(p);
    CheckRoot root;
    p.SetRoot(root.Make());
    Start(p, 5, c.direction);
    p.script().Set("perdir", 0, c.per_direction).Set("p", 8, 220);  // above both thresholds
    p.Run(40);
    const auto& t = p.table();
    // Active from the start until the pressure held 50 ms; the brake is held meanwhile.
    EXPECT_EQ(t.Column("act", 4, 10), "0 1 1 1 1 1 1 0 0 0") << c.direction;
    // The brake stays held after the end until the driver closes it again.
    EXPECT_EQ(t.Column("hold", 4, 10), "0 1 1 1 1 1 1 1 1 1");
    EXPECT_EQ(t.RowsWhere("pass", "1"), std::vector<int>{11});
    EXPECT_EQ(t.Column("end", 11, 8), "1 1 1 1 1 1 1 0");  // 100 ms
    // The stamp is renewed in the cycle after the end; the counter with the pass pulse.
    EXPECT_EQ(t.Value("sf", 12), c.sf);
    EXPECT_EQ(t.Value("sb", 12), c.sb);
    EXPECT_EQ(t.Value("cf", 39), c.cf);
    EXPECT_EQ(t.Value("cb", 39), c.cb);
    EXPECT_EQ(t.RowsWhere("puts", "0000A154+"), std::vector<int>{});
  }
}

TEST(SPBCheck, MovementFailsLatchesTheMessageUntilALaterPass) {
  RootPlayer p;
  Parameters(p);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  // Rolling at 2 km/h (the maximum) for 250 ms ends the check failed.
  p.script().Set("p", 8, 100).Set("v", 8, 2).Set("v", 40, 0).Set("closed", 45, 1).Set("closed", 50, 0)
      .Set("p", 50, 20);
  // A second check (forced by the display flag, since the latch withdraws the due date) passes.
  p.script().Set("release", 55, 1).Set("closed", 55, 1).Set("release", 60, 0).Set("closed", 60, 0)
      .Set("p", 65, 220);
  p.SetParameter("MXSPBCheckActivate", 0);
  p.Run(100);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("act", 23), "1");
  EXPECT_EQ(t.Value("act", 24), "0");  // the 17th cycle at 2 km/h: 255 ms
  EXPECT_EQ(t.Value("pass", 24), "0");
  EXPECT_EQ(t.Value("puts", 24), "0000A154+");
  EXPECT_EQ(t.Value("sf", 30), "0");
  EXPECT_EQ(t.Column("fail", 44, 3), "0 1 1");  // the latch shown while the brake is closed
  // The latch makes nothing due: the second start does not happen without the service flag.
  EXPECT_EQ(t.Column("act", 60, 10), Repeat("0", 10));
  EXPECT_EQ(t.Value("cf", 99), "0");
}

TEST(SPBCheck, TheServiceFlagStartsACheckAndALaterPassClearsTheFailure) {
  RootPlayer p;
  Parameters(p);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  p.script().Set("p", 8, 100).Set("v", 8, 3).Set("v", 30, 0).Set("p", 30, 20).Set("release", 40, 1)
      .Set("closed", 40, 1).Set("release", 45, 0).Set("closed", 45, 0).Set("p", 50, 220);
  p.Run(30);
  EXPECT_EQ(p.table().Value("puts", 24), "0000A154+");
  p.SetParameter("MXSPBCheckActivate", 1);
  p.Run(50);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("act", 45), "1");
  EXPECT_EQ(t.RowsWhere("pass", "1"), std::vector<int>{53});
  EXPECT_EQ(t.Value("puts", 53), "0000A154-");
  // The flag's rising edge sets the stored stamp to 0 (due at once); the pass renews it.
  EXPECT_EQ(t.Value("sf", 30), "0");
  EXPECT_EQ(t.Value("sf", 54), "1000");
  EXPECT_EQ(t.Value("cf", 79), "1");
}

TEST(SPBCheck, SimulatedOpenBrakeRunsTheCheckWithoutHoldingTheBrake) {
  RootPlayer p;
  Parameters(p);
  p.SetParameter("MXSPBCheckSimOpenPB", 1);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  p.Run(8);
  EXPECT_EQ(p.table().Column("act", 4, 4), "0 1 1 1");
  EXPECT_EQ(p.table().Column("hold", 4, 4), "0 0 0 0");
}

TEST(SPBCheck, BlocksCancelsAndStartConditions) {
  struct Case {
    const char* name;
    const char* signal;
    int from;
    double value;
    const char* act;  // cycles 4 .. 11
    bool end_pulse;
  } cases[] = {
      {"block ends it", "block", 8, 3, "0 1 1 1 0 0 0 0", false},
      {"failed pressure ends it", "nan_p", 8, 1, "0 1 1 1 0 0 0 0", false},
      {"no start while moving", "v", 0, 2, "0 0 0 0 0 0 0 0", false},
      {"no start with the brake closed", "closed", 5, 1, "0 0 0 0 0 0 0 0", false},
      {"brake closed ends it", "closed", 8, 1, "0 1 1 1 0 0 0 0", false},
  };
  for (const Case& c : cases) {
    RootPlayer p;
    Parameters(p);
    CheckRoot root;
    p.SetRoot(root.Make());
    Start(p, 5, 1);
    p.script().Set("p", 6, 150).Set(c.signal, c.from, c.value).Set("p", 10, 220);
    p.Run(40);
    const auto& t = p.table();
    EXPECT_EQ(t.Column("act", 4, 8), c.act) << c.name;
    EXPECT_EQ(t.RowsWhere("pass", "1"), std::vector<int>{}) << c.name;
    EXPECT_EQ(t.Value("sf", 39), "0") << c.name;
    EXPECT_EQ(t.Value("cf", 39), "0") << c.name;
    EXPECT_EQ(t.RowsWhere("puts", "0000A154+"), std::vector<int>{}) << c.name;
  }
}

TEST(SPBCheck, ACancelInADirectionWithNothingDueGivesNoEndPulse) {
  RootPlayer p;
  Parameters(p);
  p.SetParameter("MXSPBCheckActivate", 1);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  p.Run(10);
  // Forward was passed long ago? No: the flag makes it start; dropping the flag leaves the
  // stored stamp 0 from the flag's edge, so forward stays due; backward is not due with a fresh
  // stamp, and selecting it with low pressure cancels.
  RetainWrite_Int_QTX_Lib(kStampBwd, 1000);
  p.SetParameter("MXSPBCheckActivate", 0);
  p.script().Set("dir", 10, -1);
  p.Run(20);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("act", 9), "1");
  EXPECT_EQ(t.Value("act", 10), "0");
  EXPECT_EQ(t.Column("end", 10, 10), Repeat("0", 10));
  EXPECT_EQ(t.Column("hold", 10, 3), "0 0 0");
}

TEST(SPBCheck, ProductionCommandStartsWithoutADueDateAndUsesItsThresholds) {
  RootPlayer p;
  Parameters(p);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  // Just checked: nothing is due.
  RetainWrite_Int_QTX_Lib(kStampFwd, 1000);
  RetainWrite_Int_QTX_Lib(kStampBwd, 1000);
  p.script().Set("lmsv", 0, 1).Set("lms", 0, 5000).Set("p", 8, 250).Set("p", 20, 320);
  p.Run(40);
  const auto& t = p.table();
  // 250 bar is above the normal threshold but not the production one (300).
  EXPECT_EQ(t.Column("act", 4, 17), "0 " + Repeat("1", 16));
  EXPECT_EQ(t.RowsWhere("pass", "1"), std::vector<int>{23});
}

TEST(SPBCheck, WithoutTheProductionCommandNothingDueStartsNothing) {
  RootPlayer q;
  Parameters(q);
  CheckRoot root2;
  q.SetRoot(root2.Make());
  Start(q, 5, 1);
  RetainWrite_Int_QTX_Lib(kStampFwd, 1000);
  RetainWrite_Int_QTX_Lib(kStampBwd, 1000);
  q.script().Set("lmsv", 0, 0).Set("lms", 0, 5000).Set("p", 8, 250);
  q.Run(20);
  EXPECT_EQ(q.table().Column("act", 4, 8), Repeat("0", 8));
}

TEST(SPBCheck, BackwardRollingIsMovement) {
  RootPlayer p;
  Parameters(p);
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, -1);
  // A signed backward speed: its magnitude counts, so the brake rolling backward fails.
  p.script().Set("p", 8, 100).Set("v", 8, -3);
  p.Run(40);
  EXPECT_EQ(p.table().Value("puts", 24), "0000A154+");
  EXPECT_EQ(p.table().RowsWhere("pass", "1"), std::vector<int>{});
}

TEST(SPBCheck, CountersSaturate) {
  RootPlayer q;
  Parameters(q);
  CheckRoot root2;
  q.SetRoot(root2.Make());
  RetainWrite_Int_QTX_Lib(kCountFwd, INT_MAX);
  Start(q, 5, 1);
  q.script().Set("p", 8, 220);
  q.Run(20);
  EXPECT_EQ(q.table().RowsWhere("pass", "1"), std::vector<int>{11});
  EXPECT_EQ(q.table().Value("cf", 19), std::to_string(INT_MAX));
}

TEST(SPBCheck, APassedDirectionIsDueAgainOnlyAfterTheInterval) {
  RootPlayer p;
  Parameters(p);  // 600 time units
  CheckRoot root;
  p.SetRoot(root.Make());
  Start(p, 5, 1);
  p.script().Set("p", 8, 220).Set("p", 30, 20).Set("closed", 30, 1);
  // Hours later (time unit: a minute), within the interval: the start procedure starts nothing.
  p.script().Set("now", 40, 1500).Set("release", 40, 1).Set("release", 45, 0).Set("closed", 45, 0);
  // Past it: the same procedure starts the check.
  p.script().Set("closed", 60, 1).Set("now", 60, 1601).Set("release", 60, 1).Set("release", 65, 0)
      .Set("closed", 65, 0);
  p.Run(70);
  const auto& t = p.table();
  EXPECT_EQ(t.RowsWhere("pass", "1"), std::vector<int>{11});
  EXPECT_EQ(t.Value("sf", 50), "1000");
  EXPECT_EQ(t.Column("act", 44, 5), "0 0 0 0 0");
  EXPECT_EQ(t.Column("act", 64, 3), "0 1 1");
}

TEST(SPBCheckClosedLoop, AWeakBrakeFailsAGoodOnePassesAndStampsSurviveAPowerCycle) {
  for (bool weak : {true, false}) {
    RootPlayer p;
    Parameters(p);
    safety_testing::ParkBrakePlant plant;
    plant.SetWeak(weak);
    CheckRoot root;
    root.plant = &plant;
    p.SetRoot(root.Make());
    p.script().Set("now", 0, 1000).Set("perdir", 0, 1).Set("dir", 0, 1).Set("closed", 0, 1).Set("drive", 1, 1)
        .Set("drive", 4, 0).Set("arm", 1, 1).Set("release", 1, 1).Set("release", 5, 0).Set("closed", 5, 0)
        .Set("drive", 6, 1).Set("drive", 120, 0);
    p.Run(130);
    const auto& t = p.table();
    if (weak) {
      EXPECT_FALSE(t.RowsWhere("puts", "0000A154+").empty()) << t.Print(0, 60);
      EXPECT_EQ(t.Value("cf", 129), "0");
      EXPECT_EQ(t.Value("sf", 129), "0");
    } else {
      EXPECT_EQ(t.RowsWhere("puts", "0000A154+"), std::vector<int>{}) << t.Print(0, 80);
      EXPECT_EQ(t.Value("cf", 129), "1");
      EXPECT_EQ(t.Value("sf", 129), "1000");
      // Key off and on: the stamp and counter come back from retain memory, nothing is due.
      p.PowerCycle();
      p.script().Set("now", 0, 1500);
      p.Run(3);
      EXPECT_EQ(RetainRead_Int_QTX_Lib(kCountFwd), 1);
      EXPECT_EQ(RetainRead_Int_QTX_Lib(kStampFwd), 1000);
    }
  }
}

}  // namespace
}  // namespace safety_test
