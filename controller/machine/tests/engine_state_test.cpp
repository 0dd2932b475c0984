// Engine state and idle detection through the root player: engine values scripted per cycle as
// value and error flag (speed ramps, flags set, oil pressure at the limit, supply voltages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "machine/opEngineState.h"
#include "root_player.h"

namespace machine_test {
namespace {

using machine_testing::Load;
using machine_testing::RootPlayer;

// Fixed two decimals let the tables compare as text. Anything finer is rounded away, and a result
// longer than 23 characters would be cut to fit the buffer.
std::string Real(float v) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return text;
}

struct EngineStateRoot {
  // Holds the operator's outputs and its memory between cycles. Both lambdas from Make capture
  // this object's address, so it has to stay where it is for as long as the player runs them.
  outC_opEngineState op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opEngineState_init, opEngineState_reset); },
            [this](RootPlayer& p) {
              // Reads a signal and its error flag as a pair: "spd" takes its flag from "spd_e". A
              // script can therefore flag an input without touching its value.
              auto state = [&p](const std::string& name) {
                return kcg_tag_tRealState{p.InReal(name), static_cast<kcg_bool>(p.InBool(name + "_e"))};
              };
              const kcg_tag_tRealState oil = state("oil"), v3 = state("v3"), v4 = state("v4"), speed = state("spd"),
                                       v6 = state("v6"), unused{0.0f, kcg_false}, air = state("air"),
                                       fuel = state("fuelt"), coolant = state("cool");
              const kcg_tag_tBoolState bit{static_cast<kcg_bool>(p.InBool("bit")),
                                           static_cast<kcg_bool>(p.InBool("bit_e"))};
              // The names v3, v4, v6 and s12 to s15 are the positions of these arguments in the
              // call, and `unused` fills position 8. v24 breaks the pattern: it is the 24-volt
              // machine flag at position 16.
              opEngineState(p.InBool("run"), &oil, &v3, &v4, &speed, &v6, &bit, &unused, &air, &fuel, &coolant,
                            p.InBool("s12"), p.InBool("s13"), p.InBool("s14"), p.InBool("s15"), p.InBool("v24"),
                            p.InReal("volt"), p.InReal("hp"), 0, p.InBool("block"), &op);
              p.Record("idle", op.idle != 0);
              // Recorded as text with two decimals, so expectations have to be written the same
              // way, "0.32" and not 0.32.
              p.Record("minoil", Real(op.min_oil_pressure));
              // Six digits, one per check. The index of a digit is what the delay test's `bit`
              // selects: 0 high pressure, 1 oil pressure, 2 over-speed warning, 3 over-speed, 4
              // fuel temperature, 5 air filter.
              p.Record("checks", std::to_string(op.high_pressure_error) + std::to_string(op.oil_pressure_low) +
                                     std::to_string(op.over_speed_warning) + std::to_string(op.over_speed) +
                                     std::to_string(op.fuel_over_temperature) +
                                     std::to_string(op.air_filter_restricted));
              p.Record("charge", op.charge_indication != 0);
              p.Record("comb", std::to_string(op.combined_status_1) + std::to_string(op.combined_status_2));
            }};
  }
};

struct Rig {
  RootPlayer p;
  EngineStateRoot root;
  Rig() {
    p.SetRoot(root.Make());
    // Healthy defaults: none of the checks trips.
    p.SetParameter("CREngHighPressErr", -1000);
    p.SetParameter("CREngOverSpdWarn", 2600);
    p.SetParameter("CREngOverSpd", 2800);
    p.SetParameter("CREngFuelOverTemp", 90);
    p.SetParameter("CREngAirRestrValue", 50);
    p.SetParameter("CREngIdleSpeed", 900);
    p.SetParameter("CREngIdleCoolWTemp", 40);
    // The operator's torque argument is -0.1, so a limit of 0 leaves the torque condition met and
    // idle is decided by the other inputs.
    p.SetParameter("CREngIdleTorque", 0);
    // Oil at 5 lies above the highest minimum of the curve, 1.56. A scripted value holds until the
    // next Set of the same signal, so cycle 0 is enough for a whole run.
    p.script().Set("oil", 0, 5).Set("volt", 0, 27.5).Set("v24", 0, 1).Set("bit", 0, 1);
  }
};

// One rig plays all cases, one per cycle. The speeds jump up and down, so each minimum has to come
// from its own cycle's speed. 637.5 is halfway between 500 and 775 and gives half of 0.32; below
// 500 and above 2500 the curve is flat.
TEST(EngineState, MinimumOilPressureOverSpeed) {
  struct Case {
    float speed;
    bool flagged;
    const char* minimum;
  } cases[] = {
      {1000, false, "0.32"}, {1750, false, "0.72"}, {3000, false, "1.56"}, {2500, false, "1.56"},
      {2000, false, "1.12"}, {775, false, "0.32"},  {637.5f, false, "0.16"}, {500, false, "0.00"},
      {499, false, "0.00"},  {-100, false, "0.00"}, {3000, true, "0.00"},  // a flagged speed counts as 0
  };
  Rig r;
  int row = 0;
  for (const Case& c : cases) {
    // The flag is written in every row because it would otherwise carry over from the row before.
    r.p.script().Set("spd", row, c.speed).Set("spd_e", row, c.flagged ? 1 : 0);
    ++row;
  }
  r.p.Run(row);
  for (int i = 0; i < row; ++i) EXPECT_EQ(r.p.table().Value("minoil", i), cases[i].minimum) << cases[i].speed;
  // NaN has to come out as NaN and not as one of the curve's flat ends.
  EXPECT_TRUE(std::isnan(MinOilPressure_EngineState(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EngineState, IdleDetectionAndItsBlock) {
  struct Case {
    const char* name;
    const char* signal;
    double value;
    bool idle;
  } cases[] = {
      {"all conditions", "", 0, true},
      {"engine not running", "run", 0, false},
      {"speed at the idle speed", "spd", 900, false},
      {"a flagged speed counts as 0", "spd_e", 1, true},
      {"value 3 at 0.8", "v3", 0.8, false},
      {"value 3 just below 0.8", "v3", 0.79, true},
      {"coolant at the idle temperature", "cool", 40, false},
      {"blocked", "block", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    // Baseline that idles: 800 is below 900, value 3 is below 0.8 and coolant 70 is above 40. Each
    // case then changes one condition.
    r.p.script().Set("run", 0, 1).Set("spd", 0, 800).Set("v3", 0, 0.2).Set("cool", 0, 70);
    // A second Set for the same cycle replaces the first, so this must follow the baseline.
    if (*c.signal) r.p.script().Set(c.signal, 0, c.value);
    // 2000 is far above the idle speed, so idle can only result if the flag makes the speed count
    // as 0.
    if (std::string(c.signal) == "spd_e") r.p.script().Set("spd", 0, 2000);
    r.p.Run(1);
    EXPECT_EQ(r.p.table().Value("idle", 0), c.idle ? "1" : "0");
  }
  // The torque argument is the constant -0.1: an idle torque limit at or below it never idles.
  Rig r;
  r.p.SetParameter("CREngIdleTorque", -0.1);
  r.p.script().Set("run", 0, 1).Set("spd", 0, 800).Set("v3", 0, 0.2).Set("cool", 0, 70);
  r.p.Run(1);
  EXPECT_EQ(r.p.table().Value("idle", 0), "0");
  // Arguments are running, speed, torque, coolant and value 3. None is a limit, so the result
  // rests on the parameters set through r, which must still exist here.
  EXPECT_EQ(opDetectIdle(kcg_true, 800, -0.1f, 70, 0.2f), kcg_false);
}

TEST(EngineState, EachCheckAfterItsDelayWithItsMessage) {
  struct Case {
    const char* name;
    const char* delay;
    const char* signal;
    double value;
    int bit;  // position in the checks column
    kcg_int code;
    msg_subgroup_t_QTX_Lib subgroup;
    bool needs_engine;
  } cases[] = {
      {"high pressure at the limit", "CDEngHighPressErrDelay", "hp", -1000, 0, MSG_ENGINE_HIGH_PRESSURE,
       subgroup_applicat_sensor_QTX_Lib, true},
      {"oil pressure at the minimum", "CDEngOilPressDelay", "oil", 0.32, 1, MSG_ENGINE_OIL_PRESSURE,
       subgroup_applicat_engine_QTX_Lib, true},
      {"over-speed warning", "CDEngOverSpdWarnDelay", "spd", 2600, 2, MSG_ENGINE_OVER_SPEED_WARNING,
       subgroup_applicat_drive_QTX_Lib, false},
      {"fuel over-temperature", "CDEngFuelOverTempDelay", "fuelt", 90, 4, MSG_ENGINE_FUEL_OVER_TEMP,
       subgroup_applicat_actor_QTX_Lib, false},
      {"air filter", "CDEngAirRestDelay", "air", 50, 5, MSG_ENGINE_AIR_FILTER, subgroup_applicat_engine_QTX_Lib, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the engine stopped, checks marked needs_engine must stay silent and the others must
    // behave as before.
    for (bool running : {true, false}) {
      Rig r;
      r.p.SetParameter(c.delay, 300);
      // Speed 1000 gives a minimum oil pressure of 0.32, so the oil case sits exactly on its limit
      // from cycle 5.
      r.p.script().Set("run", 0, running ? 1 : 0).Set("spd", 0, 1000).Set(c.signal, 5, c.value);
      // Ends the condition at cycle 40. Oil needs 5 for that, as 0 would still be too low; for the
      // other signals 0 is on the good side of the limit.
      r.p.script().Set(c.signal, 40, std::string(c.signal) == "hp" ? 0 : (std::string(c.signal) == "oil" ? 5 : 0));
      r.p.Run(50);
      const bool active = running || !c.needs_engine;
      std::vector<int> rows;
      for (int i = 0; i < 50; ++i)
        if (r.p.table().Value("checks", i)[static_cast<size_t>(c.bit)] == '1') rows.push_back(i);
      if (!active) {
        EXPECT_TRUE(rows.empty()) << r.p.table().Print(0, 50);
        continue;
      }
      // Confirmed when held longer than 300 ms: the 21st cycle of the condition.
      ASSERT_FALSE(rows.empty()) << r.p.table().Print(0, 50);
      // With 15 ms cycles, 20 cycles make exactly 300 ms, which is not yet longer than the delay.
      // The 21st, counted from cycle 5, is cycle 25.
      EXPECT_EQ(rows.front(), 25);
      EXPECT_EQ(rows.back(), 39);
      // These point into the run-time's own list, so no further cycle may run before they are
      // read.
      std::vector<const ctl_host::MessagePut*> puts;
      for (const ctl_host::MessagePut& put : r.p.rt().Messages().puts)
        if (put.code == static_cast<uint32_t>(c.code)) puts.push_back(&put);
      // One message when the check trips and one when it clears. A gap between the first and last
      // row would have added more.
      ASSERT_EQ(puts.size(), 2u);
      EXPECT_EQ(puts[0]->transition, 0u);
      EXPECT_EQ(puts[1]->transition, 1u);
      EXPECT_EQ(puts[0]->subgroup, qtx_lib_convert_msg_subgroup_enum(c.subgroup));
      EXPECT_EQ(puts[0]->priority, qtx_lib_convert_msg_priority_enum(priority_10_error_QTX_Lib));
      EXPECT_EQ(puts[0]->group, qtx_lib_convert_msg_group_enum(group_applicat_QTX_Lib));
    }
  }
}

TEST(EngineState, OverSpeedUsesTheRawSpeedAlsoWhenFlagged) {
  Rig r;
  r.p.SetParameter("CDEngOverSpdWarnDelay", 0);
  // Needs more than 30 ms: 2800 is reached in cycle 6, so over-speed shows in cycle 8. The warning
  // has no delay and shows in cycle 2, at 2600.
  r.p.SetParameter("CDEngOverSpdDelay", 30);
  // A speed ramp up to over-speed and down, flagged on the way.
  for (int i = 0; i < 10; ++i) r.p.script().Set("spd", i, 2500 + 50 * i);
  r.p.script().Set("spd_e", 6, 1).Set("spd", 10, 1000).Set("run", 0, 1);
  r.p.Run(12);
  EXPECT_EQ(r.p.table().Column("checks"),
            "000000 000000 001000 001000 001000 001000 001000 001000 001100 001100 000000 000000");
  // The warning's message carries the speed: 2600 rpm as the real's bit pattern.
  std::vector<ctl_host::MessagePut> puts;
  for (const ctl_host::MessagePut& put : r.p.rt().Messages().puts)
    if (put.code == static_cast<uint32_t>(MSG_ENGINE_OVER_SPEED_WARNING) ||
        put.code == static_cast<uint32_t>(MSG_ENGINE_OVER_SPEED))
      puts.push_back(put);
  ASSERT_EQ(puts.size(), 4u);
  float value;
  std::memcpy(&value, &puts[0].value1, sizeof value);
  EXPECT_EQ(value, 2600.0f);
  EXPECT_EQ(puts[1].code, static_cast<uint32_t>(MSG_ENGINE_OVER_SPEED));
  std::memcpy(&value, &puts[1].value1, sizeof value);
  // The speed at confirmation in cycle 8, 2500 + 8 * 50, not the 2800 at which the condition
  // began.
  EXPECT_EQ(value, 2900.0f);
  // The flagged speed counted as 0 for the oil pressure: no minimum while flagged.
  EXPECT_EQ(r.p.table().Value("minoil", 7), "0.00");
}

// At 15 ms, 4067 cycles are just over 61 s and 4000 are exactly 60 s, still too short for low
// voltage to count. A stopped engine shows the indication in the first cycle. At 28 V, a clear or
// flagged bit raises it for type 7, while a clear bit does not for type 104.
TEST(EngineState, ChargeIndication) {
  struct Case {
    const char* name;
    bool run;
    bool v24;
    float volt;
    int engine_type;
    bool bit, bit_error;
    int cycles;
    bool charge;
  } cases[] = {
      {"engine off", false, true, 28, 100, true, false, 1, true},
      {"25.0 V on a 24-volt machine after 61 s", true, true, 25.0f, 100, true, false, 4067, true},
      {"25.0 V on a 24-volt machine before 60 s", true, true, 25.0f, 100, true, false, 4000, false},
      {"25.5 V on a 24-volt machine", true, true, 25.5f, 100, true, false, 4067, false},
      {"12.4 V on a 12-volt machine", true, false, 12.4f, 101, true, false, 4067, true},
      {"13.5 V on a 12-volt machine", true, false, 13.5f, 102, true, false, 4067, false},
      {"engine variant without the status bit", true, true, 28, 7, true, false, 4067, false},
      {"bit clear on such a variant", true, true, 28, 7, false, false, 4067, true},
      {"bit flagged on such a variant", true, true, 28, 7, true, true, 4067, true},
      {"bit clear on a variant with the bit", true, true, 28, 104, false, false, 4067, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.p.SetParameter("CDEngSpecType", c.engine_type);
    r.p.script()
        .Set("run", 0, c.run)
        .Set("v24", 0, c.v24)
        .Set("volt", 0, c.volt)
        .Set("bit", 0, c.bit)
        .Set("bit_e", 0, c.bit_error)
        .Set("spd", 0, 1500);
    r.p.Run(c.cycles);
    EXPECT_EQ(r.p.table().Value("charge", c.cycles - 1), c.charge ? "1" : "0");
  }
}

TEST(EngineState, CombinedStatusOutputsAndCopies) {
  EXPECT_EQ(KTEngStateExcludedMachineType.used, kcg_false);  // no machine type is excluded
  for (int machine_type : {41, 0}) {  // type 0 as well: the empty entry excludes none
    SCOPED_TRACE(machine_type);
    Rig r;
    r.p.SetParameter("CDmachinSpecType", machine_type);
    r.p.SetParameter("CDEngOilPressDelay", 0);
    // One cause at a time, each withdrawn as the next begins: s14, s12, then low oil pressure (1.0
    // under the 1.12 needed at 2000) drive the first digit; s13 and s15 drive the second. Cycle 4
    // has no cause and must read 00.
    r.p.script()
        .Set("s14", 1, 1).Set("s14", 2, 0)
        .Set("s12", 2, 1).Set("s12", 3, 0)
        .Set("run", 3, 1).Set("spd", 3, 2000).Set("oil", 3, 1.0).Set("oil", 4, 5)
        .Set("s13", 5, 1).Set("s13", 6, 0)
        .Set("s15", 6, 1);
    r.p.Run(7);
    EXPECT_EQ(r.p.table().Column("comb"), "00 10 10 10 00 01 01");
  }
  // Inputs 3, 4 and 6 reach the outputs with their flags, input 3's value also times 0.62; the
  // status inputs 12 and 14 are passed on.
  Rig r;
  r.p.script().Set("v3", 0, 50).Set("v4", 0, 12.5).Set("v4_e", 0, 1).Set("v6", 0, -7).Set("v6_e", 0, 1).Set("s12", 0, 1);
  r.p.Run(1);
  const outC_opEngineState& o = r.root.op;
  EXPECT_EQ(o.copy_3.value, 50.0f);
  EXPECT_EQ(o.copy_3.error, kcg_false);
  EXPECT_EQ(o.copy_4.value, 12.5f);
  EXPECT_EQ(o.copy_4.error, kcg_true);
  EXPECT_EQ(o.copy_6.value, -7.0f);
  EXPECT_EQ(o.copy_6.error, kcg_true);
  EXPECT_EQ(o.value_3, 50.0f);
  EXPECT_EQ(o.value_4, 12.5f);
  // 50 * 0.62. The factor has no exact binary form, hence the tolerant comparison; the plain
  // copies above must match exactly.
  EXPECT_FLOAT_EQ(o.value_3_scaled, 31.0f);
  EXPECT_EQ(o.status_12, kcg_true);
  EXPECT_EQ(o.status_14, kcg_false);
  EXPECT_EQ(o.spare, kcg_false);
}

}  // namespace
}  // namespace machine_test
