// Short forms of the table-based trigonometric operators in radians, shared by the kinematics of
// every linkage family.
#pragma once

#include <cstddef>

#include "ctl/parameters.h"
#include "operators/math_functions.h"

namespace geo {

constexpr kcg_real kPi = 3.14159265358979f;

inline kcg_real Cos(outC_Cos_Trigonometrie *r, kcg_real x) {
  Cos_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real Sin(outC_Sin_Trigonometrie *r, kcg_real x) {
  Sin_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real ASin(outC_ArcSin_Trigonometrie *r, kcg_real x) {
  ArcSin_Trigonometrie(x, kcg_true, r);
  return r->out;
}
inline kcg_real ACos(outC_ArcCos_Trigonometrie *r, kcg_real x) {
  ArcCos_Trigonometrie(x, kcg_true, r);
  return r->out;
}

template <typename T, void (*F)(T *), std::size_t N>
void Each(T (&records)[N]) {
  for (T &r : records) F(&r);
}

}  // namespace geo
