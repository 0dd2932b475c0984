// The reduction curves of the pressure-difference function: a parabola that leaves 100 % gently
// and runs tangentially into a straight line down to the limit at full deflection.
#include "operators/math_functions.h"
#include "working_equipment/pkWETele.h"

kcg_real InterpolatePoly2_X2Gradient(kcg_real x, kcg_real x1, kcg_real y1, kcg_real x2, kcg_real y2, kcg_real g) {
  const kcg_real a = DivSave_ValidatedFunctions((y1 - y2) - g * (x1 - x2), x1 * x1 + x2 * x2 - 2.0f * x1 * x2);
  const kcg_real b = g - 2.0f * a * x2;
  const kcg_real c = y1 - a * x1 * x1 - b * x1;
  return a * x * x + b * x + c;
}

kcg_real InterpolatePoly2ToLine(kcg_real x, kcg_real xa, kcg_real ya, kcg_real xs, kcg_real ys, kcg_real xe,
                                kcg_real ye) {
  const kcg_real g = DivSave_ValidatedFunctions(ye - ys, xe - xs);
  if (xa <= x && x <= xs) return InterpolatePoly2_X2Gradient(x, xa, ya, xs, ys, g);
  return ys + g * ctl_clamp_real(x - xs, 0.0f, xe - xs);
}

kcg_real FD_LimitCurve_pkWETele(kcg_real deflection, kcg_real s) {
  return InterpolatePoly2ToLine(ctl_clamp_real(deflection, 10.0f, 100.0f), 10.0f, 100.0f, 45.0f, s + 10.0f, 100.0f, s);
}
