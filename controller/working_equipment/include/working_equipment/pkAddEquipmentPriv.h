/* The additional control circuits 3, 4 and 5 of hydraulic attachments: ramped joystick requests
 * through an optional limit and the valve characteristic into two solenoid currents per circuit,
 * the request those currents stand for, and the automatic bucket return on circuit 3. */
#ifndef CTL_WORKING_EQUIPMENT_PKADDEQUIPMENTPRIV_H
#define CTL_WORKING_EQUIPMENT_PKADDEQUIPMENTPRIV_H

#include "operators/math_functions.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* Current stage without filtering: side a for negative requests, side b for positive ones; the side
 * that is not requested gets its opposite current. */
void ValveControlSimple_pkValveControl(kcg_real request, kcg_real curr_min_b, kcg_real curr_move_begin_b,
                                       kcg_real curr_max_b, kcg_real curr_min_a, kcg_real curr_move_begin_a,
                                       kcg_real curr_max_a, kcg_real curr_opp_b, kcg_real curr_opp_a,
                                       kcg_real *curr_b, kcg_real *curr_a);

/* Request in percent that a current of one side stands for. */
kcg_real ValveCurveInvers_pkAddEquipmentPriv(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                             kcg_real curr_max, kcg_real bend);

/* ---- bucket return on circuit 3 ---- */

typedef struct {
  kcg_real time;
  kcg_bool init;
} outC_msTimerFactReal_pkAddEquipmentPriv;
void msTimerFactReal_init_pkAddEquipmentPriv(outC_msTimerFactReal_pkAddEquipmentPriv *outC);
void msTimerFactReal_reset_pkAddEquipmentPriv(outC_msTimerFactReal_pkAddEquipmentPriv *outC);
/* Time in ms, growing by the cycle time times factor while run is set, 0 otherwise. */
void msTimerFactReal_pkAddEquipmentPriv(kcg_bool run, kcg_real factor, outC_msTimerFactReal_pkAddEquipmentPriv *outC);

typedef struct {
  kcg_real request;
  kcg_real travel;
  kcg_real speed_factor;
  kcg_real travel_value;
  kcg_bool init;
  kcg_bool active;
  outC_Sin_Trigonometrie end_sine;
  outC_msTimerFactReal_pkAddEquipmentPriv return_time;
  outC_Sin_Trigonometrie start_sine;
  outC_RisingEdge_digital request_rising;
  outC_TON_ValidatedFunctions abort_timer;
  outC_FallingEdge_digital request_falling;
} outC_BuckRetCC3_pkAddEquipmentPriv;
void BuckRetCC3_init_pkAddEquipmentPriv(outC_BuckRetCC3_pkAddEquipmentPriv *outC);
void BuckRetCC3_reset_pkAddEquipmentPriv(outC_BuckRetCC3_pkAddEquipmentPriv *outC);
void BuckRetCC3_pkAddEquipmentPriv(kcg_real request, kcg_real abort_value, kcg_bool return_request,
                                   kcg_real lift_request, kcg_real bucket_request, kcg_real engine_speed,
                                   kcg_real length, kcg_real angle_1, kcg_real angle_2,
                                   outC_BuckRetCC3_pkAddEquipmentPriv *outC);

/* ---- circuits 4 and 5 ---- */

typedef struct {
  kcg_real curr_b;
  kcg_real curr_a;
  kcg_real effective;
  kcg_bool limited;
  outC_RampSimple0Sym_ValidatedFunctions ramp;
  outC_TOFF_ValidatedFunctions brake_hold;
} outC_opContrCirc_pkAddEquipmentPriv;
void opContrCirc_init_pkAddEquipmentPriv(outC_opContrCirc_pkAddEquipmentPriv *outC);
void opContrCirc_reset_pkAddEquipmentPriv(outC_opContrCirc_pkAddEquipmentPriv *outC);
void opContrCirc_pkAddEquipmentPriv(kcg_real request, kcg_bool off, kcg_real speed_factor_a, kcg_real speed_factor_b,
                                    kcg_bool limit_1, kcg_bool limit_2, kcg_bool block, kcg_real limit,
                                    outC_opContrCirc_pkAddEquipmentPriv *outC);

/* ---- the operator ---- */

enum { ADD_EQUIP_CIRCUITS = 3 }; /* index 0 is circuit 3, 1 circuit 4, 2 circuit 5 */

typedef struct {
  kcg_bool block;                                  /* input 1 */
  kcg_real request[ADD_EQUIP_CIRCUITS];            /* inputs 2 to 4 */
  kcg_bool off[ADD_EQUIP_CIRCUITS];                /* inputs 5 to 7 */
  kcg_real speed_factor_a[ADD_EQUIP_CIRCUITS];     /* inputs 8, 10, 12 */
  kcg_real speed_factor_b[ADD_EQUIP_CIRCUITS];     /* inputs 9, 11, 13 */
  kcg_bool limit_1[ADD_EQUIP_CIRCUITS];            /* inputs 14 to 16 */
  kcg_bool limit_2[ADD_EQUIP_CIRCUITS];            /* inputs 17 to 19 */
  kcg_bool unused;                                 /* input 20 */
  kcg_bool return_request;                         /* input 21 */
  kcg_real engine_speed;                           /* input 22 */
  kcg_real lift_request;                           /* input 23, previous cycle */
  kcg_real bucket_request;                         /* input 24, previous cycle */
  kcg_real length;                                 /* input 25 */
  kcg_real angle_1;                                /* input 26, degrees */
  kcg_real angle_2;                                /* input 27, degrees */
  kcg_real limit;                                  /* input 28 */
} inC_opAddEquipment;

typedef struct {
  kcg_real cc3_curr_a;
  kcg_real cc3_curr_b;
  kcg_real cc4_curr_a;
  kcg_real cc4_curr_b;
  kcg_real cc5_curr_a;
  kcg_real cc5_curr_b;
  kcg_bool cc3_limited;
  kcg_bool cc4_limited;
  kcg_bool cc5_limited;
  kcg_real return_travel;
  kcg_real cc3_effective;
  kcg_real cc4_effective;
  outC_BuckRetCC3_pkAddEquipmentPriv bucket_return;
  outC_RampSimple0Sym_ValidatedFunctions cc3_ramp;
  outC_TOFF_ValidatedFunctions cc3_brake_hold;
  outC_opContrCirc_pkAddEquipmentPriv cc5;
  outC_opContrCirc_pkAddEquipmentPriv cc4;
  kcg_bool return_enable;
} outC_opAddEquipment;
void opAddEquipment_init(outC_opAddEquipment *outC);
void opAddEquipment_reset(outC_opAddEquipment *outC);
void opAddEquipment(const inC_opAddEquipment *in, outC_opAddEquipment *outC);

CTL_EXTERN_C_END

#endif
