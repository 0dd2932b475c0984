// The valve adjustment run by a service tool of ours on the working-equipment plant: the tool sets
// and drops the request bit, touches the joystick, changes the temperature and the status inputs;
// the plant's valve sides have hidden move-begin currents; the run-time stand-in stores (or refuses)
// the correction values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "root_player.h"
#include "safety/valve_adjustment.h"
#include "valve_adjustment_benchmark_root.h"
#include "we_plant.h"

namespace {

using machine_testing::Load;
using machine_testing::RootPlayer;

constexpr float kDt = 0.015f;
constexpr int kCells[4] = {VALVE_ADJ_CV_STEP_1, VALVE_ADJ_CV_STEP_2, VALVE_ADJ_CV_STEP_3, VALVE_ADJ_CV_STEP_4};
constexpr float kStart = 300, kEnd = 900, kRate = 100, kRedSv = 20, kPosDiff = 0.5f;

std::string Hex(int64_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

// The service tool's inputs come from the script: "req" (the memory bit), "temp", "joy" (lift
// request), "status" (input 9), "in15", "lnan" and "tinf" (a lift stroke that is not a number, a tilt
// stroke that is infinite); everything else is the machine at rest and sound.
struct AdjustRoot {
  outC_ValveAdjust_pkSafetyFunctions op;
  we_testing::Plant plant;
  float normal[4] = {11, 12, 13, 14};
  std::function<void(RootPlayer&, we_testing::Plant&)> push;

  RootPlayer::Root Make() {
    return {[this] { Load(&op, ValveAdjust_init_pkSafetyFunctions, ValveAdjust_reset_pkSafetyFunctions); },
            [this](RootPlayer& p) {
              inC_ValveAdjust_pkSafetyFunctions in{};
              in.request = p.InBool("req");
              in.lift_stroke = p.InBool("lnan") ? std::nanf("") : plant.lift.position;
              in.tilt_stroke = p.InBool("tinf") ? INFINITY : plant.bucket.position;
              in.lift_request = p.InReal("joy");
              in.status[2] = p.InInt("status");
              in.temperature = p.InReal("temp");
              in.enable = true;
              in.fourth_step = p.InBool("in15");
              for (int i = 0; i < 4; ++i) in.currents[i] = normal[i];
              in.pass_through = true;
              ValveAdjust_pkSafetyFunctions(&in, &op);
              // The normal currents are no valve currents of the plant; only the adjusted one acts.
              float c[4];
              for (int i = 0; i < 4; ++i) c[i] = op.currents[i] == normal[i] ? 0.0f : op.currents[i];
              plant.Step(c[0], c[1], c[2], c[3], kDt);
              if (push) push(p, plant);
              for (int i = 0; i < 4; ++i) p.Record("c" + std::to_string(i + 1), op.currents[i]);
              p.Record("active", op.active != 0);
              p.Record("step", static_cast<int32_t>(op.running_step));
              p.Record("i", op.running_step > 0 ? op.currents[op.running_step - 1] : 0.0f);
              p.Record("pt", op.pass_through != 0);
              p.Record("ev", op.step_event != 0);
              p.Record("ab", op.abort_event != 0);
            }};
  }
};

struct Hidden {
  float move_begin[4];
  float breakaway[2];
  float spool_ms[2];
};

// Hidden valve properties drawn from a seed.
Hidden Draw(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> mb(400, 650), brk(40, 120), spool(30, 90);
  Hidden h{};
  for (float& m : h.move_begin) m = mb(gen);
  for (float& b : h.breakaway) b = brk(gen);
  for (float& s : h.spool_ms) s = spool(gen);
  return h;
}

void Apply(const Hidden& h, we_testing::Plant* plant) {
  plant->lift.move_begin_up = h.move_begin[0];
  plant->lift.move_begin_dn = h.move_begin[1];
  plant->bucket.move_begin_up = h.move_begin[2];
  plant->bucket.move_begin_dn = h.move_begin[3];
  plant->lift.breakaway = h.breakaway[0];
  plant->bucket.breakaway = h.breakaway[1];
  plant->lift.spool_ms = h.spool_ms[0];
  plant->bucket.spool_ms = h.spool_ms[1];
}

// A run-time, the root on the plant and the service tool's script.
struct Harness {
  Harness() {
    p.SetParameter("CRSWEEHValveAdjCurrStart", kStart);
    p.SetParameter("CRSWEEHValveAdjCurrEnd", kEnd);
    p.SetParameter("CRSWEEHValveAdjCurrStep", kRate);
    p.SetParameter("CRSWEEHValveAdjCurrRedSv", kRedSv);
    p.SetParameter("CRSWEEHValveAdjPosDiff", kPosDiff);
    p.SetParameter("CDWEGeo_KinematicsType", 2);
    p.Watch(115, "cv", [](const ctl_host::Call& c) { return std::to_string(c.Int(0)); });
    p.Watch(8, "msg", [](const ctl_host::Call& c) {
      return Hex(c.Int(0)) + (c.Int(4) == 0 ? "+" : "-") + std::to_string(c.Int(5));
    });
    p.script().Set("temp", 0, 40);
  }
  void Start() { p.SetRoot(root.Make()); }
  std::vector<int> Rows(const std::string& column, const std::string& value) const {
    return p.table().RowsWhere(column, value);
  }
  // The non-empty values of a column over the run, in order.
  std::string Join(const std::string& column) const {
    std::string all;
    for (int r = 0; r < p.table().Rows(); ++r) {
      const std::string v = p.table().Value(column, r);
      if (v != "-" && !v.empty()) all += (all.empty() ? "" : " ") + v;
    }
    return all;
  }
  static float Stored(int cell) { return CorrValue_Real_QTX_Lib(cell); }

  RootPlayer p;
  AdjustRoot root;
};

// The bound above the move-begin current at which the movement is seen: the breakaway current, then
// the ramp running on while the spool follows, the cylinder travels the position difference at
// its slowest start speed and the three filter stages catch up, plus a cycle each side.
float Bound(const we_testing::Cylinder& c, float move_begin, float breakaway, float pump_share) {
  const float start_speed = c.full_speed * pump_share * breakaway / (c.full_current - move_begin);
  const float filter_s = 3 * kDt / 0.1f;
  const float seconds = 3 * c.spool_ms / 1000.0f + filter_s + kPosDiff / start_speed + 2 * kDt;
  return breakaway + kRate * seconds;
}

TEST(ValveAdjust, ClosedLoopStoresEachSideNearItsHiddenMoveBeginCurrent) {
  std::vector<unsigned> seeds = {1, 2, 3, 4};
  if (const char* s = std::getenv("VALVE_ADJ_SEED")) seeds = {static_cast<unsigned>(std::strtoul(s, nullptr, 10))};
  for (unsigned seed : seeds) {
    std::printf("valve adjustment plant seed %u (VALVE_ADJ_SEED repeats it)\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Harness h;
    const Hidden hidden = Draw(seed);
    Apply(hidden, &h.root.plant);
    h.p.script().Set("req", 10, 1).Set("req", 3000, 0);
    h.Start();
    h.p.Run(3100);
    ASSERT_EQ(h.Join("cv"), "2004 2003 2002 2001") << h.p.table().Print(0, 40);
    const float share = h.root.plant.engine_rpm / h.root.plant.rated_rpm;
    const we_testing::Cylinder* cyl[4] = {&h.root.plant.lift, &h.root.plant.lift, &h.root.plant.bucket,
                                          &h.root.plant.bucket};
    for (int i = 0; i < 4; ++i) {
      const float brk = hidden.breakaway[i / 2];
      const float above = Harness::Stored(kCells[i]) - (hidden.move_begin[i] - kRedSv);
      SCOPED_TRACE("side " + std::to_string(i + 1) + " move-begin " + std::to_string(hidden.move_begin[i]));
      const float bound = Bound(*cyl[i], hidden.move_begin[i], brk, share);
      std::printf("  side %d: stored %.1f above move-begin - reduction, breakaway %.1f, bound %.1f\n", i + 1,
                  static_cast<double>(above), static_cast<double>(brk), static_cast<double>(bound));
      EXPECT_GE(above, brk);  // the side does not start below its breakaway current
      EXPECT_LE(above, bound);
    }
    // Each stored value is the ramp current of the cycle that saw the movement, less the reduction.
    int written = 0;
    for (int r = 0; r < h.p.table().Rows(); ++r) {
      if (h.p.table().Value("cv", r) == "-") continue;
      EXPECT_NEAR(Harness::Stored(kCells[written]), std::stof(h.p.table().Value("i", r)) - kRedSv, 0.01f) << r;
      ++written;
    }
    // Each step holds its start current for the settling second, then ramps at the step rate.
    for (int step = 1; step <= 4; ++step) {
      const int first = h.Rows("step", std::to_string(step)).front();
      EXPECT_EQ(h.p.table().Value("i", first), "300");
      // The on-delay counts the step's first cycle: 67 cycles of 15 ms pass 1000 ms.
      EXPECT_EQ(h.p.table().Value("i", first + 65), "300");
      EXPECT_EQ(h.p.table().Value("i", first + 66), "301.5");
      EXPECT_EQ(h.p.table().Value("i", first + 67), "303");
    }
    // Started and one event per movement; finished after step 4 without an abort.
    const auto events = h.Rows("ev", "1");
    EXPECT_EQ(events.size(), 5u);
    EXPECT_TRUE(h.Rows("ab", "1").empty());
    const auto active = h.Rows("active", "1");
    ASSERT_FALSE(active.empty());
    EXPECT_EQ(h.p.table().Value("active", active.back() + 1), "0");
    EXPECT_LT(active.back(), 3000);
    EXPECT_EQ(h.Join("msg"), "");
  }
}


// Fixed valves for the service-tool scenarios: every side moves well inside the ramp.
constexpr Hidden kValves = {{500, 450, 550, 520}, {60, 60}, {60, 60}};

struct Scenario {
  const char* name;
  std::function<void(Harness&)> setup;  // parameters, plant and script besides "req" from cycle 10
  int cycles;
  const char* writes;    // correction-value calls, in order
  int aborts;            // abort events
  const char* messages;  // message puts: code, raised (+) or going (-), value 1
};

TEST(ValveAdjust, ServiceToolScenarios) {
  const Scenario scenarios[] = {
      {"cold machine never becomes ready: the request is answered by the abort event",
       [](Harness& h) { h.p.script().Set("temp", 0, 20); }, 2000, "", 1, ""},
      {"warm once, then the temperature no longer matters",
       [](Harness& h) { h.p.script().Set("temp", 8, 20); }, 2000, "2004 2003 2002 2001", 0, ""},
      {"a joystick request of 10 % mid-step ends the run with no further write",
       [](Harness& h) { h.p.script().Set("joy", 400, -10); }, 2000, "2004", 1, ""},
      {"a joystick request below 10 % is no reason to stop",
       [](Harness& h) { h.p.script().Set("joy", 100, 9.9); }, 2000, "2004 2003 2002 2001", 0, ""},
      {"a status code other than 0 ends the run",
       [](Harness& h) { h.p.script().Set("status", 100, 101); }, 2000, "", 1, ""},
      {"the request falling ends the run", [](Harness& h) { h.p.script().Set("req", 100, 0); }, 2000, "", 1, ""},
      {"a Z-bar machine finishes after step 3",
       [](Harness& h) { h.p.SetParameter("CDWEGeo_KinematicsType", 1); }, 2000, "2004 2003 2002", 0, ""},
      {"a Z-bar machine with input 15 runs step 4",
       [](Harness& h) {
         h.p.SetParameter("CDWEGeo_KinematicsType", 1);
         h.p.script().Set("in15", 0, 1);
       },
       2000, "2004 2003 2002 2001", 0, ""},
      {"the four-step Z-bar machine type runs step 4",
       [](Harness& h) {
         h.p.SetParameter("CDWEGeo_KinematicsType", 1);
         h.p.SetParameter("CDmachinSpecType", VALVE_ADJ_FOUR_STEP_MACHINE_TYPE);
       },
       2000, "2004 2003 2002 2001", 0, ""},
      {"a side that does not move up to the end current gives its message, no write, and the abort",
       [](Harness& h) { h.root.plant.lift.move_begin_dn = 950; }, 2000, "2004", 1, "2089+0"},
      {"a refused write ends the run with the step's message carrying the run-time's result",
       [](Harness& h) { h.p.rt().Program(115, [](const ctl_host::Call&) { return std::optional<int64_t>(5); }); },
       2000, "2004", 1, "2088+5"},
      {"the lift moved more than 10 % from its start ends the run",
       [](Harness& h) {
         h.root.push = [](RootPlayer& p, we_testing::Plant& plant) {
           if (p.cycle() == 100) plant.lift.position += 10.5f;
         };
       },
       2000, "", 1, ""},
      {"a lift stroke that is not a number ends the run like a movement",
       [](Harness& h) { h.p.script().Set("lnan", 100, 1).Set("lnan", 103, 0); }, 2000, "", 1, ""},
      {"an infinite tilt stroke ends the run like a movement",
       [](Harness& h) { h.p.script().Set("tinf", 100, 1).Set("tinf", 101, 0); }, 2000, "", 1, ""},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    Harness h;
    Apply(kValves, &h.root.plant);
    h.p.script().Set("req", 10, 1);
    sc.setup(h);
    h.Start();
    h.p.Run(sc.cycles);
    const auto aborts = h.Rows("ab", "1");
    EXPECT_EQ(h.Join("cv"), sc.writes) << h.p.table().Print(0, 20);
    EXPECT_EQ(static_cast<int>(aborts.size()), sc.aborts);
    EXPECT_EQ(h.Join("msg"), sc.messages);
    // Whatever ended the run, the normal currents are back and the tool must ask afresh.
    EXPECT_EQ(h.p.table().Value("active", sc.cycles - 1), "0");
    EXPECT_EQ(h.p.table().Value("pt", sc.cycles - 1), "1");
    if (!aborts.empty()) {
      // No write after the abort.
      for (int r = aborts.back() + 1; r < sc.cycles; ++r) EXPECT_EQ(h.p.table().Value("cv", r), "-") << r;
    }
  }
}

// Strokes that were not numbers for a while leave the position filters numbers: once they are
// numbers again, the tool's new request runs all four steps.
TEST(ValveAdjust, AfterStrokesThatWereNotNumbersANewRequestRunsAllSteps) {
  Harness h;
  Apply(kValves, &h.root.plant);
  h.p.script().Set("req", 10, 1).Set("lnan", 100, 1).Set("tinf", 100, 1).Set("lnan", 110, 0).Set("tinf", 110, 0);
  h.p.script().Set("req", 200, 0).Set("req", 220, 1);
  h.Start();
  h.p.Run(3000);
  // The stroke that cannot be seen counts as moved too far: the run ends in the next cycle.
  EXPECT_EQ(h.Rows("ab", "1"), std::vector<int>{101});
  EXPECT_EQ(h.Join("cv"), "2004 2003 2002 2001");
  EXPECT_EQ(h.p.table().Value("active", 2999), "0");
}

// A side that did not move raised its message; the tool asks again after the valve was seen to:
// entering the step again lets the message go, and the run completes.
TEST(ValveAdjust, RepeatedRunClearsTheMessageOfAnEarlierFailedStep) {
  Harness h;
  Apply(kValves, &h.root.plant);
  h.root.plant.lift.move_begin_up = 950;
  h.p.script().Set("req", 10, 1).Set("req", 800, 0).Set("req", 820, 1);
  h.root.push = [](RootPlayer& p, we_testing::Plant& plant) {
    if (p.cycle() == 810) plant.lift.move_begin_up = 500;
  };
  h.Start();
  h.p.Run(2800);
  EXPECT_EQ(h.Join("msg"), "2088+0 2088-0");
  EXPECT_EQ(h.Join("cv"), "2004 2003 2002 2001");
  EXPECT_EQ(h.Rows("ab", "1").size(), 1u);
  // The message goes in the first cycle of the new run's step 1.
  const auto going = h.Rows("msg", "2088-0");
  ASSERT_EQ(going.size(), 1u);
  EXPECT_GT(going[0], 820);
  EXPECT_EQ(h.p.table().Value("step", going[0]), "1");
  EXPECT_EQ(h.p.table().Value("step", going[0] - 1), "0");
}

// Telescopic machines ramp each step between fixed currents; the running step's current replaces
// only its own input and the pass-through is off while the adjustment runs.
TEST(ValveAdjust, TelescopicMachineStartsEachStepAtItsFixedCurrent) {
  Harness h;
  Apply(kValves, &h.root.plant);
  h.p.SetParameter("CXTeleEnable", 1);
  h.p.script().Set("req", 10, 1);
  h.Start();
  h.p.Run(2500);
  EXPECT_EQ(h.Join("cv"), "2004 2003 2002 2001");
  const char* starts[4] = {"600", "350", "600", "600"};
  for (int step = 1; step <= 4; ++step) {
    const auto rows = h.Rows("step", std::to_string(step));
    ASSERT_FALSE(rows.empty()) << step;
    EXPECT_EQ(h.p.table().Value("i", rows.front()), starts[step - 1]) << step;
    EXPECT_EQ(h.p.table().Value("pt", rows.front()), "0");
    for (int other = 0; other < 4; ++other) {
      if (other == step - 1) continue;
      EXPECT_FLOAT_EQ(h.p.table().Value("c" + std::to_string(other + 1), rows.front()) == "-" ? 0.0f
                          : std::stof(h.p.table().Value("c" + std::to_string(other + 1), rows.front())),
                      h.root.normal[other]);
    }
  }
  // The step current never passes the fixed end currents.
  for (int r = 0; r < h.p.table().Rows(); ++r) {
    const std::string step = h.p.table().Value("step", r);
    if (step == "1") {
      EXPECT_LE(std::stof(h.p.table().Value("i", r)), 800.0f);
    }
    if (step == "2") {
      EXPECT_LE(std::stof(h.p.table().Value("i", r)), 550.0f);
    }
  }
}

// The benchmark's root keeps an adjustment running: its runs go through all four steps and start
// again after the request's drop, so the benchmark measures a working adjustment.
TEST(ValveAdjust, BenchmarkRootKeepsAnAdjustmentRunning) {
  Harness h;
  h.p.SetRoot({[] { ctl_bench::ValveAdjustRootReset(); }, [](RootPlayer&) { ctl_bench::ValveAdjustRootCycle(); }});
  h.p.Run(4000);
  const std::string writes = h.Join("cv");
  EXPECT_EQ(writes.substr(0, 19), "2004 2003 2002 2001") << writes;
  EXPECT_GE(writes.size(), 2 * 20u - 1) << writes;  // a second run after the request's drop
}

}  // namespace
