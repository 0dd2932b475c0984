// Helpers shared by the working-equipment operators.
#include "working_equipment/we_common.h"

#include "operators/math_functions.h"
#include "operators/signal_shaping.h"
#include "platform/common_lib.h"

kcg_real we_breakpoints(kcg_real x, const kcg_real *xs, const kcg_real *ys, int n) {
  int segment = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (x >= xs[i]) segment = i;
  }
  const kcg_real x0 = xs[segment];
  const kcg_real x1 = xs[segment + 1];
  const kcg_real y0 = ys[segment];
  if (x0 == x1) return y0;
  return y0 + (x - x0) / (x1 - x0) * (ys[segment + 1] - y0);
}

const kcg_real we_valve_curve_requests[8] = {0.0f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f, 50.0f, 100.0f};

// Below the move-begin current the valve opens in fixed steps; the 50 % point lies on the line
// from the move-begin current at 10 % to the maximum at 100 %, shifted by the bend.
void we_valve_curve_currents(kcg_real curr_min, kcg_real curr_move_begin, kcg_real curr_max, kcg_real bend,
                             kcg_real currents[8]) {
  currents[0] = curr_min;
  currents[1] = curr_move_begin - 90.0f;
  currents[2] = curr_move_begin - 60.0f;
  currents[3] = curr_move_begin - 40.0f;
  currents[4] = curr_move_begin - 30.0f;
  currents[5] = curr_move_begin;
  currents[6] = curr_move_begin + 40.0f * (curr_max - curr_move_begin) / 90.0f + bend;
  currents[7] = curr_max;
}

kcg_real we_stages(kcg_bool *first, kcg_real *states, int n, kcg_real x, kcg_real a) {
  a = ctl_clamp_real(a, 0.0f, 1.0f);
  // A coefficient that is not a number would poison the states for good: it smooths nothing.
  if (!(a == a)) a = 0.0f;
  kcg_real y = x;
  for (int k = 0; k < n; ++k) {
    const kcg_real s = *first ? y : states[k];
    y = y * (1.0f - a) + a * s;
    states[k] = y;
  }
  *first = kcg_false;
  return y;
}

kcg_real we_ptn_run(kcg_bool *chain_flags, kcg_real *states, kcg_int order, kcg_real x, kcg_real a) {
  if (order < 1 || order > WE_PTN_ORDERS) return x;
  return we_stages(&chain_flags[order - 1], &states[order * (order - 1) / 2], order, x, a);
}

kcg_real we_epd_parabola(kcg_real d, kcg_real zone, kcg_real y0, kcg_real f) {
  const kcg_real limited = d < 0.0f ? 0.0f : (d > zone ? zone : d);
  // The table-seeded root never returns 0 exactly; a zone of 0 must still collapse the abscissae,
  // so that the interpolation reports its fault (and 0) instead of an arbitrary parabola.
  const kcg_real root_zone = zone > 0.0f ? Sqrt_Trigonometrie_4(zone) : 0.0f;
  kcg_real y = 0.0f;
  kcg_bool error = kcg_false;
  InterpolatePoly2(Sqrt_Trigonometrie_4(limited), 0.0f, y0, root_zone / 2.0f, (y0 + 100.0f) / 100.0f * f, root_zone,
                   100.0f, &y, &error);
  return y;
}
