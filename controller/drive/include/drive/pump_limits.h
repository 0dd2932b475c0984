/* Limits on the travel pump's factor (per mille of its current span): the blocking limit that keeps
 * the pump from pulling the engine down (a curve of pump current over engine speed), the hand-inch
 * lever's reduction weighted by engine speed, and the driver's rimpull reduction levels. */
#ifndef CTL_DRIVE_PUMP_LIMITS_H
#define CTL_DRIVE_PUMP_LIMITS_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

/* Machine message while the raised-idle limit holds (information, drive). */
enum { PUMP_RAISED_IDLE_MESSAGE = 20704 };

/* A pump current as per mille of the span; 0 below the minimum, above 1000 beyond the maximum. */
kcg_real opPumpBlocCurrToFac_privDrive_pkPump(kcg_real current, kcg_real minimum, kcg_real maximum);

typedef struct {
  kcg_real limit; /* per mille */
  outC_Ramp1Time pedal_ramp;
} outC_opPumpBlocCrv_privDrive_pkPump;

void opPumpBlocCrv_init_privDrive_pkPump(outC_opPumpBlocCrv_privDrive_pkPump *outC);
void opPumpBlocCrv_reset_privDrive_pkPump(outC_opPumpBlocCrv_privDrive_pkPump *outC);
void opPumpBlocCrv_privDrive_pkPump(kcg_real engine_speed, kcg_real pedal, kcg_int class_code, kcg_bool block_manual,
                                    kcg_bool pedal_curve, outC_opPumpBlocCrv_privDrive_pkPump *outC);

typedef struct {
  kcg_int limit; /* per mille */
  kcg_bool safety_active;
  kcg_real demanded_speed;
  kcg_real pedal;
  kcg_real speed_weight;
  kcg_real machine_speed;
  kcg_real regeneration_speed;
  kcg_bool regeneration_limitation;
  kcg_real filtered_speed;
  kcg_real curve_limit;
  kcg_real curve_speed;
  kcg_real weighted_engine;
  kcg_real weighted_demand;
  kcg_bool demand_below;
  kcg_bool raised_idle;
  kcg_bool init;
  kcg_bool normal_latch;
  kcg_bool limit_latch;
  kcg_real ramped_limit;
  kcg_real captured_limit;
  kcg_bool standstill_latch;
  outC_Ramp1Time curve_speed_ramp;
  outC_Ramp1Time limit_ramp;
  outC_opPumpBlocCrv_privDrive_pkPump curve;
  outC_opPumpBlocCrv_privDrive_pkPump direction_curve;
  outC_RisingEdge_digital safety_rises;
  outC_FallingHysteresis_pwlinear_real slow;
  outC_msg_put_QTX_Lib raised_idle_message;
  outC_RisingHysteresis_pwlinear_real regeneration_speed_ok;
  outC_TON_ValidatedFunctions standstill_timer;
  outC_TON_ValidatedFunctions idle_timer;
} outC_opPumpCalcBloc_privDrive_pkPump;

void opPumpCalcBloc_init_privDrive_pkPump(outC_opPumpCalcBloc_privDrive_pkPump *outC);
void opPumpCalcBloc_reset_privDrive_pkPump(outC_opPumpCalcBloc_privDrive_pkPump *outC);
void opPumpCalcBloc_privDrive_pkPump(kcg_real machine_speed, kcg_real pedal, kcg_real engine_speed,
                                     kcg_bool regeneration, kcg_bool regeneration_limitation,
                                     kcg_bool raised_idle_cancel, kcg_bool block_manual, kcg_bool standstill_enable,
                                     kcg_bool pedal_curve, kcg_int class_code,
                                     outC_opPumpCalcBloc_privDrive_pkPump *outC);

typedef struct {
  kcg_int factor; /* per mille */
  kcg_bool active;
  kcg_int lever_percent;
  kcg_real limit_at_minimum;
  kcg_bool init;
  kcg_real held_percent;
  outC_Ramp1Time lever_ramp;
  outC_Ramp1Time active_ramp;
  outC_Ramp1Time engine_ramp;
  outC_opPumpCalcBloc_privDrive_pkPump blocking;
} outC_opHandInch_privDrive_pkPump;

void opHandInch_init_privDrive_pkPump(outC_opHandInch_privDrive_pkPump *outC);
void opHandInch_reset_privDrive_pkPump(outC_opHandInch_privDrive_pkPump *outC);
void opHandInch_privDrive_pkPump(kcg_real lever, kcg_bool sensor_error, kcg_bool inhibit, kcg_real lower_engine_speed,
                                 kcg_real engine_speed, outC_opHandInch_privDrive_pkPump *outC);

typedef struct {
  kcg_int level;
  kcg_int factor; /* per mille */
  kcg_int level_copy;
  kcg_bool active;
  outC_RisingEdge_digital button;
} outC_opRimpull_privDrive_pkPump;

void opRimpull_init_privDrive_pkPump(outC_opRimpull_privDrive_pkPump *outC);
void opRimpull_reset_privDrive_pkPump(outC_opRimpull_privDrive_pkPump *outC);
void opRimpull_privDrive_pkPump(kcg_bool button, kcg_int current_level, kcg_real machine_speed, kcg_bool block,
                                kcg_int block_selector, outC_opRimpull_privDrive_pkPump *outC);

CTL_EXTERN_C_END

#endif
