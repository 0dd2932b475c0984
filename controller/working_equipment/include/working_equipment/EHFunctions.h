/* Functions of the electro-hydraulic working equipment: the inverse valve characteristic, the
 * current compensations of the telescopic machine's lift, the joystick request filter, the
 * bucket's end-position damping with the bucket speed-table inversion, the lift automatic and
 * lift-down filter, the current limits, and the impulse generator, moving average and
 * mechanical-stop check. */
#ifndef CTL_WORKING_EQUIPMENT_EHFUNCTIONS_H
#define CTL_WORKING_EQUIPMENT_EHFUNCTIONS_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "platform/qtx_values.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/we_common.h"

/* Building blocks that shape requests, positions, pressures and engine speed into valve signals
   and current limits for lift and bucket. A block with a record follows one pattern: the caller
   owns the record, passes it to the init and reset functions, then hands the same record to the
   step function in every cycle and reads the results from its fields. Larger blocks embed the
   records of smaller ones, so the damping and the bucket-up automatic each carry their own Newton
   inversion with its start value. Blocks without a record return their result or write it through
   pointers. Everything is declared with C linkage. */
CTL_EXTERN_C_BEGIN

/* Request in percent of a valve current (inverse of ValveCurve_pkValveControl). */
kcg_real ValveCurveInvers_EHFunctions(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                      kcg_real curr_max, kcg_real bend);

/* ---- current compensations of the lift ---- */

typedef struct {
  kcg_real first;
  kcg_real second;
  /* First-cycle flag: it tells the step that the memory below holds nothing from an earlier cycle
     yet. */
  kcg_bool init;
  /* Memory of the hysteresis. It outlives the call because the result depends on the requests
     before this one, so two valves must not share a record. */
  kcg_real held_peak;
} outC_HystCompCurve_EHFunctions;
void HystCompCurve_init_EHFunctions(outC_HystCompCurve_EHFunctions *outC);
void HystCompCurve_reset_EHFunctions(outC_HystCompCurve_EHFunctions *outC);
void HystCompCurve_EHFunctions(kcg_real request, kcg_real request_offset, kcg_real current_offset,
                               kcg_real first_current, kcg_real second_current, kcg_real engine_speed,
                               outC_HystCompCurve_EHFunctions *outC);

/* Pressure correction of the lift-up move-begin current. The corrected current and the correction
   itself are both kept, so a caller can use the one and observe the other. */
typedef struct {
  kcg_real corrected;
  kcg_real correction;
  kcg_bool init;
  /* Carried from cycle to cycle, so a skipped call leaves them at the age of the last call. */
  kcg_real stages[3];
  outC_LUT_3D_QTX_Lib lut;
} outC_TeleLiftUpMBPress_EHFunctions;
void TeleLiftUpMBPress_init_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC);
void TeleLiftUpMBPress_reset_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC);
void TeleLiftUpMBPress_EHFunctions(kcg_real move_begin, kcg_real pressure, kcg_real engine_speed, kcg_bool force,
                                   outC_TeleLiftUpMBPress_EHFunctions *outC);

/* Joins the hysteresis and the pressure correction into one set of lift currents. */
typedef struct {
  kcg_real up_move_begin;
  kcg_real up_max;
  kcg_real dn_move_begin;
  /* The inner records are embedded, not pointed to: they live and are copied with the outer one,
     and a caller reaches them only through the outer init and reset. */
  outC_HystCompCurve_EHFunctions hysteresis;
  outC_TeleLiftUpMBPress_EHFunctions pressure;
  kcg_bool pressure_enable;
} outC_TeleLiftCurrComp_EHFunctions;
void TeleLiftCurrComp_init_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC);
void TeleLiftCurrComp_reset_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC);
/* up_max goes in as an argument and comes out again as a field of the same name; later stages need
   the field, not the value they passed in. The move-begin currents have no matching argument. */
void TeleLiftCurrComp_EHFunctions(kcg_real request, kcg_real engine_speed, kcg_real pressure, kcg_real up_max,
                                  kcg_bool force, outC_TeleLiftCurrComp_EHFunctions *outC);

/* Numbers of data tables, not a plain enumeration: they have to agree with the installed machine
   data. The lift has the higher number, the bucket the lower. */
enum { TELE_LIFT_UP_MB_PRESS_TABLE = 5501, TELE_BUCK_UP_MB_PRESS_TABLE = 5500 };

/* ---- joystick request filter with look-ahead ---- */

typedef struct {
  kcg_real out;
  /* One flag for each filter order, so that a chain can be started on its own when the order
     changes while running. */
  kcg_bool chain_init[WE_PTN_ORDERS];
  kcg_bool init;
  kcg_real states[WE_PTN_STATES];
  /* Value of the cycle before. A look-ahead needs a rate of change, which a single sample cannot
     give. */
  kcg_real previous;
} outC_JoyReqFilt_LookF_EHFunctions;
void JoyReqFilt_LookF_init_EHFunctions(outC_JoyReqFilt_LookF_EHFunctions *outC);
void JoyReqFilt_LookF_reset_EHFunctions(outC_JoyReqFilt_LookF_EHFunctions *outC);
/* look_ahead_s is in seconds, unlike the impulse generator's times, which are in milliseconds. */
void JoyReqFilt_LookF_EHFunctions(kcg_real request, kcg_real look_ahead_s, kcg_real alpha, kcg_int order,
                                  kcg_bool bypass, outC_JoyReqFilt_LookF_EHFunctions *outC);

/* ---- end-position damping of the bucket ---- */

kcg_real CompNonLinSpdBucket_EHFunctions(kcg_real request);

/* One Newton step of the bucket speed-table inversion: the valve signal s' that brings the table
 * value at (p1, p2, s) to the target, from a difference step of 5. */
typedef struct {
  /* The upper limit leaves room for the difference step of the next iteration: 95 + 5 = 100. */
  kcg_real signal;         /* limited to -100 ... 95 */
  /* Differs from signal only above 95: a step that lands at 110 gives 95 there and 110 here, while
     one that lands at -130 gives -100 in both. */
  kcg_real signal_unclipped; /* limited below at -100 only */
  /* Table value at the present signal s; the second look-up below is taken at s + 5, and the two
     give the slope. */
  outC_LUT_4D_mathFunction at;
  outC_LUT_4D_mathFunction ahead;
} outC_PAExCalcBuckSigReq_Iteration_EHFunctions;
void PAExCalcBuckSigReq_Iteration_init_EHFunctions(outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC);
void PAExCalcBuckSigReq_Iteration_reset_EHFunctions(outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC);
/* The step is s' = s + (target - v(s)) * 5 / (v(s + 5) - v(s)). With s = 50, v(50) = 30, v(55) =
   35 and target 40 the slope is 1 per unit of signal, so s' = 60. p1 and p2 stay fixed during the
   step. */
void PAExCalcBuckSigReq_Iteration_EHFunctions(kcg_real signal, kcg_real p1, kcg_real p2, kcg_real target,
                                              outC_PAExCalcBuckSigReq_Iteration_EHFunctions *outC);

/* Each step costs two four-dimensional look-ups, six per cycle for three steps. The count is also
   part of the type and function names ending in _3, so it cannot change alone. */
enum { BUCK_SIGNAL_NEWTON_STEPS = 3 };
/* Three Newton steps per cycle from the last cycle's result (50 after reset). */
typedef struct {
  kcg_real signal;
  /* While set, the iteration starts from 50 instead of from state. */
  kcg_bool init;
  /* Result of the last cycle and start of the next. The warm start lets a slowly moving target be
     followed with few steps. */
  kcg_real state;
  /* One record per step, so the look-ups of different steps do not overwrite each other. */
  outC_PAExCalcBuckSigReq_Iteration_EHFunctions steps[BUCK_SIGNAL_NEWTON_STEPS];
} outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3;
void PaExCalcBuckSiglReq_Itera_init_EHFunctions_3(outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC);
void PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3(outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC);
/* The number of steps is fixed and no tolerance is tested. After a jump of the target the result
   may still be off in that cycle and closes in over the following ones, which needs a call in
   every cycle with the same record. */
void PaExCalcBuckSiglReq_Itera_EHFunctions_3(kcg_real p1, kcg_real p2, kcg_real target,
                                             outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 *outC);

/* The bucket-up automatic's member of the family: the same inversion with every step and the
 * output limited below at 0. */
typedef outC_PAExCalcBuckSigReq_Iteration_EHFunctions outC__152_EPDCalcBuckSignalReq_EHFunctions;
void _152_EPDCalcBuckSignalReq_init_EHFunctions(outC__152_EPDCalcBuckSignalReq_EHFunctions *outC);
void _152_EPDCalcBuckSignalReq_reset_EHFunctions(outC__152_EPDCalcBuckSignalReq_EHFunctions *outC);
/* Where the general step would give -20, this one gives 0, so the automatic cannot turn into a
   bucket-down signal. */
void _152_EPDCalcBuckSignalReq_EHFunctions(kcg_real signal, kcg_real p1, kcg_real p2, kcg_real target,
                                           outC__152_EPDCalcBuckSignalReq_EHFunctions *outC);
/* An alias, not a new type: the compiler accepts a record of the general family here. Keep each
   record with one family, since the general one may leave a negative start value in it. */
typedef outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3;
void EPDCalcBuckSignalReq_Iter_init_EHFunctions_3(outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC);
void EPDCalcBuckSignalReq_Iter_reset_EHFunctions_3(outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC);
void EPDCalcBuckSignalReq_Iter_EHFunctions_3(kcg_real p1, kcg_real p2, kcg_real target,
                                             outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 *outC);

/* The Newton step with a chosen lower limit (-100 above; the bucket-up automatic's member uses 0):
 * the family's common core. */
void we_buck_signal_step(kcg_real lower, kcg_real signal, kcg_real p1, kcg_real p2, kcg_real target,
                         outC_LUT_4D_mathFunction *at, outC_LUT_4D_mathFunction *ahead, kcg_real *limited,
                         kcg_real *below_only);

/* The damping limits blended with the request by the up and down reduction factors: 0 keeps the
 * limit fixed, 1 makes it proportional to the request. */
void we_epd_blend(kcg_real request, kcg_real upper, kcg_real lower, kcg_real *upper_out, kcg_real *lower_out);

typedef struct {
  kcg_real lower;
  kcg_real upper;
  kcg_real lower_copy;
  kcg_real upper_copy;
} outC_EPDPoly2_EHFunctions;
void EPDPoly2_init_EHFunctions(outC_EPDPoly2_EHFunctions *outC);
void EPDPoly2_reset_EHFunctions(outC_EPDPoly2_EHFunctions *outC);
/* Sixteen neighbouring reals that the compiler cannot tell apart: angle down, angle up, cylinder
   down, cylinder up, each as offset, zone, end, mid. The two enables run the other way round, up
   before down. */
void EPDPoly2_EHFunctions(kcg_real request, kcg_real angle_pos, kcg_real cyl_pos, kcg_int up_enable,
                          kcg_int down_enable, kcg_real angle_dn_offset, kcg_real angle_dn_zone,
                          kcg_real angle_dn_end, kcg_real angle_dn_mid, kcg_real angle_up_offset,
                          kcg_real angle_up_zone, kcg_real angle_up_end, kcg_real angle_up_mid,
                          kcg_real cyl_dn_offset, kcg_real cyl_dn_zone, kcg_real cyl_dn_end, kcg_real cyl_dn_mid,
                          kcg_real cyl_up_offset, kcg_real cyl_up_zone, kcg_real cyl_up_end, kcg_real cyl_up_mid,
                          outC_EPDPoly2_EHFunctions *outC);

/* Damping limits derived from the distance to each end of travel. Besides the final limits the
   record keeps intermediate values, which makes a limit traceable after the call. */
typedef struct {
  kcg_real lower;
  kcg_real upper;
  kcg_real raw_lower;
  kcg_real raw_upper;
  kcg_bool boost_deactivate;
  kcg_real lower_zone;
  kcg_real upper_candidate;
  kcg_real third_input;
  kcg_real distance_lower;
  kcg_real distance_upper;
  kcg_real signal;
  kcg_bool boost_deactivate_copy;
  /* Holds the start value of the inversion, so resetting this record also sends the iteration back
     to 50. */
  outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 newton;
  /* Upper and lower end each have a look-up record of their own, so neither disturbs the other
     within a cycle. */
  outC_LUT_2D_QTX_Lib lut_upper;
  outC_LUT_2D_QTX_Lib lut_lower;
} outC_EPDContAcc_EHFunctions;
void EPDContAcc_init_EHFunctions(outC_EPDContAcc_EHFunctions *outC);
void EPDContAcc_reset_EHFunctions(outC_EPDContAcc_EHFunctions *outC);
/* The ends are passed lower before upper, but the enables upper before lower; swapping them
   compiles without a warning and damps the wrong end. */
void EPDContAcc_EHFunctions(kcg_real request, kcg_real position, kcg_real third, kcg_real lower_end,
                            kcg_real upper_end, kcg_real lower_final_zone, kcg_real lower_table_zone,
                            kcg_real lower_end_limit, kcg_real upper_final_zone, kcg_real upper_table_zone,
                            kcg_real upper_end_limit, kcg_real speed_divisor, kcg_real table_point_1,
                            kcg_real table_point_2, kcg_int upper_enable, kcg_int lower_enable,
                            kcg_int telescope_off, outC_EPDContAcc_EHFunctions *outC);

/* ---- lift automatic and lift-down filter ---- */

typedef struct {
  kcg_real out;
  kcg_bool filter_active;
  kcg_real distance;
  /* The three limits are kept apart next to out, so a caller can compare them and see which one
     was the tightest in this cycle. */
  kcg_real auto_limit;
  kcg_real safety_limit;
  kcg_real parabola_limit;
  kcg_bool init;
  kcg_real stage1;
  kcg_bool deviation;
  /* An off-delay keeps its output on for a time after its input drops, so the end of the automatic
     is still seen in later cycles. */
  outC_OffDelay ended;
} outC_Lift_Automatic_EHFunctions;
void Lift_Automatic_init_EHFunctions(outC_Lift_Automatic_EHFunctions *outC);
void Lift_Automatic_reset_EHFunctions(outC_Lift_Automatic_EHFunctions *outC);
/* Four flags of the same type follow each other: active, no_limit, return_to_carry, ended. Their
   order is the only thing that distinguishes them at a call. */
void Lift_Automatic_EHFunctions(kcg_real request, kcg_real position, kcg_bool active, kcg_bool no_limit,
                                kcg_bool return_to_carry, kcg_bool ended, kcg_real engine_speed,
                                kcg_real lift_off_target, kcg_real carry_target, kcg_real unused,
                                kcg_real safety_height, kcg_real safety_height_offset,
                                outC_Lift_Automatic_EHFunctions *outC);

typedef struct {
  kcg_real out;
  kcg_bool init;
  /* The filter continues from its own last output, not from the last request, so its output has no
     step when the request changes. */
  kcg_real previous_out;
  /* The times for lowering and for braking are held separately between cycles, both in
     milliseconds. */
  kcg_int held_lowering_ms;
  kcg_int held_braking_ms;
  outC_Ramp1Time ramp;
} outC_LiftDnFilter_HLPos_EHFunctions;
void LiftDnFilter_HLPos_init_EHFunctions(outC_LiftDnFilter_HLPos_EHFunctions *outC);
void LiftDnFilter_HLPos_reset_EHFunctions(outC_LiftDnFilter_HLPos_EHFunctions *outC);
void LiftDnFilter_HLPos_EHFunctions(kcg_real request, kcg_real position, kcg_int ramp_reset, kcg_int fast_braking,
                                    kcg_real telescope, outC_LiftDnFilter_HLPos_EHFunctions *outC);

/* ---- current limits ---- */

void BucketCurrMax_EHFunctions(kcg_real up_factor, kcg_real down_factor, kcg_real engine_speed, kcg_real *up_max,
                               kcg_real *down_max);

typedef struct {
  kcg_real up_max;
  kcg_real down_max;
  kcg_real up_speed_limited;
  kcg_real up_scaled;
} outC_LiftCurrMax_EHFunctions;
void LiftCurrMax_init_EHFunctions(outC_LiftCurrMax_EHFunctions *outC);
void LiftCurrMax_reset_EHFunctions(outC_LiftCurrMax_EHFunctions *outC);
/* speed_percent is a percentage, whereas BucketCurrMax_EHFunctions takes factors: full speed is
   100 here, and 1 would mean one percent. */
void LiftCurrMax_EHFunctions(kcg_real engine_speed, kcg_int basket_mode, kcg_real speed_percent,
                             outC_LiftCurrMax_EHFunctions *outC);

/* ---- impulse generator, moving average, mechanical-stop check ---- */

typedef struct {
  kcg_real out;
  kcg_bool init;
  /* Tells which half of the impulse is running; each half has its own on-delay timer below, so one
     can be cleared while the other counts. */
  kcg_bool phase;
  outC_TON_ValidatedFunctions high_timer;
  outC_TON_ValidatedFunctions low_timer;
} outC_ImpulsGenLowStart_EHFunctions;
void ImpulsGenLowStart_init_EHFunctions(outC_ImpulsGenLowStart_EHFunctions *outC);
void ImpulsGenLowStart_reset_EHFunctions(outC_ImpulsGenLowStart_EHFunctions *outC);
/* The values come high before low, but the times low before high. With low_ms = 100 and high_ms =
   50 the output is low for 100 ms and high for 50 ms, a period of 150 ms, with each change falling
   on a cycle. */
void ImpulsGenLowStart_EHFunctions(kcg_real disabled_value, kcg_bool enable, kcg_real high_value,
                                   kcg_real low_value, kcg_int low_ms, kcg_int high_ms,
                                   outC_ImpulsGenLowStart_EHFunctions *outC);

/* Counts the present sample too, which is why the record stores one fewer. */
enum { SIGFILT_MAX_WINDOW = 10 };
typedef struct {
  kcg_real out;
  kcg_bool init;
  /* Nine stored samples and the present x make the largest window of ten. A window of 4 averages x
     and previous[0] to previous[2]. */
  kcg_real previous[SIGFILT_MAX_WINDOW - 1]; /* newest first */
} outC_SigFiltVarCycles_EHFunctions;
void SigFiltVarCycles_init_EHFunctions(outC_SigFiltVarCycles_EHFunctions *outC);
void SigFiltVarCycles_reset_EHFunctions(outC_SigFiltVarCycles_EHFunctions *outC);
/* A window outside 1 ... 10 is taken as the nearest end. */
void SigFiltVarCycles_EHFunctions(kcg_real x, kcg_int window, outC_SigFiltVarCycles_EHFunctions *outC);

/* The casts are needed because the unsigned constants exceed the range of a 32-bit signed integer.
   With such a kcg_int, 0x8500A3B0 becomes -2063555664 with the same bit pattern, so compare these
   numbers for equality and not by size. */
enum {
  MECH_STOP_ABOVE_MSG = (kcg_int)0x8500A3B0u,
  MECH_STOP_BELOW_MSG = (kcg_int)0x8500A3AFu
};
typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_int state;
  /* Each of the two messages has its own sending record, so a message in progress for one side
     does not hold up the other. */
  outC_msg_put_IntInt_QTX_Lib below;
  outC_msg_put_IntInt_QTX_Lib above;
} outC_CheckMechStop_EHFunctions;
void CheckMechStop_init_EHFunctions(outC_CheckMechStop_EHFunctions *outC);
void CheckMechStop_reset_EHFunctions(outC_CheckMechStop_EHFunctions *outC);
/* lift_angle_deg is in degrees, while the gamma of BucketUpEPDAuto_EHFunctions is in radians; the
   same angle must be converted between the two calls. */
void CheckMechStop_EHFunctions(kcg_bool trigger, kcg_real value, kcg_real lift_angle_deg, kcg_int mode,
                               outC_CheckMechStop_EHFunctions *outC);

/* ---- bucket-up end-position automatic of the Z-bar ---- */

enum { BUCKET_UP_AUTO_HOLD_MS = 500 };
/* Carries the kinematics, the inversion and the hold time of the automatic. The speed target is
   turned into a valve signal by the inversion that is limited below at 0. */
typedef struct {
  kcg_real signal;
  kcg_bool active;
  kcg_real signal_copy;
  kcg_real speed_target;
  /* Bridges short gaps: a request that drops for 200 ms stays within the 500 ms hold time, one
     that drops for 600 ms does not. */
  outC_OffDelay hold;
  outC_EPDCalcBuckSignalReq_Iter_EHFunctions_3 newton;
  outC_Vor_Omega_Gama2LKZ_geoF_Z lkz;
  outC_Rueck_F2Omega_geoF_Z omega;
} outC_BucketUpEPDAuto_EHFunctions;
void BucketUpEPDAuto_init_EHFunctions(outC_BucketUpEPDAuto_EHFunctions *outC);
void BucketUpEPDAuto_reset_EHFunctions(outC_BucketUpEPDAuto_EHFunctions *outC);
/* position: bucket cylinder in percent; p1, p2: operating points of the bucket speed table; gamma:
 * lift angle of the kinematics (radians); close_time: divisor of the speed target; look_ahead: the
 * value compared with CREHEPDBuckDn_FreqLookF. */
void BucketUpEPDAuto_EHFunctions(kcg_real position, kcg_real p1, kcg_real gamma, kcg_real close_time, kcg_real p2,
                                 kcg_bool hold_request, kcg_real look_ahead, outC_BucketUpEPDAuto_EHFunctions *outC);

CTL_EXTERN_C_END

#endif
