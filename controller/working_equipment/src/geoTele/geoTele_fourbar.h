// The four-bar solution both telescope chains use: the diagonal across the bar from the input
// angle, then the two triangle angles at the far pivot.
#pragma once

#include "../geo_trig.h"
#include "working_equipment/geoTele.h"

namespace geo_tele {

using namespace geo;

// A radicand or diagonal of 0 lies outside every working range; the divisions are kept finite so
// that a broken parameter set gives a wrong but finite angle, never a NaN in the regulators.
inline kcg_real Div(kcg_real n, kcg_real d) { return DivSave_ValidatedFunctions(n, d); }

struct Angles {
  kcg_real a1, a2;
};
// q = k_sum − k_product · cos(x); a1 = arccos(((k_a + q) / d) / k_2a), a2 = arccos(((q + k_b) / d) / k_2b).
inline Angles FourBar(kcg_real x, kcg_real k_sum, kcg_real k_product, kcg_real k_a, kcg_real k_2a, kcg_real k_b,
                      kcg_real k_2b, outC_Vor_Alpha2Omega_geoTele *r) {
  const kcg_real q = k_sum - k_product * Cos(&r->cos, x);
  const kcg_real d = Sqrt_Trigonometrie_5(q);
  return {ACos(&r->acos[0], Div(Div(k_a + q, d), k_2a)), ACos(&r->acos[1], Div(Div(q + k_b, d), k_2b))};
}

}  // namespace geo_tele
