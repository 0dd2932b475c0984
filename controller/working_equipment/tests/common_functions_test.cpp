// The operator's switches of the working equipment and the ride control with the switched outputs,
// driven by a scripted operator (display soft keys and keyboard keys) and the plant's travel drive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "operator_script.h"
#include "we_attachment_plant.h"
#include "we_roots.h"
#include "working_equipment/pkLFD.h"
#include "working_equipment/pkReturnToCarry.h"

namespace we_test {
namespace {

constexpr int kRideSetButton = 21;  // the display's soft key that selects ride control
constexpr float kDt = 0.015f;

std::string Hex(int64_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

float RealOf(int64_t bits) {
  const uint32_t b = static_cast<uint32_t>(bits);
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Message puts as "code+v1/v2" (raised) or "code-" (cleared).
void WatchMessages(RootPlayer& p, bool real_values) {
  p.Watch(8, "msg", [real_values](const ctl_host::Call& c) {
    if (c.Int(4) != 0) return Hex(c.Int(0)) + "-";
    const std::string v1 = real_values ? G(RealOf(c.Int(5))) : std::to_string(c.Int(5));
    const std::string v2 = real_values ? G(RealOf(c.Int(6))) : std::to_string(c.Int(6));
    return Hex(c.Int(0)) + "+" + v1 + "/" + v2;
  });
}

// All messages of a column in order.
std::string Messages(const RootPlayer& p) {
  std::string all;
  for (int row = 0; row < p.table().Rows(); ++row) {
    const std::string v = p.table().Value("msg", row);
    if (v != "-") all += (all.empty() ? "" : " ") + v;
  }
  return all;
}

struct CommonRoot {
  we_testing::OperatorScript op;
  inC_opWE_CommonFunctions in{};
  outC_opWE_CommonFunctions out;
  outC_DispButton_Display ride_button;
  std::function<void(RootPlayer&, inC_opWE_CommonFunctions&)> inputs;
  RootPlayer::Root Make() {
    in.ride_forward_on = in.ride_backward_on = 10;
    in.ride_forward_off = in.ride_backward_off = 5;
    return {[this] {
              Load(&out, opWE_CommonFunctions_init, opWE_CommonFunctions_reset);
              Load(&ride_button, DispButton_init_Display, DispButton_reset_Display);
            },
            [this](RootPlayer& p) {
              const int ms = p.cycle() * 15;
              DispButton_Display(op.SoftKeyAt(ms), kRideSetButton, &ride_button);
              in.ride_set = ride_button.out;
              in.ride_key = op.KeyAt("ride", ms);
              in.enable_key = op.KeyAt("enable", ms);
              in.lock_key = op.KeyAt("lock", ms);
              in.lock_hold = op.KeyAt("hold", ms);
              in.special_key = op.KeyAt("special", ms);
              in.lift_off_key = op.KeyAt("lift-off", ms);
              in.lock_l35 = op.KeyAt("l35", ms);
              in.lock_l36 = op.KeyAt("l36", ms);
              in.lock_l37 = op.KeyAt("l37", ms);
              if (inputs) inputs(p, in);
              opWE_CommonFunctions(&in, &out);
              p.Record("A", out.ride_mode[0]);
              p.Record("H", out.ride_selection);
              p.Record("rc", out.ride_active);
              p.Record("rcled", out.ride_led);
              p.Record("lock", out.lock);
              p.Record("lamp", out.lock_lamp);
              p.Record("D", out.lock_toggle);
              p.Record("B", out.special_mode[0]);
              p.Record("F", out.lift_off_switch);
              p.Record("lo", out.lift_off_state);
              p.Record("carry", out.carry_switch);
              p.Record("cstate", out.carry_state);
              p.Record("E", out.e_state);
              p.Record("eled", out.e_led);
            }};
  }
};

void RideParameters(RootPlayer& p, bool enable = true) {
  p.SetParameter("CXWERideControlEnable", enable ? 1 : 0);
  p.SetParameter("CXWERideControlAlwaysON", 1);
  p.SetParameter("CXWEBPValveLiftDnEna", 0);
}

// Rows where a column changes its value.
std::vector<int> Changes(const RootPlayer& p, const char* column) {
  std::vector<int> rows;
  for (int row = 1; row < p.table().Rows(); ++row)
    if (p.table().Value(column, row) != p.table().Value(column, row - 1)) rows.push_back(row);
  return rows;
}

TEST(CommonFunctions, RideKeyLongPressTogglesTheModeAtTwoSecondsShortPressTheSelection) {
  RootPlayer p;
  RideParameters(p);
  CommonRoot root;
  root.op.Key("ride", 300, 3000).Key("ride", 4500, 495);
  p.SetRoot(root.Make());
  p.Run(400);
  // Pressed from row 20; held more than 2000 ms at its 134th cycle, row 153. Released at row 220.
  EXPECT_EQ(Changes(p, "A"), std::vector<int>({153}));
  // The short press (rows 300 to 332) toggles the selection at its release, only.
  EXPECT_EQ(Changes(p, "H"), std::vector<int>({333}));
  EXPECT_EQ(p.table().Value("rc", 333), "1");
  EXPECT_EQ(p.table().Value("rcled", 333), "7");
  EXPECT_EQ(p.table().Value("rcled", 332), "0");
}

TEST(CommonFunctions, RideControlDisabledHoldsModeAndSelectionOff) {
  RootPlayer p;
  RideParameters(p, false);
  CommonRoot root;
  root.op.Key("ride", 300, 3000).Key("ride", 4500, 300).SoftKey(kRideSetButton, 5400, 100);
  root.inputs = [](RootPlayer& pl, inC_opWE_CommonFunctions& in) { in.ride_mode_set = pl.cycle() == 390; };
  p.SetRoot(root.Make());
  p.Run(420);
  EXPECT_TRUE(p.table().RowsWhere("A", "1").empty());
  EXPECT_TRUE(p.table().RowsWhere("H", "1").empty());
}

TEST(CommonFunctions, TheDisplaysSoftKeySelectsRideControl) {
  RootPlayer p;
  RideParameters(p);
  CommonRoot root;
  root.op.SoftKey(kRideSetButton, 150, 200).SoftKey(7, 300, 500);
  p.SetRoot(root.Make());
  p.Run(40);
  EXPECT_EQ(Changes(p, "H"), std::vector<int>({10}));
}

TEST(CommonFunctions, EnableKeyAlreadyDownAtResetCountsAsAnEdge) {
  RootPlayer p;
  CommonRoot root;
  root.op.Key("enable", 0, 1000);
  p.SetRoot(root.Make());
  p.Run(1);
  EXPECT_TRUE(root.out.enable_rising.out);
  p.Run(1);
  EXPECT_FALSE(root.out.enable_rising.out);
}

TEST(CommonFunctions, LiftOffIsReleasedOnlyWhenExactlyOneOptionIsSet) {
  const struct {
    bool enable, angle_sensor, released;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.enable) + std::to_string(c.angle_sensor));
    RootPlayer p;
    p.SetParameter("CXLiftOffEnable", c.enable);
    p.SetParameter("CXLiftOff_AngleSens", c.angle_sensor);
    CommonRoot root;
    root.op.Key("lift-off", 300, 200);  // a short press: toggles at its release, row 34
    root.inputs = [](RootPlayer& pl, inC_opWE_CommonFunctions& in) {
      in.lift_off_level = pl.cycle() >= 60 && pl.cycle() < 80;
    };
    p.SetRoot(root.Make());
    p.Run(100);
    const std::string on = c.released ? "1" : "0";
    EXPECT_EQ(p.table().Value("F", 33), "0");
    EXPECT_EQ(p.table().Value("F", 34), on);
    EXPECT_EQ(p.table().Value("lo", 34), on);
    // The level input's fall resets the switch; while it is on, the state follows it.
    EXPECT_EQ(p.table().Value("lo", 70), on);
    EXPECT_EQ(p.table().Value("F", 85), "0");
    EXPECT_EQ(p.table().Value("lo", 85), "0");
  }
}

TEST(CommonFunctions, ReturnToCarryShortPressReleaseAndAngleSensor) {
  const struct {
    const char* name;
    bool angle_sensor, alt_mode;
    const char* on;  // switch at rows 50, 120, 200
    const char* state;
  } cases[] = {
      {"short press toggles, the release input's fall ends it", true, false, "110", "110"},
      {"without the angle sensor it stays off", false, false, "000", "000"},
      {"alternative source", true, true, "110", "000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    p.SetParameter("CXRetToCarry_AngleSens", c.angle_sensor);
    CommonRoot root;
    root.op.Key("carry", 300, 300).Key("carry", 1500, 1500);  // short, then held 1.5 s: no toggle
    root.inputs = [&root, &c](RootPlayer& pl, inC_opWE_CommonFunctions& in) {
      in.carry_key = root.op.KeyAt("carry", pl.cycle() * 15);
      in.carry_release = pl.cycle() >= 100 && pl.cycle() < 150;
      in.alt_mode = c.alt_mode;
    };
    p.SetRoot(root.Make());
    p.Run(210);
    const std::string on = p.table().Value("carry", 50) + p.table().Value("carry", 120) + p.table().Value("carry", 200);
    const std::string state = p.table().Value("cstate", 50) + p.table().Value("cstate", 120) + p.table().Value("cstate", 200);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(state, c.state);
  }
}

TEST(CommonFunctions, FunctionEKeyTogglesSetRequestForcesLevelFallResets) {
  RootPlayer p;
  CommonRoot root;
  root.inputs = [](RootPlayer& pl, inC_opWE_CommonFunctions& in) {
    const int c = pl.cycle();
    in.e_key = (c >= 10 && c < 100) || (c >= 150 && c < 160);  // a long press counts
    in.e_set = c >= 200 && c < 205;
    in.e_level = c >= 250 && c < 260;
  };
  p.SetRoot(root.Make());
  p.Run(280);
  EXPECT_EQ(p.table().Value("E", 9), "0");
  EXPECT_EQ(p.table().Value("E", 10), "1");
  EXPECT_EQ(p.table().Value("E", 150), "0");
  EXPECT_EQ(p.table().Value("E", 200), "1");
  EXPECT_EQ(p.table().Value("eled", 200), "7");
  EXPECT_EQ(p.table().Value("E", 259), "1");
  EXPECT_EQ(p.table().Value("E", 260), "0");  // the level input's fall
}

TEST(CommonFunctions, LockLatchesTruthTable) {
  // The enable key held throughout (after its first press), so that the lock comes from the latches.
  // Each phase: the keys the operator holds and the lock expected at the end of the phase.
  RootPlayer p;
  CommonRoot root;
  root.op.Key("enable", 0, 100000)
      .Key("l35", 1500, 1500)    // phase 1: L35 sets the lock, its fall clears it
      .Key("l36", 4500, 1500)    // phase 2: L36 likewise
      .Key("l35", 7500, 3000)    // phase 3: L35 held, then L37 rises: L37 is refused while L35 is set
      .Key("l37", 8250, 600)
      .Key("l37", 12000, 600)    // phase 4: L37 alone rises, the lock stays off; its fall sets switch D
      .Key("enable", 15000, 0);  // (no effect: zero length)
  p.SetRoot(root.Make());
  p.Run(1200);
  const struct {
    int row;
    const char* lock;
    const char* d;
  } expect[] = {{90, "0", "0"},  {120, "1", "0"}, {210, "0", "0"}, {320, "1", "0"}, {410, "0", "0"},
                {560, "1", "0"}, {600, "1", "0"}, {720, "0", "0"}, {820, "0", "0"}, {845, "0", "1"}};
  for (const auto& e : expect) {
    EXPECT_EQ(p.table().Value("lock", e.row), e.lock) << e.row;
    EXPECT_EQ(p.table().Value("D", e.row), e.d) << e.row;
  }
}

TEST(CommonFunctions, LockHoldInputLocksAfterTwoSecondsAndEndsTheReleaseLatch) {
  RootPlayer p;
  CommonRoot root;
  root.op.Key("enable", 0, 100000).Key("l37", 300, 6000).Key("hold", 1500, 3000);
  p.SetRoot(root.Make());
  p.Run(400);
  // The hold input from row 100: more than 2000 ms at row 233; L37 ends and switch D is set.
  EXPECT_EQ(p.table().Value("lock", 232), "0");
  EXPECT_EQ(p.table().Value("D", 232), "0");
  EXPECT_EQ(p.table().Value("lock", 233), "1");
  EXPECT_EQ(p.table().Value("D", 233), "1");
  // Released: the switch stays set, the enable key held means no lock from it.
  EXPECT_EQ(p.table().Value("D", 350), "1");
  EXPECT_EQ(p.table().Value("lock", 350), "0");
}

TEST(CommonFunctions, EnableKeyEdgeClearsTheLatchesAndLockFollowsTheKey) {
  RootPlayer p;
  CommonRoot root;
  // L35 held; the enable key is released and pressed again: its new edge clears L35.
  root.op.Key("l35", 300, 6000).Key("enable", 0, 1500).Key("enable", 3000, 3000);
  p.SetRoot(root.Make());
  p.Run(500);
  EXPECT_EQ(p.table().Value("lock", 50), "1");   // L35
  EXPECT_EQ(p.table().Value("lock", 150), "1");  // enable key up: locked anyway
  EXPECT_EQ(p.table().Value("lock", 250), "0");  // enable key down again: its edge cleared L35
  EXPECT_EQ(p.table().Value("lock", 450), "1");  // enable key up
}

TEST(CommonFunctions, SpecialModeAfterTenSecondsRaises208CAndBlinksTheLockLamp) {
  RootPlayer p;
  WatchMessages(p, true);
  CommonRoot root;
  root.op.Key("enable", 0, 100000).Key("special", 150, 11000);
  p.SetRoot(root.Make());
  p.Run(800);
  // Held together from row 10: more than 10,000 ms at the 667th cycle, row 676.
  EXPECT_EQ(Changes(p, "B"), std::vector<int>({676}));
  EXPECT_EQ(Messages(p), "208C+0/0");
  EXPECT_EQ(p.table().Value("msg", 676), "208C+0/0");
  EXPECT_EQ(p.table().Value("lock", 700), "0");
  // The lamp blinks: 500 ms on, 500 ms off.
  int flips = 0;
  for (int row = 677; row < 800; ++row)
    flips += p.table().Value("lamp", row) != p.table().Value("lamp", row - 1) ? 1 : 0;
  EXPECT_GE(flips, 3);
  EXPECT_LE(flips, 4);
}

TEST(CommonFunctions, ImplausibleRideSpeedsRaise2048OncePerResetWithTheSpeeds) {
  RootPlayer p;
  WatchMessages(p, true);
  RideParameters(p);
  CommonRoot root;
  root.op.SoftKey(kRideSetButton, 30, 100);
  root.inputs = [](RootPlayer& pl, inC_opWE_CommonFunctions& in) {
    const int c = pl.cycle();
    // Forward: 5.4 / 5 from row 20 to 39 and again from 60; backward: 7 / 7 from row 80.
    in.ride_forward_on = (c >= 20 && c < 40) || c >= 60 ? 5.4f : 10.0f;
    in.ride_backward_on = c >= 80 ? 7.0f : 10.0f;
    in.ride_backward_off = c >= 80 ? 7.0f : 5.0f;
  };
  p.SetRoot(root.Make());
  p.Run(100);
  EXPECT_EQ(Messages(p), "2048+5.4/5 2048- 2048+7/7");
  EXPECT_EQ(p.table().Value("msg", 20), "2048+5.4/5");
  EXPECT_EQ(p.table().Value("msg", 40), "2048-");
  EXPECT_EQ(p.table().Value("rc", 19), "1");
  EXPECT_EQ(p.table().Value("rc", 20), "0");  // inactive while implausible
  EXPECT_EQ(p.table().Value("rc", 45), "1");
  EXPECT_EQ(p.table().Value("rc", 60), "0");
  // After a power cycle the forward message comes once more.
  p.PowerCycle();
  p.SetRoot(root.Make());
  p.Run(1);
  EXPECT_EQ(p.table().Value("msg", 100), "2048+5.4/5 2048+7/7");
}

// ---- ride control and switched outputs ----

struct AHRoot {
  inC_opAH in{};
  outC_opAH out;
  we_testing::Travel travel;
  bool use_travel = false;
  std::function<void(RootPlayer&, inC_opAH&)> inputs;
  RootPlayer::Root Make() {
    return {[this] { Load(&out, opAH_init, opAH_reset); },
            [this](RootPlayer& p) {
              if (use_travel) {
                travel.target = p.InReal("target");
                travel.Step(kDt);
                in.travel_speed = travel.speed;
              } else {
                in.travel_speed = p.InReal("v");
              }
              in.ride_active = p.InBool("active");
              in.ride_mode = p.InBool("mode");
              in.locked = p.InBool("locked");
              if (inputs) inputs(p, in);
              opAH(&in, &out);
              p.Record("v", in.travel_speed);
              p.Record("valve", out.ride_valve);
              p.Record("sel", out.ride_selected);
              p.Record("G", out.g);
              p.Record("E", out.e);
              p.Record("LO", out.lift_off);
              p.Record("mon", out.monitored.out);
            }};
  }
};

void RideSpeeds(RootPlayer& p) {
  p.SetParameter("CRWERideCtrlSpdForwOn", 10);
  p.SetParameter("CRWERideCtrlSpdForwOff", 5);
  p.SetParameter("CRWERideCtrlSpdBackwOn", 8);
  p.SetParameter("CRWERideCtrlSpdBackwOff", 4);
}

TEST(RideControl, SpeedDependentHysteresisPerDirectionStaysOnAtExactlyTheOffSpeed) {
  RootPlayer p;
  RideSpeeds(p);
  AHRoot root;
  p.script()
      .Set("active", 0, 1)
      .Set("mode", 0, 1)
      .Set("v", 10, 10.5)  // above the forward switch-on speed for more than 50 ms: on at row 13
      .Set("v", 30, 5)     // exactly the switch-off speed: stays on
      .Set("v", 40, 4.99)  // below: off at once
      .Set("v", 50, -8.5)  // backward above 8
      .Set("v", 70, -4)    // exactly the backward switch-off speed
      .Set("v", 80, -3.9);
  p.SetRoot(root.Make());
  p.Run(90);
  EXPECT_EQ(p.table().Value("valve", 12), "0");
  EXPECT_EQ(p.table().Value("valve", 13), "1");
  EXPECT_EQ(p.table().Value("valve", 39), "1");
  EXPECT_EQ(p.table().Value("valve", 40), "0");
  EXPECT_EQ(p.table().Value("valve", 52), "0");
  EXPECT_EQ(p.table().Value("valve", 53), "1");
  EXPECT_EQ(p.table().Value("valve", 79), "1");
  EXPECT_EQ(p.table().Value("valve", 80), "0");
}

TEST(RideControl, ManualModeSwitchesOnAfterTheFirstPassAndStaysOnAtStandstill) {
  RootPlayer p;
  RideSpeeds(p);
  AHRoot root;
  root.use_travel = true;
  // Selected at standstill; the machine drives off to 15 km/h and stops again.
  p.script().Set("active", 0, 1).Set("mode", 0, 0).Set("target", 20, 15).Set("target", 300, 0);
  p.SetRoot(root.Make());
  p.Run(600);
  const auto on = p.table().RowsWhere("valve", "1");
  ASSERT_FALSE(on.empty());
  EXPECT_GT(std::stof(p.table().Value("v", on.front())), 10.0f);
  EXPECT_EQ(on.back(), 599);
  EXPECT_EQ(static_cast<int>(on.size()), 600 - on.front());
  EXPECT_FLOAT_EQ(root.travel.speed, 0.0f);
  // Deselected, it goes off.
  p.script().Set("active", 600, 0);
  p.Run(2);
  EXPECT_EQ(p.table().Value("valve", 601), "0");
}

TEST(RideControl, LockBlocksTheSwitchedOutputsAndTheMonitoredSwitchNotRideControl) {
  RootPlayer p;
  RideSpeeds(p);
  AHRoot root;
  root.inputs = [](RootPlayer& pl, inC_opAH& in) {
    in.g_state = in.g_release = in.e_state = in.e_release = in.lift_off_state = in.lift_off_release = kcg_true;
    in.monitored_key = pl.cycle() >= 5 && pl.cycle() < 8;
  };
  p.script().Set("active", 0, 1).Set("mode", 0, 1).Set("v", 0, 12).Set("locked", 20, 1);
  p.SetRoot(root.Make());
  p.Run(40);
  for (const char* column : {"G", "E", "LO", "mon", "valve", "sel"}) EXPECT_EQ(p.table().Value(column, 19), "1") << column;
  for (const char* column : {"G", "E", "LO", "mon"}) EXPECT_EQ(p.table().Value(column, 20), "0") << column;
  EXPECT_EQ(p.table().Value("valve", 20), "1");
  EXPECT_EQ(p.table().Value("sel", 20), "1");
}

TEST(RideControl, MonitoredSwitchOnFor15sRaises334EOncePerReset) {
  RootPlayer p;
  WatchMessages(p, false);
  AHRoot root;
  root.inputs = [](RootPlayer& pl, inC_opAH& in) {
    in.g_state = in.g_release = kcg_true;
    const int c = pl.cycle();
    in.monitored_key = (c >= 5 && c < 8) || (c >= 1100 && c < 1103);
  };
  p.SetRoot(root.Make());
  p.Run(2200);
  // On from row 5; more than 15,000 ms at its 1001st cycle (row 1005); reset on the next cycle.
  EXPECT_EQ(Changes(p, "mon"), std::vector<int>({5, 1006, 1100, 2101}));
  EXPECT_EQ(p.table().Value("msg", 1005), "334E+0/0");
  EXPECT_EQ(Messages(p), "334E+0/0 334E-");
}

}  // namespace
}  // namespace we_test
