/* Cylinder forces of the working equipment, run by the geometry operator each cycle and published
 * as observables 1236 to 1243 (percent and absolute value in pairs). */
#ifndef CTL_WORKING_EQUIPMENT_PKGEOF_H
#define CTL_WORKING_EQUIPMENT_PKGEOF_H

#include "operators/math_functions.h"
#include "operators/signal_shaping.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real lift_force_percent;
  kcg_real tilt_force_percent;
  kcg_real tilt_torque_percent;
  kcg_real bucket_force_percent;
  kcg_real lift_force;   /* kN */
  kcg_real tilt_force;   /* kN */
  kcg_real tilt_torque;  /* kNm */
  kcg_real bucket_force;
  kcg_bool init;
  kcg_real held_tilt_force;
  kcg_bool f_upper;
  kcg_bool f_lower;
  outC_Sin_Trigonometrie sin_b;
  outC_Sin_Trigonometrie sin_a;
  outC_FallingHysteresis_pwlinear_real f_lower_hyst;
  outC_RisingHysteresis_pwlinear_real f_upper_hyst;
  outC_FallingHysteresis_pwlinear_real stroke_lower_hyst;
  outC_RisingHysteresis_pwlinear_real stroke_upper_hyst;
} outC_calcForces_pkgeoF;

void calcForces_init_pkgeoF(outC_calcForces_pkgeoF *outC);
void calcForces_reset_pkgeoF(outC_calcForces_pkgeoF *outC);
/* Pressures in bar, angles in radians, the tilt stroke (working direction) and F in percent. */
void calcForces_pkgeoF(kcg_real lift_piston, kcg_real lift_rod, kcg_real tilt_piston, kcg_real tilt_rod,
                       kcg_real angle_a, kcg_real angle_b, kcg_real tilt_stroke, kcg_real f_percent,
                       outC_calcForces_pkgeoF *outC);

CTL_EXTERN_C_END

#endif
