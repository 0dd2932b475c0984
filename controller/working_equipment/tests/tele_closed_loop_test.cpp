// The telescopic boom's operators on the boom plant: extending and lowering a heavy load at full
// requests, a sensing fault, and a load-moment system whose alive counter fails.
//
// The root stands in for the machine's: the load-moment system's link decides whether the load
// moment can be trusted (error state 101 while no load-moment source is active or the plant's
// sensing is faulty), the filtered load moment feeds the deactivation and the telescope operator,
// and the blocking outputs stop the movements the way the safety functions do: an overload stops
// extending and (below or above 35 degrees) lowering; with a sensing fault lift and telescope stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tele_roots.h"
#include "we_tele_plant.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkWETele.h"

namespace we_test {
namespace {

constexpr float kDt = 0.015f;

struct BoomRoot {
  we_testing::TelePlant plant;
  we_testing::LoadMomentPeer peer;
  we_testing::LoadMomentCells cells;
  outC_VXRConnection link;
  outC_TeleLMFilt_pkSIWEFunctions filter;
  outC_TeleLLMCDeactivated_pkSIWEFunctions deactivation;
  outC_opWETele tele;
  outC_ValveControl_pkValveControl lift_valve;
  float previous_lift = 0;
  float max_lm = 0;
  float max_tele_request = 0;
  bool safety = true;  // the blocking outputs act

  BoomRoot() { peer.StartAt(15); }

  RootPlayer::Root Make() {
    return {[this] {
              Load(&link, VXRConnection_init, VXRConnection_reset);
              Load(&filter, TeleLMFilt_init_pkSIWEFunctions, TeleLMFilt_reset_pkSIWEFunctions);
              Load(&deactivation, TeleLLMCDeactivated_init_pkSIWEFunctions,
                   TeleLLMCDeactivated_reset_pkSIWEFunctions);
              Load(&tele, opWETele_init, opWETele_reset);
              Load(&lift_valve, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl);
            },
            [this](RootPlayer& p) { Cycle(p); }};
  }

  void Cycle(RootPlayer& p) {
    if (p.InBool("fault")) plant.sensing_fault = true;
    peer.Tick(p.ClockMs(), p.rt().Memory());
    auto& memory = p.rt().Memory();
    VXRConnection(false, 0, memory.ReadByte(ctl_host::Area::X, 0, cells.presence) != 0,
                  memory.ReadInt(ctl_host::Area::D, 0, cells.value),
                  memory.ReadInt(ctl_host::Area::D, 0, cells.counter), false, &link);
    const bool sensing_fault = plant.sensing_fault || !link.lm_active;
    const int error = sensing_fault ? 101 : 0;
    TeleLMFilt_pkSIWEFunctions(plant.MeasuredLoadMoment(), 0, &filter);
    const float lm = filter.out;
    const float angle = plant.BoomAngleDeg();
    const bool ti = plant.IndicatorSwitch();
    const float lift_request = p.InReal("lift"), tele_request = p.InReal("t");
    TeleLLMCDeactivated_pkSIWEFunctions(lm, p.InBool("key"), ti, angle, error, lift_request, tele_request, 0,
                                        &deactivation);
    opWETele(tele_request, 0, false, error, lm, lm, lift_request, angle, ti, deactivation.deactivated, 1800,
             previous_lift, 0, 0, 0, plant.base.lift.pressure, plant.base.lift.pressure, false, &tele);

    // The lift request as the equipment operator limits it.
    float lift = std::clamp(tele.limited_lift_request, -tele.lift_dn_limit, tele.lift_up_limit);
    float tele_up = tele.curr_up, tele_dn = tele.curr_dn;
    if (!safety) {
    } else if (deactivation.state == 101 && deactivation.overload_block) {
      lift = 0;
      tele_up = tele_dn = 0;
    } else {
      if (deactivation.lift_block_low || deactivation.lift_block_high) lift = std::max(lift, 0.0f);
      if (deactivation.overload_block) tele_up = 0;
    }
    previous_lift = lift;
    ValveControl_pkValveControl(lift, false, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 500, 1000, 200, 500,
                                1000, 100, 100, 0, 0, 0, 0, &lift_valve);
    plant.Step(lift_valve.CurrUp, lift_valve.CurrDn, 0, 0, tele_up, tele_dn, kDt);

    max_lm = std::max(max_lm, plant.LoadMoment());
    max_tele_request = std::max(max_tele_request, tele.previous_tele_request);
    p.Record("lm", plant.LoadMoment());
    p.Record("angle", angle);
    p.Record("ext", plant.telescope.position);
    p.Record("lift", plant.base.lift.position);
    p.Record("treq", tele.previous_tele_request);
    p.Record("error", error);
    p.Record("block", deactivation.overload_block);
  }
};

void Start(RootPlayer& p, BoomRoot& root) {
  TeleParameters(p);
  TeleTables(p);
  p.SetRoot(root.Make());
}

// The load moment at which the telescope's speed from its table (and the fallback below it) first
// reaches 0, scanned in steps of 0.1 %.
float TelescopeStopMoment() {
  RootPlayer p;
  TeleParameters(p);
  TeleTables(p);
  float stop = -1;
  p.SetRoot(StepRoot([] {}, [&stop](RootPlayer&) {
    for (int step = 0; step <= 1500 && stop < 0; ++step) {
      outC_LMRSTele_pkWETele limit;
      Load(&limit, LMRSTele_init_pkWETele, LMRSTele_reset_pkWETele);
      const float lm = 50.0f + 0.1f * static_cast<float>(step);
      LMRSTele_pkWETele(100, lm, 0, false, 100, 100, &limit);
      if (limit.speed <= 0.0f) stop = lm;
    }
  }));
  p.Run(1);
  return stop;
}

// The load moment may pass where the tables stop the telescope (or where the overload block stops
// the lowering, at 100 %) only by what the boom travels while the valve closes.
float Bound() {
  const float stop = TelescopeStopMoment();
  EXPECT_NEAR(stop, 100.0f, 0.05f);
  return std::max(stop, 100.0f) + 1.0f;
}

TEST(TeleClosedLoop, ExtendingAHeavyLoadStopsAtTheLoadMomentBound) {
  const float bound = Bound();
  for (bool limits : {true, false}) {
    RootPlayer p;
    BoomRoot root;
    root.plant.payload_kg = 1500;
    root.plant.base.lift.position = 23;  // about 10 degrees
    root.safety = limits;
    Start(p, root);
    p.SetParameter("CXWETeleLMMCDisable", !limits);
    p.script().Set("t", 10, 100);
    p.Run(1500);
    if (limits) {
      EXPECT_LE(root.max_lm, bound);
      EXPECT_GT(root.max_lm, 90.0f);
      EXPECT_LT(root.plant.telescope.position, 100.0f);
    } else {
      EXPECT_GT(root.max_lm, 115.0f);  // nothing held the telescope back
    }
  }
}

TEST(TeleClosedLoop, LoweringAHeavyLoadStopsAtTheLoadMomentBound) {
  const float bound = Bound();
  RootPlayer p;
  BoomRoot root;
  root.plant.payload_kg = 1500;
  root.plant.telescope.position = 60;
  root.plant.base.lift.position = 85;  // about 50 degrees
  Start(p, root);
  ASSERT_LT(root.plant.LoadMoment(), 80.0f);
  p.script().Set("lift", 10, -100);
  p.Run(2000);
  EXPECT_LE(root.max_lm, bound);
  EXPECT_GT(root.max_lm, 90.0f);
  EXPECT_GT(root.plant.BoomAngleDeg(), 0.0f);
}

TEST(TeleClosedLoop, ASensingFaultBlocksLiftAndTelescopeUntilRestThenAllowsHalfSpeed) {
  RootPlayer p;
  BoomRoot root;
  root.plant.payload_kg = 500;
  Start(p, root);
  // Extending and lifting; the sensing fails at 3 s; the operator lets go at 6 s, holds the key and
  // extends again at 7 s.
  p.script().Set("t", 10, 100).Set("lift", 10, 60).Set("fault", 200, 1).Set("t", 400, 0).Set("lift", 400, 0)
      .Set("key", 420, 1).Set("t", 470, 100);
  p.Run(700);
  EXPECT_EQ(p.table().Value("error", 199), "0");
  EXPECT_EQ(p.table().Value("error", 200), "101");
  // Blocked from the cycle after the fault until the levers are at rest with the key.
  const double ext = Num(p, "ext", 215), lift = Num(p, "lift", 215);
  EXPECT_LT(Num(p, "ext", 200), 100);
  EXPECT_NEAR(Num(p, "ext", 399), ext, 0.05);
  EXPECT_NEAR(Num(p, "lift", 399), lift, 0.05);
  EXPECT_EQ(p.table().Value("block", 399), "1");
  EXPECT_EQ(p.table().Value("block", 420), "0");
  // Extending again with the key held (the control counts as deactivated): at half speed.
  EXPECT_GT(Num(p, "ext", 699), ext + 1);
  for (int row = 470; row < 700; ++row) EXPECT_LE(Num(p, "treq", row), 50 + 1e-3) << row;
  EXPECT_NEAR(Num(p, "treq", 699), 50, 1e-3);
}

TEST(TeleClosedLoop, AFailingAliveCounterEndsTheSourceWithinOnePulse) {
  RootPlayer p;
  BoomRoot root;
  root.plant.payload_kg = 500;
  // The counter sticks from the peer's step at 15 + 2 x 2500 ms on.
  root.peer.FaultAt(we_testing::LoadMomentPeer::Fault::kStuck, 5015);
  Start(p, root);
  p.script().Set("t", 10, 100);
  p.Run(700);
  const auto faulted = p.table().RowsWhere("error", "101");
  ASSERT_FALSE(faulted.empty());
  // Row 0 (before the system came up) aside, the first fault follows within one pulse (2520 ms).
  int first = -1;
  for (int row : faulted)
    if (row > 0) {
      first = row;
      break;
    }
  ASSERT_GT(first, 5015 / 15);
  EXPECT_LE(first * 15 - 5015, 2520 + 15);
  EXPECT_LE(Num(p, "treq", 699), 55 + 1e-3);
}

}  // namespace
}  // namespace we_test
