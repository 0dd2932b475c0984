// What the circuits of the additional equipment share: the braking time after a limit and the
// request the output currents stand for.
#pragma once

#include "ctl/parameters.h"
#include "working_equipment/pkAddEquipmentPriv.h"

namespace add_equipment {

// Braking of 750 ms per 100 % while a limit has just dropped (the hold is on), else the circuit's own.
constexpr kcg_int kBrakeHoldMs = 750;

inline kcg_int BrakingTime(kcg_bool limited, kcg_int normal, outC_TOFF_ValidatedFunctions *hold) {
  TOFF_ValidatedFunctions(limited, kBrakeHoldMs, hold);
  return hold->out ? kBrakeHoldMs : normal;
}

// Always through the fast maximum currents: a circuit driven at its slow maximum reports less.
inline kcg_real EffectiveRequest(kcg_real curr_a, kcg_real curr_b, kcg_real move_begin_a, kcg_real fast_a,
                                 kcg_real move_begin_b, kcg_real fast_b) {
  const kcg_real ia = ValveCurveInvers_pkAddEquipmentPriv(curr_a, CRWEValveCurrMin, move_begin_a, fast_a, 0.0f);
  if (ia > 0.0f) return -ia;
  return ValveCurveInvers_pkAddEquipmentPriv(curr_b, CRWEValveCurrMin, move_begin_b, fast_b, 0.0f);
}

}  // namespace add_equipment
