/* Helpers the working-equipment operators share: the short breakpoint curves and the
 * banks of first-order filter chains (one chain per selectable order 1 to 6). */
#ifndef CTL_WORKING_EQUIPMENT_WE_COMMON_H
#define CTL_WORKING_EQUIPMENT_WE_COMMON_H

#include "operators/kcg_types.h"
#include "operators/numeric.h"

CTL_EXTERN_C_BEGIN

enum {
  WE_PTN_ORDERS = 6,
  WE_PTN_STATES = 21 /* 1 + 2 + ... + 6: each order keeps a chain of its own */
};

/* Linear interpolation over n points (x ascending): the segment is the one starting at the last
 * point at or below x (the first segment below the first point); a segment of zero width gives
 * its start value. */
kcg_real we_breakpoints(kcg_real x, const kcg_real *xs, const kcg_real *ys, int n);

/* The valve characteristic's eight points: requests in percent and the currents at them. */
extern const kcg_real we_valve_curve_requests[8];
void we_valve_curve_currents(kcg_real curr_min, kcg_real curr_move_begin, kcg_real curr_max, kcg_real bend,
                             kcg_real currents[8]);

/* n first-order stages in series, y = x (1 - a) + a s with a limited to 0 ... 1, each stage
 * starting from its input while *first is set; *first is cleared. */
kcg_real we_stages(kcg_bool *first, kcg_real *states, int n, kcg_real x, kcg_real a);

/* End-position damping parabola in the square root of the remaining distance d: the quadratic
 * through (0, y0), (sqrt(zone) / 2, (y0 + 100) / 100 x f), (sqrt(zone), 100) at sqrt(d), with d
 * limited to 0 ... zone; equal abscissae (zone 0) give 0. */
kcg_real we_epd_parabola(kcg_real d, kcg_real zone, kcg_real y0, kcg_real f);

/* One run of the order-`order` chain of a bank: stages y = x (1 - a) + a s, a limited to 0 ... 1,
 * each stage starting from its input while the chain's flag is set; the flag is cleared. Any other
 * order passes x through and touches nothing. chain_flags holds the six flags of orders 1 to 6,
 * states the 21 stage states. */
kcg_real we_ptn_run(kcg_bool *chain_flags, kcg_real *states, kcg_int order, kcg_real x, kcg_real a);

CTL_EXTERN_C_END

#endif
