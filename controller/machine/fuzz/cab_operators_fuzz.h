// Arbitrary outside input through the cab functions: speeds, angles, key codes, stored selections
// and counters, look-up answers, clock values and parameters (NaN, infinities, INT_MIN among them).
// The first byte picks the cycle time, the second how the run-time answers look-ups; then each 48
// bytes are one cycle: four reals, six ints, eight bytes of flags. The functions must never fault
// (the sanitizers watch) and keep what they store and show within its domain. Needs an active host
// run-time; false when a value left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "fuzz_cycles.h"
#include "machine/opDPF.h"
#include "machine/opDisplay.h"
#include "machine/opRead2InertSensors_SharedFunc.h"
#include "machine/pkDistance.h"
#include "machine/pkLEDDimmable.h"
#include "machine/pkSeatBeltSwPriv.h"
#include "machine/pkUsertime.h"
#include "machine/privQTXDisplay.h"

namespace cab_fuzz {

struct Records {
  outC_opLEDDimmable led;
  outC_opDisplay display;
  outC_opDistance distance;
  outC_opChangeUsertime_pkUsertime usertime;
  outC_opDetectDriverActivity activity;
  outC_SeatBeltSwPriv_pkSeatBeltSwPriv belt;
};

inline bool RunCabOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static Records r;
  std::memset(&r, 0xA5, sizeof r);
  // The receive records stay linked in the library's list from one input to the next: their reset
  // finds them there; no frames come in here.
  static outC_opRead2InertSensors_SharedFunc inertial;
  opRead2InertSensors_reset_SharedFunc(&inertial);
  opLEDDimmable_reset(&r.led);
  opDisplay_reset(&r.display);
  opDistance_reset(&r.distance);
  opChangeUsertime_reset_pkUsertime(&r.usertime);
  opDetectDriverActivity_reset(&r.activity);
  SeatBeltSwPriv_reset_pkSeatBeltSwPriv(&r.belt);
  machine_fuzz::ProgramCycleTime(rt, data, size);
  const uint8_t lookups = size > 1 ? data[1] : 0;
  rt.LookupTables().clear();
  for (int t = 4200; t <= 4203; ++t) {
    if ((lookups >> (t - 4200)) & 1) continue;  // a missing table: the run-time answers a failure status
    const float answers[4] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -1e30f, 42.0f};
    const float answer = answers[(lookups >> 4) % 4];
    rt.LookupTables()[t] = [answer](const float* in, int) { return in[0] == in[0] ? answer : in[1]; };
  }
  int32_t stored[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  kcg_int level = 0, pages[4] = {1, 1, 1, 1};
  bool ok = true;
  for (size_t at = 2; at + machine_fuzz::kCycleBytes <= size; at += machine_fuzz::kCycleBytes) {
    const machine_fuzz::Cycle in = machine_fuzz::ReadCycle(data + at);
    const float* f = in.f;
    const int32_t* i = in.i;
    auto bit = [&](int n) { return in.bit(n); };

    CRLEDFilterAggr = f[3];
    CRWEGeo_gammaMax = f[2];
    CRLEDDimVelRedBeg = f[1];
    CRLEDDimVelRedEnd = f[3];
    CRLEDDimVelRedFactor = f[0];
    CRLEDLiftFrontIn1 = f[1];
    CRLEDLiftFrontIn5 = f[2];
    CXMDistanceEnable = bit(0);
    CXWEDisplayGeoPosition = bit(1);
    CXTirePressMonEnable = bit(2);
    CXCam1Enable = bit(3);
    CXCam1BackwSwitchSel = bit(4);
    if (bit(5)) rt.SetCalendarSeconds(static_cast<uint32_t>(i[5]));

    opLEDDimmable(bit(6), f[0], f[1], i[0], f[2], bit(7) ? i[1] : level, i[2], &r.led);
    level = r.led.level;
    for (float d : r.led.duty) ok = ok && (std::isnan(d) || d == 0.0f || d >= 500.0f);

    for (int s = 0; s < 4; ++s)
      if (bit(8 + s)) pages[s] = i[s];
    opDisplay(i[0], bit(12), bit(13), i[1], i[2], i[3], i[4], i[5], bit(14), i[0] ^ i[1], pages[0], pages[1],
              pages[2], pages[3], i[2], i[3], bit(15), f[3], bit(16), i[4], bit(17), bit(18), &r.display);
    for (int s = 0; s < 4; ++s) {
      pages[s] = r.display.page[s];
      ok = ok && pages[s] >= 1 && pages[s] <= 8;
    }
    ok = ok && r.display.three_way_a >= 0 && r.display.three_way_a <= 2 && r.display.cycle >= 0 &&
         r.display.cycle <= 3 && r.display.selection_b >= 0 && r.display.selection_b <= 1;

    kcg_int mode, symbol;
    opDriveRangeMode_privDrive_privQTXDisplay(i[3], i[4], &mode, &symbol);
    ok = ok && mode >= 0 && mode <= 3 && symbol >= 0 && symbol <= 23;

    if (bit(19))
      for (int k = 0; k < 8; ++k) stored[k] = i[k % 6];
    opDistance(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7], f[2], i[5],
               &r.distance);
    const int32_t out[8] = {r.distance.total_forward_km, r.distance.total_forward_um, r.distance.total_reverse_km,
                            r.distance.total_reverse_um, r.distance.trip_forward_km,  r.distance.trip_forward_um,
                            r.distance.trip_reverse_km,  r.distance.trip_reverse_um};
    for (int k = 0; k < 8; ++k) stored[k] = out[k];
    ok = ok && r.distance.total_forward_um >= 0 && r.distance.total_reverse_um >= 0 &&
         r.distance.track.state >= TRACK_STANDSTILL && r.distance.track.state <= TRACK_FORWARD;
    if (r.distance.trip_enabled) ok = ok && r.distance.trip_forward_um >= 0 && r.distance.trip_reverse_um >= 0;

    opChangeUsertime_pkUsertime(bit(20), bit(21), bit(22), &r.usertime);
    const outC_opChangeUsertime_pkUsertime& u = r.usertime;
    ok = ok && u.element_index >= 1 && u.element_index <= 6 && u.edited_year <= 2049 && u.edited_month <= 12 &&
         u.edited_day <= 31 && u.edited_hour <= 23 && u.edited_minute <= 59 && u.edited_second <= 59;

    opDetectDriverActivity(f[0], i[0], f[1], f[2], f[3], bit(23), &r.activity);
    SeatBeltSwPriv_pkSeatBeltSwPriv(bit(24), f[2], bit(25), &r.belt);
    opRead2InertSensors_SharedFunc(bit(26), &inertial);
    ok = ok && inertial.a_source_address == -1 && inertial.b_source_address == -1;
    kcg_bool b[10];
    kcg_int bo, d;
    opDPF(bit(27), i[0], i[1], i[2], bit(28), i[3], i[4], bit(29), &b[0], &bo, &b[1], &b[2], &d, &b[3], &b[4], &b[5],
          &b[6], &b[7], &b[8], &b[9]);
    rt.Wait(15);
  }
  return ok;
}

}  // namespace cab_fuzz
