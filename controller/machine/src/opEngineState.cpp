// Engine state: supervision of the engine values received from the engine control unit.
#include "ctl/parameters.h"
#include "machine/opEngineState.h"
#include "operators/signal_shaping.h"
#include "working_equipment/we_common.h"

extern "C" {

// The one machine type (if any) whose status input 13 does not count; none by default.
const kcg_tag_tMachineTypeEntry KTEngStateExcludedMachineType = {kcg_false, 0};

}  // extern "C"

namespace {

// Indexes into the check table, the timers and the messages of opEngineState. The order has to
// match the rows of checks, because the confirmed results are read back by these names.
enum { kHighPressure = 0, kOilPressure, kOverSpeedWarning, kOverSpeed, kFuelOverTemp, kAirFilter };

constexpr int kOilPoints = 6;
const kcg_real kOilSpeed[kOilPoints] = {499, 500, 775, 1500, 2000, 2500};
// Paired by index with kOilSpeed: no pressure is demanded up to 500, a flat 0.32 from 775 to 1500,
// and 1.56 at 2500.
const kcg_real kOilMinimum[kOilPoints] = {0, 0, 0.32f, 0.32f, 1.12f, 1.56f};

bool EngineVariantWithStatusBit(kcg_int type) { return type == 100 || type == 101 || type == 102 || type == 104; }

}  // namespace

extern "C" {

// The speed is limited to the ends of the table before the lookup, so 3000 is looked up as 2500
// and gives 1.56, and 0 is looked up as 499 and gives 0.
kcg_real MinOilPressure_EngineState(kcg_real speed) {
  return we_breakpoints(Limiter2_lut(speed, kOilSpeed[0], kOilSpeed[kOilPoints - 1]), kOilSpeed, kOilMinimum,
                        kOilPoints);
}

void opEngineState_init(outC_opEngineState *outC) {
  outC->idle = kcg_false;
  outC->copy_3 = outC->copy_4 = outC->copy_6 = {0.0f, kcg_false};
  outC->over_speed_warning = outC->over_speed = outC->spare = kcg_false;
  outC->oil_pressure_low = outC->fuel_over_temperature = outC->air_filter_restricted = kcg_false;
  outC->combined_status_1 = outC->combined_status_2 = kcg_false;
  outC->charge_indication = outC->high_pressure_error = kcg_false;
  outC->value_3 = outC->value_4 = 0.0f;
  outC->status_14 = outC->status_12 = kcg_false;
  outC->value_3_scaled = 0.0f;
  outC->min_oil_pressure = 0.0f;
  for (int i = 0; i < ENGINE_STATE_CHECKS; ++i) {
    TON_init_ValidatedFunctions(&outC->check_timer[i]);
    msg_put_init_QTX_Lib(&outC->check_message[i]);
  }
  TON_init_ValidatedFunctions(&outC->running_60s);
}

// Restarts only the timers and messages. The outputs keep their last values until the next
// opEngineState call, which writes all of them again.
void opEngineState_reset(outC_opEngineState *outC) {
  for (int i = 0; i < ENGINE_STATE_CHECKS; ++i) {
    TON_reset_ValidatedFunctions(&outC->check_timer[i]);
    msg_put_reset_QTX_Lib(&outC->check_message[i]);
  }
  TON_reset_ValidatedFunctions(&outC->running_60s);
}

void opEngineState(kcg_bool engine_running, const kcg_tag_tRealState *oil_pressure,
                   const kcg_tag_tRealState *value_3, const kcg_tag_tRealState *value_4,
                   const kcg_tag_tRealState *speed, const kcg_tag_tRealState *value_6,
                   const kcg_tag_tBoolState *status_bit, const kcg_tag_tRealState *,
                   const kcg_tag_tRealState *air_filter, const kcg_tag_tRealState *fuel_temperature,
                   const kcg_tag_tRealState *coolant_temperature, kcg_bool status_12, kcg_bool status_13,
                   kcg_bool status_14, kcg_bool status_15, kcg_bool supply_24v, kcg_real supply_voltage,
                   kcg_real high_pressure, kcg_int, kcg_bool idle_blocked, outC_opEngineState *outC) {
  const bool running = engine_running != 0;
  outC->copy_3 = *value_3;
  outC->copy_4 = *value_4;
  outC->copy_6 = *value_6;
  outC->status_12 = status_12;
  outC->status_14 = status_14;
  outC->spare = kcg_false;
  // A speed flagged as faulty counts as standstill for the oil pressure minimum and the idle
  // detection. The minimum then falls to 0.
  const kcg_real rpm = speed->error ? 0.0f : speed->value;

  // Has to come before the check table, whose oil pressure row compares against this output.
  outC->min_oil_pressure = MinOilPressure_EngineState(rpm);
  outC->idle = opDetectIdle(engine_running, rpm, -0.1f, coolant_temperature->value, value_3->value) && !idle_blocked;

  // Each check: its condition, delay, message subgroup and first value.
  struct Check {
    bool condition;
    kcg_int delay;
    kcg_int code;
    msg_subgroup_t_QTX_Lib subgroup;
    kcg_real value_1;
  };
  // One row per check, in the order of the enum. High pressure, oil pressure and air filter count
  // only while the engine runs, since their readings would otherwise trip at standstill or mean
  // nothing; over-speed and fuel temperature are judged regardless of it.
  const Check checks[ENGINE_STATE_CHECKS] = {
      {high_pressure <= CREngHighPressErr && running, CDEngHighPressErrDelay, MSG_ENGINE_HIGH_PRESSURE,
       subgroup_applicat_sensor_QTX_Lib, 0.0f},
      {oil_pressure->value <= outC->min_oil_pressure && running, CDEngOilPressDelay, MSG_ENGINE_OIL_PRESSURE,
       subgroup_applicat_engine_QTX_Lib, 0.0f},
      {speed->value >= CREngOverSpdWarn, CDEngOverSpdWarnDelay, MSG_ENGINE_OVER_SPEED_WARNING,
       subgroup_applicat_drive_QTX_Lib, speed->value},
      {speed->value >= CREngOverSpd, CDEngOverSpdDelay, MSG_ENGINE_OVER_SPEED, subgroup_applicat_drive_QTX_Lib,
       speed->value},
      {fuel_temperature->value >= CREngFuelOverTemp, CDEngFuelOverTempDelay, MSG_ENGINE_FUEL_OVER_TEMP,
       subgroup_applicat_actor_QTX_Lib, 0.0f},
      {air_filter->value >= CREngAirRestrValue && running, CDEngAirRestDelay, MSG_ENGINE_AIR_FILTER,
       subgroup_applicat_engine_QTX_Lib, 0.0f},
  };
  bool confirmed[ENGINE_STATE_CHECKS];
  for (int i = 0; i < ENGINE_STATE_CHECKS; ++i) {
    const Check &c = checks[i];
    // Each timer is called in every cycle, also with a false condition, so that an interrupted
    // condition starts its delay again. Output and message both use the delayed result, so a short
    // spike raises neither.
    TON_ValidatedFunctions(c.condition, c.delay, &outC->check_timer[i]);
    confirmed[i] = outC->check_timer[i].out != 0;
    msg_put_QTX_Lib(confirmed[i], c.code, group_applicat_QTX_Lib, c.subgroup, priority_10_error_QTX_Lib, c.value_1,
                    0.0f, &outC->check_message[i]);
  }
  outC->high_pressure_error = confirmed[kHighPressure];
  outC->oil_pressure_low = confirmed[kOilPressure];
  outC->over_speed_warning = confirmed[kOverSpeedWarning];
  outC->over_speed = confirmed[kOverSpeed];
  outC->fuel_over_temperature = confirmed[kFuelOverTemp];
  outC->air_filter_restricted = confirmed[kAirFilter];

  // Holds back the supply and status bit checks below until the engine has run without a break for
  // ENGINE_RUNNING_60S_MS.
  TON_ValidatedFunctions(engine_running, ENGINE_RUNNING_60S_MS, &outC->running_60s);
  // The limit follows the nominal supply: 25.0 is low in a 24 V system, while 12.5 exactly is not
  // low in the other one.
  const bool low_supply = supply_24v ? supply_voltage < 25.5f : supply_voltage < 12.5f;
  // A bit received with an error counts as not set.
  const bool status_bit_set = status_bit->value && !status_bit->error;
  // On at once while the engine stands. While it runs, low supply or a missing status bit turns it
  // on, but only after the running timer has elapsed. For types 100, 101, 102 and 104 the status
  // bit has no influence, so the supply voltage alone decides.
  outC->charge_indication =
      !running || (outC->running_60s.out && (low_supply || (!EngineVariantWithStatusBit(CDEngSpecType) && !status_bit_set)));

  // Uses the delayed oil pressure result and therefore has to follow the check loop.
  outC->combined_status_1 = status_14 || status_12 || outC->oil_pressure_low;
  const bool excluded = KTEngStateExcludedMachineType.used && CDmachinSpecType == KTEngStateExcludedMachineType.machine_type;
  // The exclusion removes only input 13; input 15 still sets the result for an excluded machine
  // type.
  outC->combined_status_2 = (status_13 && !excluded) || status_15;
  outC->value_3 = value_3->value;
  outC->value_4 = value_4->value;
  outC->value_3_scaled = value_3->value * 0.62f;
}

}  // extern "C"
