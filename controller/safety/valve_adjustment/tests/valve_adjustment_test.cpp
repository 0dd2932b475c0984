// The valve adjustment run by a service tool of ours on the working-equipment plant: the tool sets
// and drops the request bit, touches the joystick, changes the temperature and the status inputs;
// the plant's valve sides have hidden move-begin currents; the run-time stand-in stores (or refuses)
// the correction values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "root_player.h"
#include "safety/valve_adjustment.h"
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
// request), "status" (input 9), "in15"; everything else is the machine at rest and sound.
struct AdjustRoot {
  outC_ValveAdjust_pkSafetyFunctions op;
  we_testing::Plant plant;
  float normal[4] = {11, 12, 13, 14};

  RootPlayer::Root Make() {
    return {[this] { Load(&op, ValveAdjust_init_pkSafetyFunctions, ValveAdjust_reset_pkSafetyFunctions); },
            [this](RootPlayer& p) {
              inC_ValveAdjust_pkSafetyFunctions in{};
              in.request = p.InBool("req");
              in.lift_stroke = plant.lift.position;
              in.tilt_stroke = plant.bucket.position;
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
              p.Record("active", op.active != 0);
              p.Record("step", op.state == 1 ? op.step + 1 : 0);
              p.Record("i", static_cast<float>(op.state == 1 ? op.currents[op.step] : 0.0f));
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

}  // namespace
