/* Two inertial sensors on J1939 (slope 0xF02A, acceleration 0xF02D) laid out as one record. */
#ifndef CTL_MACHINE_OPREAD2INERTSENSORS_SHAREDFUNC_H
#define CTL_MACHINE_OPREAD2INERTSENSORS_SHAREDFUNC_H

#include "j1939/receivers.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Values 1-3 of 0xF02A are pitch angle, roll angle and pitch rate, of 0xF02D lateral,
 * longitudinal and vertical acceleration; each has its 2-bit quality. */
typedef struct {
  kcg_real b_slope_3;        /* 1 */
  kcg_real b_accel_3;        /* 2 */
  kcg_real b_slope_2;        /* 3 */
  kcg_real b_slope_1;        /* 4 */
  kcg_real b_accel_2;        /* 5 */
  kcg_real b_accel_1;        /* 6 */
  kcg_bool b_slope_received; /* 7 */
  kcg_bool b_accel_received; /* 8 */
  kcg_int b_slope_3_quality; /* 9 */
  kcg_int b_accel_3_quality; /* 10 */
  kcg_int b_source_address;  /* 11 */
  kcg_int b_slope_2_quality; /* 12 */
  kcg_int b_slope_1_quality; /* 13 */
  kcg_int b_accel_2_quality; /* 14 */
  kcg_int b_accel_1_quality; /* 15 */
  kcg_bool a_accel_received; /* 16 */
  kcg_int a_accel_3_quality; /* 17 */
  kcg_real a_accel_3;        /* 18 */
  kcg_int a_accel_2_quality; /* 19 */
  kcg_real a_accel_2;        /* 20 */
  kcg_int a_accel_1_quality; /* 21 */
  kcg_real a_accel_1;        /* 22 */
  kcg_bool a_slope_received; /* 23 */
  kcg_int a_slope_3_quality; /* 24 */
  kcg_real a_slope_3;        /* 25 */
  kcg_int a_slope_2_quality; /* 26 */
  kcg_real a_slope_2;        /* 27 */
  kcg_int a_slope_1_quality; /* 28 */
  kcg_real a_slope_1;        /* 29 */
  kcg_int a_source_address;  /* 30 */
  outC_opRcvInertSens_PGNs sensor_b;
  outC_opRcvInertSens_PGNs sensor_a;
} outC_opRead2InertSensors_SharedFunc;

void opRead2InertSensors_init_SharedFunc(outC_opRead2InertSensors_SharedFunc *outC);
/* Links both receive records into the receive list, sensor B first. */
void opRead2InertSensors_reset_SharedFunc(outC_opRead2InertSensors_SharedFunc *outC);
void opRead2InertSensors_SharedFunc(kcg_bool enable, outC_opRead2InertSensors_SharedFunc *outC);

CTL_EXTERN_C_END

#endif
