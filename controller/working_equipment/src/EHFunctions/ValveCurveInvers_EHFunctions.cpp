// Inverse valve characteristic: the request in percent that a current stands for.
#include "working_equipment/EHFunctions.h"

kcg_real ValveCurveInvers_EHFunctions(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                      kcg_real curr_max, kcg_real bend) {
  kcg_real points[8];
  we_valve_curve_currents(curr_min, curr_move_begin, curr_max, bend, points);
  kcg_real c = current;
  if (c < curr_min) {
    c = curr_min;
  } else if (c > curr_max) {
    c = curr_max;
  }
  return we_breakpoints(c, points, we_valve_curve_requests, 8);
}
