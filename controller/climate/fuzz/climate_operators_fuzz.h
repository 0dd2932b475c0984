// Arbitrary outside input through the climate and fan operators: temperatures, flap feedback, fan
// speed, the unit's mode, key codes, VXR codes and stored values (NaN, infinities, INT_MIN among
// them). The first byte picks the unit variant and the A/C parameters; then each 48 bytes are one
// cycle: six reals, four ints, eight bytes of flags. The operators must never fault (the
// sanitizers watch), and no NaN may reach the fan current. Needs an active host run-time; false
// when an output left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "climate/opAirCond.h"
#include "climate/opFanControl.h"
#include "ctl/parameters.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"

namespace climate_fuzz {

// A sound parameter set; the outside input is what varies.
inline void Parameters(uint8_t variant) {
  CXACSysKonvekta = variant & 1u;
  CXACOffWhenDoorOpen = (variant >> 1) & 1u;
  CXACHeatInDefrost = (variant >> 2) & 1u;
  CXACDspModeSwitchEna = (variant >> 3) & 1u;
  CXACCondenserFan = (variant >> 4) & 1u;
  CXACDustFilterFan = (variant >> 5) & 1u;
  CXFanReverse = (variant >> 6) & 1u;
  CDACCondenserFanDelayOff = 2000;
  CRACDispOutTempFiltT = 1000.0f;
  CRACFanSpeedP1 = 15.0f;
  CRACFanSpeedP6 = 95.0f;
  CRFCFanSpeedMin = 20.0f;
  CRFCFanSpeedMax = 100.0f;
  CRFCFanCurrMin = 300.0f;
  CRFCFanCurrMax = 1500.0f;
  CRFCFanCurrMaxRev = 1400.0f;
  CRFCCompressCurrRef = 900.0f;
  CRFCDPFRegenSpeedLim = 60.0f;
  CRFCFanRevCurr = 350.0f;
  CRFCFanRevCurrImax = 1400.0f;
  CDFCFanRevRamp = 500;
  CRFCEngineIdleSpd = 600.0f;
  CDFCRevEngIdle = 300;
  CDFCFanRevMaxWaitIdle = 3000;
  CDFCFanRevWait4Save = 2000;
  CDFCFanRevChngInterv = 3000;
  CRFCChrgAirTempMax = 50.0f;
  CRFCChrgAirP = CRFCWaterP = CRFCHydOilP = CRFCEC2HydOilP = 10.0f;
  CRFCChrgAirIup = CRFCWaterIup = CRFCHydOilIup = CRFCEC2HydOilIup = 0.5f;
  CRFCChrgAirIdown = CRFCWaterIdown = CRFCHydOilIdown = CRFCEC2HydOilIdown = 0.5f;
  CRFCChrgAirD = CRFCWaterD = CRFCHydOilD = CRFCEC2HydOilD = (variant >> 7) ? 0.0f : 0.2f;
  CRFCChrgAirTempErr = 120.0f;
  CRFCWaterTempErr = 115.0f;
  CRFCHydOilTempErr = CRFCEC2HydOilTempErr = 100.0f;
  CRFCChrgAirNomSpd = 80.0f;
  CRFCWaterNomSpd = 70.0f;
  CRFCHydOilNomSpd = 75.0f;
  CRFCEC2HydOilNomSpd = 65.0f;
  CRFCWaterTarget = 90.0f;
  CRFCHydOilTarget = CRFCEC2HydOilTarget = 70.0f;
}

struct Records {
  outC_opAirCond air;
  outC_opFanControl fan;
};

inline bool RunClimateOperators(ctl_host::HostRuntime &rt, const uint8_t *data, size_t size) {
  static Records r;
  std::memset(&r, 0xA5, sizeof r);
  opAirCond_reset(&r.air);
  opFanControl_reset(&r.fan);
  Parameters(size > 0 ? data[0] : 0);
  bool ok = true;
  bool first = true;
  for (size_t at = 1; at + 48 <= size; at += 48) {
    float f[6];
    int32_t i[4];
    uint64_t flags;
    ctl_host::ReadRecord(data + at, f, i, flags);
    auto bit = [&](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };
    // The first cycle takes its stored values from the input, later ones from the outputs.
    const outC_opAirCond &a = r.air;
    const kcg_int mode = first ? i[0] : a.mode_request, previous = first ? i[1] : a.previous_mode;
    const kcg_int fan = first ? i[2] : a.fan_step, temp = first ? i[3] : a.temp_step;
    const kcg_bool ac = first ? bit(40) : a.ac_toggle;
    const kcg_bool d1 = first ? bit(41) : a.dist[0], d2 = first ? bit(42) : a.dist[1];
    const kcg_bool d3 = first ? bit(43) : a.dist[2], t4 = first ? bit(44) : a.toggle4;
    const kcg_int key = bit(45) ? i[2] : 1500 + (i[3] & 0xF) + (bit(46) ? 20000 : 0);
    opAirCond(mode, previous, ac, fan, temp, d1, d2, d3, t4, bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6),
              bit(7), bit(8), bit(9), f[0], f[1], f[2], f[3], f[4], f[5], f[0], f[1], f[2], f[3], f[4], i[0], bit(10),
              bit(11), bit(12), bit(13), bit(14), bit(15), bit(16), bit(17), bit(18), bit(19), bit(20), bit(21), f[5],
              bit(22), key, bit(23), bit(24), bit(25), bit(26), f[1], CXACSysKonvekta, f[2], f[3], f[4], f[5], &r.air);
    const kcg_bool selection = first ? bit(47) : r.fan.reversal_selected;
    const kcg_int interval = first ? i[1] : r.fan.interval;
    const kcg_int fan_key = bit(48) ? i[3] : 6100 + (bit(49) ? 20001 + (i[0] & 1) : 0);
    opFanControl(selection, interval, f[0], bit(27), f[1], bit(28), f[2], bit(29), f[3], bit(30), f[4], bit(31), f[5],
                 bit(32), bit(33), bit(34), bit(35), bit(36), bit(37), bit(38) ? i[2] : 3000 + (i[2] & 1), fan_key,
                 &r.fan);
    first = false;
    // No NaN reaches the fan current or the controllers' integrals.
    ok = ok && r.fan.current == r.fan.current && r.fan.dominant >= 0 && r.fan.dominant <= 4;
    for (const auto &pid : r.fan.pid) ok = ok && pid.integrator.out == pid.integrator.out;
    ok = ok && r.air.fan_leds[0] >= 0 && r.air.fan_leds[0] <= 7;
    rt.Wait(15);
  }
  return ok;
}

}  // namespace climate_fuzz
