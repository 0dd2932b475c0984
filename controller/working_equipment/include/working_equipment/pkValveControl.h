/* Valve output stage of the proportional double-acting functions (lift, bucket, telescope): one
 * signed request in percent turned into the two solenoid currents, with request-dependent
 * smoothing, the valve characteristic, the opposite-side current and a start boost; and the
 * current compensations of the lift request (hysteresis, move-begin by engine speed). */
#ifndef CTL_WORKING_EQUIPMENT_PKVALVECONTROL_H
#define CTL_WORKING_EQUIPMENT_PKVALVECONTROL_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "working_equipment/we_common.h"

CTL_EXTERN_C_BEGIN

/* Valve characteristic: current of a request in percent (bend shifts the 50 % point). */
kcg_real ValveCurve_pkValveControl(kcg_real request, kcg_real curr_min, kcg_real curr_move_begin,
                                   kcg_real curr_max, kcg_real bend);

typedef struct {
  kcg_real CurrUp;
  kcg_real CurrDn;
  kcg_bool init;
  kcg_bool chain_init[2 * WE_PTN_ORDERS]; /* up orders 1..6, then down orders 1..6 */
  kcg_real up_states[WE_PTN_STATES];
  kcg_real dn_states[WE_PTN_STATES];
  kcg_bool up_rising;
  kcg_bool up_falling;
  kcg_bool dn_rising;
  kcg_bool dn_falling;
  kcg_real previous_down;
  kcg_real filtered_up;
  kcg_real filtered_dn;
  kcg_real previous_request;
  outC_OffDelay up_boost;
  outC_TON_ValidatedFunctions up_reboost;
  outC_RisingEdge_digital up_edge;
  outC_OffDelay dn_boost;
  outC_TON_ValidatedFunctions dn_reboost;
  outC_RisingEdge_digital dn_edge;
} outC_ValveControl_pkValveControl;

void ValveControl_init_pkValveControl(outC_ValveControl_pkValveControl *outC);
void ValveControl_reset_pkValveControl(outC_ValveControl_pkValveControl *outC);
void ValveControl_pkValveControl(
    kcg_real request, kcg_bool boost_up, kcg_bool boost_dn, kcg_int order, kcg_int boost_time_up,
    kcg_int boost_time_dn, kcg_int reboost_delay_up, kcg_int reboost_delay_dn, kcg_real alpha_low_up_rising,
    kcg_real alpha_low_up_falling, kcg_real alpha_low_dn_rising, kcg_real alpha_low_dn_falling,
    kcg_real alpha_high_up, kcg_real alpha_high_dn, kcg_real alpha_per_percent, kcg_real curr_min_up,
    kcg_real curr_move_begin_up, kcg_real curr_max_up, kcg_real curr_min_dn, kcg_real curr_move_begin_dn,
    kcg_real curr_max_dn, kcg_real curr_opp_up, kcg_real curr_opp_dn, kcg_real boost_curr_up,
    kcg_real boost_curr_dn, kcg_real boost_threshold_up, kcg_real boost_threshold_dn,
    outC_ValveControl_pkValveControl *outC);

/* ---- current compensations ---- */

kcg_real MoveBeginEngSpdComp3P_pkValveControl(kcg_real engine_speed, kcg_real speed_1, kcg_real speed_2,
                                              kcg_real speed_3, kcg_real move_begin, kcg_real offset_2,
                                              kcg_real offset_3);
kcg_real MoveBeginEngSpdComp2P_pkValveControl(kcg_real engine_speed, kcg_real speed_1, kcg_real speed_2,
                                              kcg_real move_begin, kcg_real offset);

enum { HYSTCOMP_PEAK = 0, HYSTCOMP_TROUGH = 1, HYSTCOMP_LOW = 2 };

typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_bool trough_restart;
  kcg_bool peak_restart;
  kcg_real peak;
  kcg_real trough;
  kcg_int state;
  kcg_bool reentry;
  kcg_real reduction;
  outC_RampSimple_ValidatedFunctions ramp;
  outC_OffDelay timer;
} outC_HystComp_pkValveControl;

void HystComp_init_pkValveControl(outC_HystComp_pkValveControl *outC);
void HystComp_reset_pkValveControl(outC_HystComp_pkValveControl *outC);
void HystComp_pkValveControl(kcg_real request, kcg_real reduction_max, kcg_real fall, kcg_int time,
                             outC_HystComp_pkValveControl *outC);

CTL_EXTERN_C_END

#endif
