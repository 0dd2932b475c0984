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
#include "working_equipment/we_common.h"

CTL_EXTERN_C_BEGIN

/* Request in percent of a valve current (inverse of ValveCurve_pkValveControl). */
kcg_real ValveCurveInvers_EHFunctions(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                      kcg_real curr_max, kcg_real bend);

/* ---- current compensations of the lift ---- */

typedef struct {
  kcg_real first;
  kcg_real second;
  kcg_bool init;
  kcg_real held_peak;
} outC_HystCompCurve_EHFunctions;
void HystCompCurve_init_EHFunctions(outC_HystCompCurve_EHFunctions *outC);
void HystCompCurve_reset_EHFunctions(outC_HystCompCurve_EHFunctions *outC);
void HystCompCurve_EHFunctions(kcg_real request, kcg_real request_offset, kcg_real current_offset,
                               kcg_real first_current, kcg_real second_current, kcg_real engine_speed,
                               outC_HystCompCurve_EHFunctions *outC);

typedef struct {
  kcg_real corrected;
  kcg_real correction;
  kcg_bool init;
  kcg_real stages[3];
  outC_LUT_3D_QTX_Lib lut;
} outC_TeleLiftUpMBPress_EHFunctions;
void TeleLiftUpMBPress_init_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC);
void TeleLiftUpMBPress_reset_EHFunctions(outC_TeleLiftUpMBPress_EHFunctions *outC);
void TeleLiftUpMBPress_EHFunctions(kcg_real move_begin, kcg_real pressure, kcg_real engine_speed, kcg_bool force,
                                   outC_TeleLiftUpMBPress_EHFunctions *outC);

typedef struct {
  kcg_real up_move_begin;
  kcg_real up_max;
  kcg_real dn_move_begin;
  outC_HystCompCurve_EHFunctions hysteresis;
  outC_TeleLiftUpMBPress_EHFunctions pressure;
  kcg_bool pressure_enable;
} outC_TeleLiftCurrComp_EHFunctions;
void TeleLiftCurrComp_init_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC);
void TeleLiftCurrComp_reset_EHFunctions(outC_TeleLiftCurrComp_EHFunctions *outC);
void TeleLiftCurrComp_EHFunctions(kcg_real request, kcg_real engine_speed, kcg_real pressure, kcg_real up_max,
                                  kcg_bool force, outC_TeleLiftCurrComp_EHFunctions *outC);

enum { TELE_LIFT_UP_MB_PRESS_TABLE = 5501, TELE_BUCK_UP_MB_PRESS_TABLE = 5500 };

CTL_EXTERN_C_END

#endif
