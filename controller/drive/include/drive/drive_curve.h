/* Piecewise-linear characteristics of the travel drive over n support points: the argument is
 * limited to the first and last support (a value that is no number takes the start), the segment
 * is the last one whose start support is at or below the argument, and a segment whose two supports
 * coincide gives its start value, so no division by zero takes place. */
#ifndef CTL_DRIVE_DRIVE_CURVE_H
#define CTL_DRIVE_DRIVE_CURVE_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

kcg_real opCurve_privDrive(kcg_real x, const kcg_real *xs, const kcg_real *ys, kcg_int n);

CTL_EXTERN_C_END

#endif
