// Random sequences through every safety operator: each 32 bytes of input are one cycle (four
// reals, two ints, eight flag bytes) feeding the park brake check and conditions, the service
// brake valves, the working basket, the lift and bucket current safety, the telescope functions
// and the travel-direction functions, with the stored stamps and counters fed back as the root
// does. The operators must never fault (the sanitizers watch); besides: no release while the
// basket is stopped in modes 1 and 2, limits within 0 ... maximum, currents finite, no pass of the
// brake check without the pressure above its threshold. Needs an active host run-time; false when
// an output left its domain.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "safety/records.h"

namespace safety_fuzz {

inline bool Within(kcg_real x, kcg_real lower, kcg_real upper) { return std::isfinite(x) && x >= lower && x <= upper; }

inline bool RunSafetyInputs(const uint8_t* data, size_t size) {
  // Every record starts from garbage: its init and reset set all the operator reads.
  static ctl_safety::Records o;
  std::memset(static_cast<void*>(&o), 0xA5, sizeof o);
  ctl_safety::Start(o);

  // Parameters as a machine with every function fitted has them; the first byte picks options.
  const uint8_t options = size > 0 ? data[0] : 0;
  CXWorkingBasket = (options & 1) == 0;
  CXWBSftyChkMainVlvEnable = (options & 2) == 0;
  CXSWEEHCheckEnable = (options & 4) == 0;
  CXTeleEnable = 1;
  CXWEBPValveLiftDnEna = 1;
  CXOpLockDirBackw = 1;
  CDOpLockDirBackwDelay = 300;
  CRSPBCheckVelocityMax = 2.0f;
  DRSPBCheckPressFWD = 200.0f;
  DRSPBCheckPressBWD = 180.0f;
  DRSPBCheckPressFWDProd = 300.0f;
  DRSPBCheckPressBWDProd = 280.0f;
  CDSPBCheckInterval = 1;
  CREHBuckUpCurrMax = CREHBuckDnCurrMax = CREHLiftUpCurrMax = CREHLiftDnCurrMax = 1400.0f;
  CREHBuckUpCurrMoveBegin = CREHBuckDnCurrMoveBegin = CREHLiftUpCurrMoveBegin = CREHLiftDnCurrMoveBegin = 500.0f;
  CRWBBuckUpCurrMaxDeltaMB = CRWBBuckDnCurrMaxDeltaMB = CRWBLiftUpCurrMaxDeltaMB = CRWBLiftDnCurrMaxDeltaMB = 100.0f;
  CRWEValveCurrMin = 200.0f;

  kcg_int stamp_fwd = 0, stamp_bwd = 0, count_fwd = 0, count_bwd = 0;
  bool ok = true;
  kcg_int now = 0;
  for (size_t at = 1; at + 32 <= size; at += 32) {
    float f[4];
    int32_t k[2];
    std::memcpy(f, data + at, sizeof f);
    std::memcpy(k, data + at + 16, sizeof k);
    const uint8_t* b = data + at + 24;
    const auto bit = [b](int n) { return static_cast<kcg_bool>((b[n / 8] >> (n % 8)) & 1); };
    now += (k[1] & 0xFF);
    const kcg_int direction = (k[0] & 3) == 1 ? 1 : ((k[0] & 3) == 2 ? -1 : 0);

    // Park brake check with its retained values fed back.
    const kcg_int block = (k[0] & 0x1C) == 0x1C ? 3 : 0;
    const bool production = bit(10) && bit(11);
    opSPBCheck_pkSafetyParkBrake_pkSPB_priv(f[0], block, 0.0f, bit(0), f[1], bit(1), stamp_fwd, stamp_bwd, now, 0.0f,
                                            bit(2), direction, count_fwd, count_bwd, bit(11), production ? 5000 : k[1],
                                            bit(3), &o.park_check);
    if (o.park_check.PassPulse) {
      const kcg_real threshold = production ? (direction == 1 ? DRSPBCheckPressFWDProd : DRSPBCheckPressBWDProd)
                                            : (direction == 1 ? DRSPBCheckPressFWD : DRSPBCheckPressBWD);
      ok = ok && std::isfinite(f[0]) && f[0] > threshold;
    }
    ok = ok && o.park_check.StampFwd >= 0 && o.park_check.StampFwd <= now && o.park_check.StampBwd >= 0 &&
         o.park_check.StampBwd <= now;
    ok = ok && o.park_check.CountFwd >= count_fwd && o.park_check.CountBwd >= count_bwd;
    stamp_fwd = o.park_check.StampFwd;
    stamp_bwd = o.park_check.StampBwd;
    count_fwd = o.park_check.CountFwd;
    count_bwd = o.park_check.CountBwd;

    opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(f[1], bit(4), f[2], k[0] >> 8 & 1, k[0] >> 9 & 1, k[0] >> 10 & 3, bit(5),
                                               bit(6), bit(7), bit(8), &o.park_lock);
    if (!std::isfinite(f[1]) || !std::isfinite(f[2])) ok = ok && o.park_lock.out;
    opSPBOverride_pkSPBOverride(bit(9), bit(12), bit(13), bit(14), f[1], k[1] & 1 ? 108 : 0, &o.park_override);

    opSBrkVlv_pkSBrkVlv(kcg_false, f[2], 0.0f, 0, f[3], &o.brake_valves);
    ok = ok && std::isfinite(o.brake_valves.BrakeVlv1Curr) && std::isfinite(o.brake_valves.BrakeVlv2Curr) &&
         std::isfinite(o.brake_valves.BrakePressReq);

    // Working basket.
    WB_Inputs in{};
    in.mode = (k[1] >> 8 & 7) == 7 ? k[1] : (k[1] >> 8 & 3);
    in.lift_up = f[0];
    in.lift_down = f[1];
    in.bucket_up = f[2];
    in.bucket_down = f[3];
    in.enable = bit(15);
    in.override_releases = bit(16) && bit(17);
    in.stop = bit(18) && bit(19);
    in.lift_request = (k[0] >> 12 & 3) == 0 ? 0.0f : f[2];
    in.bucket_request = (k[0] >> 14 & 3) == 0 ? 0.0f : f[3];
    in.up_13 = bit(20);
    in.down_15 = bit(21);
    in.position_a = !bit(22) || bit(23);
    in.position_b = bit(22);
    in.selector_enabled = !(bit(24) && bit(25));
    in.toggle = bit(26);
    in.lift_stroke = f[0];
    in.tilt_stroke = (k[0] >> 16 & 1) ? f[1] : 40.0f;
    in.f_percent = 50.0f;
    in.angle_status = (k[0] >> 17 & 7) == 7 ? 101 : 0;
    in.block = bit(27) && bit(28);
    opSafety_WE_WorkingBasket(&in, &o.basket);
    const auto& w = o.basket;
    for (kcg_real c : {w.lift_up_curr, w.lift_down_curr, w.bucket_up_curr, w.bucket_down_curr}) {
      ok = ok && std::isfinite(c);
    }
    if ((w.mode_1_active || w.mode_2_active) && w.stopped) ok = ok && !w.up_release && !w.down_release;

    // Lift and bucket current safety.
    opSafety_WE_EH_Bucket_pkSafety_WE_EH(f[3], f[0], f[1], bit(29), bit(30), kcg_false, k[1] >> 12 & 1,
                                         &o.bucket_safety);
    opSafety_WE_EH_Lift_pkSafety_WE_EH(f[2], f[0], f[1], bit(31), kcg_false, bit(32), bit(33), k[1] >> 13 & 1,
                                       &o.lift_safety);
    for (const outC_opSafetyWEGeneral* g : {&o.bucket_safety.general, &o.lift_safety.general}) {
      ok = ok && Within(g->side_1.limit, 0.0f, 65535.0f) && Within(g->side_2.limit, 0.0f, 65535.0f);
      ok = ok && Within(g->current_1, 0.0f, g->side_1.limit) && Within(g->current_2, 0.0f, g->side_2.limit);
    }

    // Telescope and travel direction.
    opTele_PBPValve_pkSafety_WE_EH(bit(34), f[2], k[1] >> 14 & 1, bit(35), kcg_false, bit(36), kcg_false, kcg_false,
                                   kcg_false, &o.bypass_valve);
    opTeleLLMC_Lift_pkSafety_WE_EH(f[0], f[1], bit(37), bit(38), &o.lmc_lift);
    const kcg_real limited = opTeleBuckUpLimit_pkSafety_WE_EH(f[3], f[0]);
    if (CXSWEEHCheckEnable && !std::isfinite(f[3])) ok = ok && Within(limited, 0.0f, 300.0f);
    opDetSysTarvo_FNRFunctions(bit(39), &o.person_lock);
    if (!std::isfinite(f[1])) ok = ok && opBackLight_FNRFunctions(f[1], direction);
  }
  return ok;
}

}  // namespace safety_fuzz
