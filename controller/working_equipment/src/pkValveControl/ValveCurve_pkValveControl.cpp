// Valve characteristic: request in percent against solenoid current.
#include "working_equipment/pkValveControl.h"

// Builds eight current points from the three currents and the bend, then reads the current at the
// request, held within 0 to 100 %.
kcg_real ValveCurve_pkValveControl(kcg_real request, kcg_real curr_min, kcg_real curr_move_begin,
                                   kcg_real curr_max, kcg_real bend) {
  kcg_real current[8];
  we_valve_curve_currents(curr_min, curr_move_begin, curr_max, bend, current);
  return we_breakpoints(ctl_clamp_real(request, 0.0f, 100.0f), we_valve_curve_requests, current, 8);
}
