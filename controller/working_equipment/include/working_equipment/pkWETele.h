/* Telescopic boom: the telescope valve with its request ramp, automatic retraction and move-begin
 * currents, the pressure-difference flow reductions of lift, bucket, telescope and the control
 * circuits, and the load-moment speed limits of lift and telescope read from the run-time's speed
 * tables. Requests and limits in percent (limits 100 = no reduction), pressures in bar, the boom
 * angle in degrees. */
#ifndef CTL_WORKING_EQUIPMENT_PKWETELE_H
#define CTL_WORKING_EQUIPMENT_PKWETELE_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"
#include "working_equipment/pkValveControl.h"

CTL_EXTERN_C_BEGIN

enum {
  TELE_SPEED_TABLE = 5400,     /* telescope speed over the scaled load-moment margin */
  TELE_LM_SENSING_FAULT = 101  /* error state of the load-moment sensing on a fault */
};

/* ---- pressure-difference flow reduction ---- */

/* Parabola through (x1, y1) and (x2, y2) with slope g at x2, evaluated at x. */
kcg_real InterpolatePoly2_X2Gradient(kcg_real x, kcg_real x1, kcg_real y1, kcg_real x2, kcg_real y2, kcg_real g);
/* The parabola from (xa, ya) to (xs, ys), then the straight line on to (xe, ye), held beyond. */
kcg_real InterpolatePoly2ToLine(kcg_real x, kcg_real xa, kcg_real ya, kcg_real xs, kcg_real ys, kcg_real xe,
                                kcg_real ye);
/* Limit curve of a deflection: 100 at 10 %, S + 10 at 45 %, S at 100 %. */
kcg_real FD_LimitCurve_pkWETele(kcg_real deflection, kcg_real s);
/* Telescope load pressure estimated from the boom angle, by direction of the request. */
kcg_real FD_PressTele_pkWETele(kcg_real request, kcg_real boom_angle);
/* Reduction from a pressure difference: 100 at no difference, limit at DeltaPmax and above. */
kcg_real FD_CalcDeltaPRed_pkWETele(kcg_real delta_p, kcg_real limit);

typedef struct {
  kcg_int count_lift;
  kcg_int count_bucket;
  kcg_int count_tele;
  kcg_real leading;
  kcg_real second;
  kcg_real delta_tele;
  kcg_real delta_bucket;
  kcg_real p_bucket;
  kcg_real p_lift;
  kcg_real p_tele;
  kcg_real delta_tele_copy;
  kcg_real delta_bucket_copy;
} outC_FD_PressRelation_pkWETele;
void FD_PressRelation_init_pkWETele(outC_FD_PressRelation_pkWETele *outC);
void FD_PressRelation_reset_pkWETele(outC_FD_PressRelation_pkWETele *outC);
void FD_PressRelation_pkWETele(kcg_real p_lift, kcg_real p_bucket, kcg_real p_tele, kcg_real r_lift,
                               kcg_real r_bucket, kcg_real r_tele, outC_FD_PressRelation_pkWETele *outC);

typedef struct {
  kcg_real tele_reduction;   /* output 1 */
  kcg_real tele_reduction_2; /* output 2 */
  kcg_real bucket_reduction; /* output 3 */
  kcg_real bucket_limit;     /* output 4 */
  kcg_real lift_dn_limit;    /* output 5 */
  kcg_real cc_limit;         /* output 6 */
  kcg_real copy_7;
  kcg_real copy_8;
  kcg_real copy_9;
  kcg_real copy_10;
  kcg_bool init;
  kcg_real lift_p[2];
  kcg_real bucket_p[2];
  kcg_real tele_red[2];
  kcg_real bucket_red[2];
  kcg_real limit_p[2];
  kcg_real cc[2];
  kcg_real lift_p3;
  kcg_real bucket_p3;
  kcg_real limit_p3;
  outC_RampSimple_ValidatedFunctions lift_dn_ramp;
  outC_RampSimple_ValidatedFunctions bucket_limit_ramp;
  outC_FD_PressRelation_pkWETele relation;
} outC_FD_DeltaP_pkWETele;
void FD_DeltaP_init_pkWETele(outC_FD_DeltaP_pkWETele *outC);
void FD_DeltaP_reset_pkWETele(outC_FD_DeltaP_pkWETele *outC);
void FD_DeltaP_pkWETele(kcg_real lift_request, kcg_real tele_request, kcg_real bucket_request, kcg_real unused_4,
                        kcg_real unused_5, kcg_real p_lift_up, kcg_real p_lift_dn, kcg_real p_bucket_up,
                        kcg_real p_bucket_dn, kcg_int unused_10, kcg_real engine_speed, kcg_real boom_angle,
                        outC_FD_DeltaP_pkWETele *outC);

/* ---- load-moment speed limits ---- */

typedef struct {
  kcg_real out;
  outC_LUT_2D_QTX_Lib lut;
} outC_LMRSCalcMaxSpd_pkWETele;
void LMRSCalcMaxSpd_init_pkWETele(outC_LMRSCalcMaxSpd_pkWETele *outC);
void LMRSCalcMaxSpd_reset_pkWETele(outC_LMRSCalcMaxSpd_pkWETele *outC);
void LMRSCalcMaxSpd_pkWETele(kcg_int error, kcg_real margin, kcg_real scale, kcg_bool indicator,
                             outC_LMRSCalcMaxSpd_pkWETele *outC);

typedef struct {
  kcg_real out;
  kcg_real fallback;
  outC_LUT_2D_QTX_Lib lut;
} outC_LMRSCalcMaxSpdLiftDn_pkWETele;
void LMRSCalcMaxSpdLiftDn_init_pkWETele(outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC);
void LMRSCalcMaxSpdLiftDn_reset_pkWETele(outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC);
void LMRSCalcMaxSpdLiftDn_pkWETele(kcg_int error, kcg_real margin, kcg_real scale, kcg_bool indicator,
                                   kcg_real upper, outC_LMRSCalcMaxSpdLiftDn_pkWETele *outC);

typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_real held_lm;
  outC_RampSimple_ValidatedFunctions factor_ramp;
  outC_LUT_2D_QTX_Lib lut_b;
  outC_LUT_2D_QTX_Lib lut_a;
  outC_RampSimple0Sym_ValidatedFunctions lm_ramp;
} outC_HPSRLift_pkWETele;
void HPSRLift_init_pkWETele(outC_HPSRLift_pkWETele *outC);
void HPSRLift_reset_pkWETele(outC_HPSRLift_pkWETele *outC);
void HPSRLift_pkWETele(kcg_real boom_angle, kcg_real load_moment, kcg_int error, kcg_real lift_request,
                       kcg_bool indicator, outC_HPSRLift_pkWETele *outC);

typedef struct {
  kcg_real limited_request; /* output 1 */
  kcg_real dn_limit;        /* output 2 */
  kcg_real up_limit;        /* output 3 */
  kcg_real dn_speed;        /* output 4 */
  kcg_real high_bound;      /* output 5 */
  kcg_real up_speed;        /* output 6 */
  kcg_real dn_speed_min;    /* output 7 */
  kcg_bool init;
  kcg_bool lowering_latch;
  outC_RampSimple0Sym_ValidatedFunctions dn_ramp;
  outC_OffDelay brake_hold;
  outC_FallingEdge_digital switch_edge;
  outC_FallingEdge_digital angle_edge;
  outC_LMRSCalcMaxSpdLiftDn_pkWETele dn;
  outC_HPSRLift_pkWETele hpsr;
  outC_RampSimple0Sym_ValidatedFunctions up_ramp;
  outC_LMRSCalcMaxSpd_pkWETele up;
} outC_LMRSLift_pkWETele;
void LMRSLift_init_pkWETele(outC_LMRSLift_pkWETele *outC);
void LMRSLift_reset_pkWETele(outC_LMRSLift_pkWETele *outC);
void LMRSLift_pkWETele(kcg_real lift_request, kcg_real boom_angle, kcg_real load_moment, kcg_int error,
                       kcg_bool indicator, kcg_bool deactivated, outC_LMRSLift_pkWETele *outC);

typedef struct {
  kcg_real limited_request; /* output 1 */
  kcg_real speed;           /* output 2 */
  outC_RampSimple0Sym_ValidatedFunctions extend_ramp;
  outC_RampSimple0Sym_ValidatedFunctions retract_ramp;
  outC_LUT_2D_QTX_Lib lut;
} outC_LMRSTele_pkWETele;
void LMRSTele_init_pkWETele(outC_LMRSTele_pkWETele *outC);
void LMRSTele_reset_pkWETele(outC_LMRSTele_pkWETele *outC);
void LMRSTele_pkWETele(kcg_real tele_request, kcg_real load_moment, kcg_int error, kcg_bool deactivated,
                       kcg_real extend_reduction, kcg_real retract_reduction, outC_LMRSTele_pkWETele *outC);

/* ---- telescope operator ---- */

typedef struct {
  kcg_real out;
  outC_RampSimple_ValidatedFunctions ramp;
  outC_TOFF_ValidatedFunctions hold;
} outC_TeleDnAuto_pkWETele;
void TeleDnAuto_init_pkWETele(outC_TeleDnAuto_pkWETele *outC);
void TeleDnAuto_reset_pkWETele(outC_TeleDnAuto_pkWETele *outC);
void TeleDnAuto_pkWETele(kcg_real request, kcg_bool retract, kcg_bool indicator, outC_TeleDnAuto_pkWETele *outC);

void MBTeleValve_pkWETele(kcg_real engine_speed, kcg_real boom_angle, kcg_real lift_request, kcg_real *move_begin_up,
                          kcg_real *move_begin_dn);

typedef struct {
  kcg_real curr_up;
  kcg_real curr_dn;
  kcg_real limited_lift_request;
  kcg_real lift_up_limit;
  kcg_real lift_dn_limit;
  kcg_real bucket_reduction;
  kcg_real bucket_dn_limit;
  kcg_real cc_limit;
  kcg_bool init;
  kcg_real previous_tele_request;
  outC_ValveControl_pkValveControl valve;
  outC_LMRSTele_pkWETele tele_limit;
  outC_TeleDnAuto_pkWETele retraction;
  outC_RampSimple0Sym_ValidatedFunctions request_ramp;
  outC_FD_DeltaP_pkWETele delta_p;
  outC_LMRSLift_pkWETele lift_limit;
  kcg_bool fd_enable;
  kcg_bool lm_enable[2];
  /* The four cylinder pressures (inputs 14 to 17) under the one rule for readings that are not a
   * number: the last of each that was a number, and whether this cycle's reading was none. */
  kcg_real pressure_last[4];
  kcg_bool pressure_faulty[4];
} outC_opWETele;
void opWETele_init(outC_opWETele *outC);
void opWETele_reset(outC_opWETele *outC);
void opWETele(kcg_real tele_request, kcg_int unused_2, kcg_bool unused_3, kcg_int lm_error, kcg_real unused_5,
              kcg_real load_moment, kcg_real lift_request, kcg_real boom_angle, kcg_bool indicator,
              kcg_bool lm_deactivated, kcg_real engine_speed, kcg_real previous_lift_request,
              kcg_real previous_bucket_request, kcg_real p_bucket_dn, kcg_real p_bucket_up, kcg_real p_lift_dn,
              kcg_real p_lift_up, kcg_bool auto_retract, outC_opWETele *outC);

/* A load moment that is not a finite number cannot be judged: it counts as a sensing fault, and a
 * full load moment stands in for it so that no limit is computed from it. */
void TeleLoadMomentSound_pkWETele(kcg_real load_moment, kcg_int error, kcg_real *sound_load_moment,
                                  kcg_int *sound_error);

CTL_EXTERN_C_END

#endif
