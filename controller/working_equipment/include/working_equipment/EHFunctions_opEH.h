/* The functions the electro-hydraulic working-equipment operator calls besides the shared ones:
 * bucket aggressiveness, the telescopic machine's bucket currents, the working-equipment release
 * factor, the bucket cylinder overload value, the telescopic machine's bucket request band and
 * the end-position-damping reset of the load-moment system. */
#ifndef CTL_WORKING_EQUIPMENT_EHFUNCTIONS_OPEH_H
#define CTL_WORKING_EQUIPMENT_EHFUNCTIONS_OPEH_H

#include "operators/signal_shaping.h"
#include "platform/qtx_values.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/geoTele.h"

CTL_EXTERN_C_BEGIN

/* ---- bucket aggressiveness ---- */

typedef struct {
  kcg_real request;
  kcg_real angle_per_percent;
  kcg_real angle_per_percent_copy;
  kcg_real up_gain;
  kcg_real down_gain;
  outC_Vor_Gamma_Omega2SW_geoTele tele_sw;
  outC_Rueck_LKZ2Omega_geoTele tele_omega;
  outC_Vor_Omega_Gamma2SW_geoF_Z zbar_sw;
  outC_Rueck_Gamma_LKZ2Omega_geoF_Z zbar_omega;
} outC_BucketAggrComp_EHFunctions;
void BucketAggrComp_init_EHFunctions(outC_BucketAggrComp_EHFunctions *outC);
void BucketAggrComp_reset_EHFunctions(outC_BucketAggrComp_EHFunctions *outC);
void BucketAggrComp_EHFunctions(kcg_real factor_up, kcg_real factor_down, kcg_real cyl_percent, kcg_real gamma_deg,
                                kcg_real bucket_angle_deg, kcg_real request, outC_BucketAggrComp_EHFunctions *outC);

typedef struct {
  kcg_real request;
  kcg_real up_max;
  kcg_real down_max;
  kcg_real angle_per_percent;
  outC_BucketAggrComp_EHFunctions comp;
  kcg_bool active;
} outC_BucketAggr_EHFunctions;
void BucketAggr_init_EHFunctions(outC_BucketAggr_EHFunctions *outC);
void BucketAggr_reset_EHFunctions(outC_BucketAggr_EHFunctions *outC);
void BucketAggr_EHFunctions(kcg_real request, kcg_real factor_down, kcg_real factor_up, kcg_real cyl_percent,
                            kcg_real bucket_angle_deg, kcg_real gamma_deg, kcg_real engine_speed, kcg_int sensor_state,
                            kcg_int curr_lim_mode, outC_BucketAggr_EHFunctions *outC);

/* ---- bucket currents of the telescopic machine ---- */

/* Move-begin current of bucket up that the lift stands at: 550 once the lift valve is open. */
#define TELE_BUCK_UP_MB_LIFTING 550.0f

/* The same record as the lift's: corrected current, correction, first-cycle flag, three pressure
 * filter stages and the table look-up. */
typedef outC_TeleLiftUpMBPress_EHFunctions outC_TeleBuckUpMBPress_EHFunctions;
void TeleBuckUpMBPress_init_EHFunctions(outC_TeleBuckUpMBPress_EHFunctions *outC);
void TeleBuckUpMBPress_reset_EHFunctions(outC_TeleBuckUpMBPress_EHFunctions *outC);
void TeleBuckUpMBPress_EHFunctions(kcg_real move_begin, kcg_real pressure, kcg_real engine_speed,
                                   kcg_real lift_valve_percent, kcg_bool hold,
                                   outC_TeleBuckUpMBPress_EHFunctions *outC);

typedef struct {
  kcg_real up_move_begin;
  kcg_real up_max;
  kcg_real dn_move_begin;
  kcg_real dn_max;
  outC_HystCompCurve_EHFunctions up_hysteresis;
  outC_TeleBuckUpMBPress_EHFunctions pressure;
  outC_HystCompCurve_EHFunctions dn_hysteresis;
  kcg_bool pressure_enable;
} outC_TeleBuckCurrComp_EHFunctions;
void TeleBuckCurrComp_init_EHFunctions(outC_TeleBuckCurrComp_EHFunctions *outC);
void TeleBuckCurrComp_reset_EHFunctions(outC_TeleBuckCurrComp_EHFunctions *outC);
void TeleBuckCurrComp_EHFunctions(kcg_real request, kcg_real lift_valve_percent, kcg_real engine_speed,
                                  kcg_real up_max, kcg_real down_max, kcg_real pressure, kcg_bool enable,
                                  outC_TeleBuckCurrComp_EHFunctions *outC);

/* ---- small functions ---- */

typedef struct {
  kcg_real out;
  kcg_real out_copy;
} outC_DC_TOTIncrease_EHFunctions;
void DC_TOTIncrease_init_EHFunctions(outC_DC_TOTIncrease_EHFunctions *outC);
void DC_TOTIncrease_reset_EHFunctions(outC_DC_TOTIncrease_EHFunctions *outC);
void DC_TOTIncrease_EHFunctions(kcg_real lift_cyl_pos, kcg_real bucket_angle, kcg_real lp_bucket_angle,
                                kcg_real lift_cyl_press, kcg_real travel_speed, kcg_real inclination,
                                outC_DC_TOTIncrease_EHFunctions *outC);

typedef struct {
  kcg_int out;
  outC_RisingHysteresis_pwlinear_real position;
} outC_BuckCylOverload_EHFunctions;
void BuckCylOverload_init_EHFunctions(outC_BuckCylOverload_EHFunctions *outC);
void BuckCylOverload_reset_EHFunctions(outC_BuckCylOverload_EHFunctions *outC);
void BuckCylOverload_EHFunctions(kcg_real pressure_bar, kcg_real cyl_percent, outC_BuckCylOverload_EHFunctions *outC);

kcg_real TeleFD_BuckLim_EHFunctions(kcg_real reference, kcg_real request, kcg_real down_limit, kcg_real up_limit);

/* Load-moment command that switches every end-position damping off while it is sent. */
enum { VXR_CMD_EPD_RESET = 1, VXR_CMD_RIDE_CONTROL_PULSE = 4000 };
void VXREPDReset_VXROption(kcg_int command, kcg_bool valid, kcg_int mode_a, kcg_int mode_b, kcg_int mode_c,
                           kcg_int *out_a, kcg_int *out_b, kcg_int *out_c, kcg_bool *reset);

CTL_EXTERN_C_END

#endif
