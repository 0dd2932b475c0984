// One side's current limit: while its direction is withdrawn (and not requested the other way) for
// 100 ms the limit ramps down to the reduced value; permitted again, it returns to the maximum at
// once.
#include <cmath>

#include "safety/pkSafety_WE_EH.h"

kcg_real safety_limit_current(kcg_real current, kcg_real limit) {
  if (!(current > 0.0f)) return 0.0f;
  return current >= limit ? limit : current;
}

void DirectionUp_init_pkSWELib(outC_DirectionUp_pkSWELib *outC) {
  outC->limit = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->ramp);
  TON_init_ValidatedFunctions(&outC->blocked);
}

void DirectionUp_reset_pkSWELib(outC_DirectionUp_pkSWELib *outC) {
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
  TON_reset_ValidatedFunctions(&outC->blocked);
}

void DirectionDn_init_pkSWELib(outC_DirectionDn_pkSWELib *outC) { DirectionUp_init_pkSWELib(outC); }
void DirectionDn_reset_pkSWELib(outC_DirectionDn_pkSWELib *outC) { DirectionUp_reset_pkSWELib(outC); }

namespace {

void Direction(bool toward_other_side, kcg_real request, kcg_bool permission, kcg_real maximum, kcg_bool force,
               kcg_int ramp_ms, kcg_real reduced, outC_DirectionUp_pkSWELib *outC) {
  // A failed request cannot show a movement the other way: a withdrawn side stays blocked.
  const bool idle = !std::isfinite(request) || toward_other_side;
  TON_ValidatedFunctions(!permission && idle, 100, &outC->blocked);
  const kcg_real target = (force || outC->blocked.out) ? reduced : maximum;
  RampSimple_ValidatedFunctions(target, 0, ramp_ms, maximum - reduced, &outC->ramp);
  outC->limit = outC->ramp.out;
}

}  // namespace

void DirectionDn_pkSWELib(kcg_real request, kcg_bool permission, kcg_real maximum, kcg_bool force, kcg_int ramp_ms,
                          kcg_real reduced, outC_DirectionDn_pkSWELib *outC) {
  Direction(request <= 0.0f, request, permission, maximum, force, ramp_ms, reduced, outC);
}

void DirectionUp_pkSWELib(kcg_real request, kcg_bool permission, kcg_real maximum, kcg_bool force, kcg_int ramp_ms,
                          kcg_real reduced, outC_DirectionUp_pkSWELib *outC) {
  Direction(request >= 0.0f, request, permission, maximum, force, ramp_ms, reduced, outC);
}
