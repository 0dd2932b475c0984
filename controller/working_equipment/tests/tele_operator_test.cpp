// The telescopic boom operator: the switches of the load-moment control and the pressure-difference
// function, the automatic retraction, the move-begin currents, frozen operators that resume, and a
// load moment that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "tele_roots.h"
#include "working_equipment/pkWETele.h"

namespace we_test {
namespace {

struct TeleRoot {
  outC_opWETele op;
  std::function<void(const outC_opWETele&)> check;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opWETele_init, opWETele_reset); },
            [this](RootPlayer& p) {
              const float t = p.InReal("t");
              const float lift = p.InReal("lift");
              if (p.InBool("reset")) opWETele_reset(&op);
              opWETele(t, 0, false, p.InInt("e"), 0, p.InReal("lm"), lift, p.InReal("g"), p.InBool("ti"),
                       p.InBool("off"), p.InReal("n"), p.InReal("plift"), p.InReal("pbuck"), p.InReal("pbd"),
                       p.InReal("pbu"), p.InReal("pld"), p.InReal("plu"), p.InBool("auto"), &op);
              p.Record("up", op.curr_up);
              p.Record("dncur", op.curr_dn);
              p.Record("tele", op.previous_tele_request);
              p.Record("retr", op.retraction.out);
              p.Record("lreq", op.limited_lift_request);
              p.Record("uplim", op.lift_up_limit);
              p.Record("dnlim", op.lift_dn_limit);
              p.Record("buck", op.bucket_reduction);
              p.Record("buckdn", op.bucket_dn_limit);
              p.Record("cc", op.cc_limit);
              p.Record("ptele", op.delta_p.relation.p_tele);
              if (check) check(op);
            }};
  }
};

void Start(RootPlayer& p, TeleRoot& root) {
  TeleParameters(p);
  TeleTables(p);
  p.script().Set("g", 0, 30).Set("n", 0, 1700).Set("lm", 0, 50);
  p.SetRoot(root.Make());
}

TEST(TeleOperator, EachCycleUsesThisCyclesReductionsAndLimits) {
  RootPlayer p;
  TeleRoot root;
  Start(p, root);
  int checked = 0;
  root.check = [&checked](const outC_opWETele& op) {
    // The lift-down limit is the smaller of the load-moment and pressure-difference limits, and the
    // telescope request the retraction output scaled onto this cycle's limits.
    EXPECT_FLOAT_EQ(op.lift_dn_limit, std::min(op.lift_limit.dn_limit, op.delta_p.lift_dn_limit));
    const float extend = std::min(op.tele_limit.extend_ramp.out, op.delta_p.tele_reduction);
    const float retract = std::min(op.tele_limit.retract_ramp.out, op.delta_p.tele_reduction_2);
    const float r = op.retraction.out;
    EXPECT_FLOAT_EQ(op.previous_tele_request, r >= 0 ? r * extend / 100 : r * retract / 100);
    ++checked;
  };
  // A heavy lift against a telescope at rest, then retracting while the load moment climbs.
  p.script().Set("t", 0, 80).Set("plift", 0, 70).Set("plu", 0, 220).Set("t", 30, -100).Set("lm", 40, 96);
  p.Run(80);
  EXPECT_EQ(checked, 80);
  EXPECT_LT(Num(p, "dnlim", 79), 100);
}

TEST(TeleOperator, AfterAResetThePressureFunctionSeesNoPreviousTelescopeRequest) {
  RootPlayer p;
  TeleRoot root;
  Start(p, root);
  // Retracting fully: the pressure function sees it from the second cycle on and lowers the
  // lift-down limit; in the first cycle after a reset it sees a telescope at rest.
  p.script().Set("t", 0, -100).Set("plift", 0, 30).Set("reset", 40, 1).Set("reset", 41, 0);
  p.Run(42);
  EXPECT_NEAR(Num(p, "ptele", 0), 0, 1e-6);
  EXPECT_NEAR(Num(p, "ptele", 1), FD_PressTele_pkWETele(-1, 30), 1e-4);
  EXPECT_NEAR(Num(p, "dnlim", 39), 60, 1e-3);
  EXPECT_NEAR(Num(p, "ptele", 40), 0, 1e-6);
  EXPECT_NEAR(Num(p, "dnlim", 40), 100, 1e-4);
  EXPECT_NEAR(Num(p, "ptele", 41), FD_PressTele_pkWETele(-1, 30), 1e-4);
}

TEST(TeleOperator, DisabledLoadMomentControlPassesTheRequestsUnlimited) {
  RootPlayer p;
  TeleRoot root;
  Start(p, root);
  p.SetParameter("CXWETeleLMMCDisable", 1);
  p.script().Set("lm", 0, 99).Set("t", 3, 80).Set("lift", 0, 90).Set("auto", 10, 1).Set("t", 20, -100);
  p.Run(30);
  for (int row : {3, 12, 20}) {
    // No ramp, no retraction, no load-moment limit.
    EXPECT_EQ(p.table().Value("tele", row), p.table().Value("t", row)) << row;
    EXPECT_NEAR(Num(p, "lreq", row), 90, 1e-4);
    EXPECT_NEAR(Num(p, "uplim", row), 100, 1e-4);
  }
  // The lift-down limit is the pressure function's alone: 100, then the retraction's.
  EXPECT_NEAR(Num(p, "dnlim", 19), 100, 1e-4);
  EXPECT_NEAR(Num(p, "dnlim", 29), root.op.delta_p.lift_dn_limit, 1e-4);
  EXPECT_LT(Num(p, "dnlim", 29), 100);
}

TEST(TeleOperator, WithoutThePressureFunctionItsLimitsAreOpenAlsoForTheTelescope) {
  for (bool enabled : {true, false}) {
    RootPlayer p;
    TeleRoot root;
    Start(p, root);
    p.SetParameter("DXWETeleFD_Enable", enabled);
    // Lifting and tilting against high pressures while extending: every reduction acts.
    p.script().Set("t", 0, 100).Set("plift", 0, 100).Set("pbuck", 0, 100).Set("plu", 0, 250).Set("pbu", 0, 200);
    p.Run(60);
    if (enabled) {
      EXPECT_LT(Num(p, "buck", 59), 100);
      EXPECT_LT(Num(p, "buckdn", 59), 100);
      EXPECT_LT(Num(p, "cc", 59), 100);
      EXPECT_LT(Num(p, "tele", 59), 99);
    } else {
      for (const char* column : {"buck", "buckdn", "cc", "tele"}) EXPECT_NEAR(Num(p, column, 59), 100, 1e-4) << column;
    }
  }
}

TEST(TeleOperator, AutomaticRetractionRampsTowardsFullRetractionWhateverTheJoystick) {
  RootPlayer p;
  TeleRoot root;
  Start(p, root);
  // 900 ms for 100 % down: 1.667 % per cycle from the joystick's 80 %; the switch value once made.
  p.script().Set("t", 0, 80).Set("auto", 20, 1).Set("ti", 200, 1).Set("auto", 260, 0);
  p.Run(340);
  EXPECT_NEAR(Num(p, "retr", 19), 80, 1e-4);
  EXPECT_NEAR(Num(p, "retr", 20), 80 - 100.0 / 60, 1e-3);
  EXPECT_NEAR(Num(p, "retr", 20 + 107), -100, 1e-3);
  EXPECT_NEAR(Num(p, "retr", 199), -100, 1e-3);
  EXPECT_NEAR(Num(p, "retr", 259), -20, 1e-3);
  // Back to the joystick at the rising rate (600 ms) within the hold time, then passing.
  EXPECT_NEAR(Num(p, "retr", 260), -20 + 2.5, 1e-3);
  EXPECT_NEAR(Num(p, "retr", 339), 80, 1e-4);
  EXPECT_LT(Num(p, "tele", 150), 0);
}

TEST(TeleOperator, MoveBeginCurrentsByEngineSpeedAndBoomAngle) {
  RootPlayer p;
  TeleParameters(p);
  p.SetRoot(StepRoot([] {}, [](RootPlayer&) {
    // Up 560, down 540.
    struct Case {
      float n, g, lift, up, dn;
    } cases[] = {{900, 25, 0, 390, 540},    {1500, 25, 0, 380, 450},  {2500, 45, 0, 370, 410},
                 {600, 45, 0, 560, 440},    {3000, 20, 0, 370, 440},  {1500, 35, 0, 385, 437.5f},
                 {1200, 60, 0, 475, 432.5f}, {900, 25, 5, 470, 540},  {900, 25, 10, 550, 540},
                 {2500, 45, 40, 550, 410}};
    for (const Case& c : cases) {
      float up = 0, dn = 0;
      MBTeleValve_pkWETele(c.n, c.g, c.lift, &up, &dn);
      EXPECT_NEAR(up, c.up, 1e-3) << c.n << " " << c.g << " " << c.lift;
      EXPECT_NEAR(dn, c.dn, 1e-3) << c.n << " " << c.g << " " << c.lift;
    }
  }));
  p.Run(1);
}

TEST(TeleOperator, SwitchedOffOperatorsFreezeAndResumeWhereTheyStood) {
  RootPlayer p;
  TeleRoot root;
  Start(p, root);
  // Near full load the lifting limit falls to 6 %; then the load is gone while the control is off.
  p.script().Set("g", 0, 20).Set("lm", 0, 97).Set("lm", 20, 50);
  p.Run(20);
  EXPECT_NEAR(Num(p, "uplim", 19), 6, 1e-4);
  outC_LMRSLift_pkWETele frozen;
  std::memcpy(&frozen, &root.op.lift_limit, sizeof frozen);
  p.SetParameter("CXWETeleLMMCDisable", 1);
  p.Run(20);
  EXPECT_EQ(std::memcmp(&frozen, &root.op.lift_limit, sizeof frozen), 0);
  EXPECT_NEAR(Num(p, "uplim", 39), 100, 1e-4);
  // Back on: the limit rises from 6 at 600 ms for 100 %, as it would have without the pause.
  p.SetParameter("CXWETeleLMMCDisable", 0);
  p.Run(2);
  EXPECT_NEAR(Num(p, "uplim", 40), 6 + 2.5, 1e-4);
  EXPECT_NEAR(Num(p, "uplim", 41), 6 + 5, 1e-4);
}

TEST(TeleOperator, ALoadMomentThatIsNotANumberCountsAsASensingFault) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float lm : bad) {
    RootPlayer p;
    TeleRoot root;
    Start(p, root);
    root.check = [](const outC_opWETele& op) {
      for (float v : {op.curr_up, op.curr_dn, op.limited_lift_request, op.lift_up_limit, op.lift_dn_limit,
                      op.previous_tele_request, op.lift_limit.high_bound, op.lift_limit.dn_speed_min})
        EXPECT_TRUE(std::isfinite(v));
    };
    p.script().Set("lm", 0, 20).Set("lm", 5, lm).Set("lm", 40, 20).Set("lift", 0, -100).Set("t", 0, 100);
    p.Run(60);
    // 50 % from the tables: lifting, lowering and the telescope at 55 %, the lowering request
    // clipped to it.
    EXPECT_NEAR(Num(p, "uplim", 39), 55, 1e-3) << lm;
    EXPECT_NEAR(Num(p, "tele", 39), 55, 1e-3) << lm;
    EXPECT_NEAR(Num(p, "dnlim", 39), 55, 1e-3) << lm;
    EXPECT_NEAR(Num(p, "lreq", 39), -55, 1e-3) << lm;
    // Once the load moment is a number again the limits come from the tables.
    EXPECT_NEAR(root.op.lift_limit.up_speed, 100, 1e-4);
    EXPECT_NEAR(Num(p, "tele", 59), 100, 1e-3) << lm;
  }
}

// A cylinder pressure that is not a number keeps the last one that was: currents, reductions and
// limits run on as if the sensor had held its reading, and the pressure's sensor is flagged while
// it lasts.
TEST(TeleOperator, APressureThatIsNotANumberKeepsItsLastNumber) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  auto script = [](RootPlayer& p) {
    p.script().Set("t", 0, 80).Set("lift", 0, 60).Set("plift", 0, 70).Set("pbuck", 0, -40);
    p.script().Set("plu", 0, 220).Set("pld", 0, 90).Set("pbu", 0, 60).Set("pbd", 0, 150).Set("t", 30, -100);
  };
  const char* const columns[] = {"up", "dncur", "tele", "dnlim", "buck", "buckdn", "cc"};
  std::map<std::string, std::string> held;  // the run whose sensors held their readings
  {
    RootPlayer p;
    TeleRoot root;
    Start(p, root);
    script(p);
    p.Run(60);
    for (const char* column : columns) held[column] = p.table().Column(column);
  }
  for (float v : bad) {
    RootPlayer p;
    TeleRoot root;
    Start(p, root);
    script(p);
    p.script().Set("plu", 20, v).Set("plu", 50, 220).Set("pbd", 25, v).Set("pbd", 40, 150);
    p.Run(30);
    EXPECT_TRUE(root.op.pressure_faulty[3] && root.op.pressure_faulty[0] && !root.op.pressure_faulty[1]) << v;
    p.Run(30);
    EXPECT_FALSE(root.op.pressure_faulty[3] || root.op.pressure_faulty[0]) << v;
    for (const char* column : columns) EXPECT_EQ(p.table().Column(column), held[column]) << column << " " << v;
  }
}

}  // namespace
}  // namespace we_test
