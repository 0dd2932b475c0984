// Arbitrary outside input through the machine data and the engine state: fed-back counter pairs,
// GPS fixes, the fuel level, engine values with their error flags, key codes, database-script
// answers and parameters (NaN, infinities, INT_MIN among them). The first byte picks the cycle
// time, the second how the run-time answers the script and the GPS; then each 48 bytes are one
// cycle: four reals, six ints, eight bytes of flags. The operators must never fault (the
// sanitizers watch), and what they store and report stays in its domain. Needs an active host
// run-time; false when a value left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "fuzz_cycles.h"
#include "machine_operators_fuzz.h"
#include "machine/opEngineState.h"
#include "machine_data/records.h"

namespace machine_data_fuzz {

using machine_fuzz::Cycle;
using machine_fuzz::kCycleBytes;
using machine_fuzz::ReadCycle;

struct Records {
  ctl_machine_data::Records machine_data;
  outC_opEngineState engine;
};

inline bool Bool(kcg_bool b) { return b == kcg_false || b == kcg_true; }

using machine_fuzz::OneOf;

inline bool RunMachineDataOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static Records r;
  std::memset(&r, 0, sizeof r);
  ctl_machine_data::Start(r.machine_data);
  opEngineState_init(&r.engine);
  opEngineState_reset(&r.engine);
  machine_fuzz::ProgramCycleTime(rt, data, size);
  const uint8_t answers = size > 1 ? data[1] : 0;
  rt.Scripts().clear();
  if (answers % 3 != 0) rt.Scripts()[MACHINE_DATA_SCRIPT] = ctl_host::DatabaseScript{answers % 4, answers % 7, INT32_MIN};
  rt.Gps().status = (answers & 8) ? -1 : 0;

  kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS] = {};
  kcg_int gps[5] = {0, 0, 0, 0, 0};
  bool ok = true;
  for (size_t at = 2; at + kCycleBytes <= size; at += kCycleBytes) {
    const Cycle in = ReadCycle(data + at);
    const float* f = in.f;
    const int32_t* i = in.i;
    auto bit = [&](int n) { return in.bit(n); };

    // Parameters as a service tool may have set them.
    CDMDFuelTankType = bit(0) ? i[0] : i[0] % 23;
    CRMDFuelCapacity = f[3];
    CXShowFuelCapacity = bit(1);
    CXRemoteAccessAlwOn = bit(2);
    CDMDPekraStartTimeout = i[1];
    CDMDWork2IdleDelay = i[2];
    CREngIdleSpeed = CREngOverSpdWarn = f[2];
    CREngIdleCoolWTemp = CREngFuelOverTemp = f[1];
    CREngIdleTorque = CREngHighPressErr = CREngAirRestrValue = CREngOverSpd = f[3];
    CDEngHighPressErrDelay = CDEngOilPressDelay = CDEngFuelOverTempDelay = i[3];
    CDEngOverSpdWarnDelay = CDEngOverSpdDelay = CDEngAirRestDelay = i[4];
    CDEngSpecType = i[5];
    CDmachinSpecType = i[4];

    // A stored pair, a stored position or the fix may come from anywhere.
    if (bit(3)) pairs[static_cast<uint32_t>(i[5]) % OPTIME_PAIRS] = {f[0], i[0]};
    if (bit(4)) gps[static_cast<uint32_t>(i[4]) % 5] = i[3];
    rt.Gps().validity = static_cast<uint32_t>(i[1]);
    for (int k = 0; k < 4; ++k) rt.Gps().position[k] = i[(k + 2) % 6];

    opMachineData(bit(5), pairs[0].ms, pairs[0].s, pairs[1].ms, pairs[1].s, pairs[2].ms, pairs[2].s, pairs[3].ms,
                  pairs[3].s, pairs[4].ms, pairs[4].s, pairs[5].ms, pairs[5].s, bit(6), gps[3], gps[1], gps[2], gps[0],
                  gps[4], bit(7), bit(8), bit(9), bit(10) ? OPTIME_TRIP_RESET_KEY : i[5], bit(11), bit(12), bit(13),
                  f[0], &r.machine_data.data);
    const outC_opMachineData& o = r.machine_data.data;
    for (int k = 0; k < OPTIME_PAIRS; ++k) {
      pairs[k] = o.pairs[k];
      ok = ok && std::isfinite(o.pairs[k].ms) && o.pairs[k].ms >= 0.0f && o.pairs[k].s >= 0;
    }
    gps[0] = o.gps_part_1;
    gps[1] = o.gps_part_2;
    gps[2] = o.gps_part_3;
    gps[3] = o.gps_part_4;
    gps[4] = o.gps_counter;
    ok = ok && OneOf(o.op_state_code, {OPSTATE_START_UP, OPSTATE_WAITING, OPSTATE_ENGINE_OFF, OPSTATE_WORKING,
                                       OPSTATE_IDLE});
    ok = ok && o.engine_hours_rounded >= 0 && o.engine_hours >= 0.0f && o.engine_seconds == o.pairs[0].s;
    ok = ok && Bool(o.gps_valid) && Bool(o.op_state_changed) && Bool(o.counter_reset_edge) &&
         Bool(o.remote_access) && Bool(o.script_busy) && Bool(o.script_error) && Bool(o.start_info_sent) &&
         Bool(o.fuel_reserve_1) && Bool(o.fuel_reserve_2) && Bool(o.tank_full) && Bool(o.fuel_display_enabled);
    // A tank curve's volume stays within the curve.
    if (TankCurve_privMachineData(CDMDFuelTankType, bit(5)).points > 0 && !std::isnan(f[0]))
      ok = ok && o.fuel_volume >= 0.0f && o.fuel_volume <= o.tank_capacity;

    const kcg_tag_tRealState values[6] = {{f[0], bit(14)}, {f[1], bit(15)}, {f[2], bit(16)},
                                          {f[3], bit(17)}, {-f[0], bit(18)}, {f[1] * f[2], bit(19)}};
    const kcg_tag_tBoolState status{bit(20), bit(21)};
    opEngineState(bit(22), &values[0], &values[1], &values[2], &values[3], &values[4], &status, &values[5],
                  &values[5], &values[4], &values[0], bit(23), bit(24), bit(25), bit(26), bit(27), f[2], f[3], i[0],
                  bit(28), &r.engine);
    const outC_opEngineState& e = r.engine;
    ok = ok && Bool(e.idle) && Bool(e.over_speed_warning) && Bool(e.over_speed) && e.spare == kcg_false &&
         Bool(e.oil_pressure_low) && Bool(e.fuel_over_temperature) && Bool(e.air_filter_restricted) &&
         Bool(e.combined_status_1) && Bool(e.combined_status_2) && Bool(e.charge_indication) &&
         Bool(e.high_pressure_error);
    ok = ok && (std::isnan(e.min_oil_pressure) || (e.min_oil_pressure >= 0.0f && e.min_oil_pressure <= 1.56f));
    rt.Wait(15);
  }
  return ok;
}

}  // namespace machine_data_fuzz
