// Small helpers the weighing operators share: the three-stage smoothing of signals and markers,
// a factor limited to 0..1, the controller's integer conversions and kilograms carried into tonnes.
#pragma once

#include "ctl_rt/numerics.h"
#include "operators/kcg_types.h"
#include "operators/numeric.h"
#include "weighing/weighing_operators.h"

namespace wght_ops {

// A factor limited to 0..1; not a number counts as 0 (no smoothing).
inline kcg_real UnitFactor(kcg_real alpha) {
  if (!(alpha > 0.0f)) return 0.0f;
  return alpha > 1.0f ? 1.0f : alpha;
}

// Three cascaded first-order stages y := (1 - a) x + a y; the first cycle starts every stage at its
// input. Returns the third stage.
inline kcg_real Smooth3(kcg_real stages[3], kcg_real x, kcg_real alpha, bool first) {
  for (int i = 0; i < 3; ++i) {
    stages[i] = first ? x : (1.0f - alpha) * x + alpha * stages[i];
    x = stages[i];
  }
  return x;
}

// Tonnes and kilograms below one tonne after adding: whole tonnes of the kilograms carried over,
// truncating toward zero, the tonnes saturating.
inline void CarryKilograms(kcg_int kilograms, kcg_int *tonnes, kcg_int *rest) {
  *tonnes = WghtSatAdd(*tonnes, kilograms / 1000);
  *rest = kilograms - 1000 * (kilograms / 1000);
}

}  // namespace wght_ops
