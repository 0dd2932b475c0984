/* Factor of the hydraulic motor (percent, 100 = full displacement): the choice among the special
 * functions' factors and the gear-shift factors, the limit-load control that raises the factor when
 * the engine is pulled below its set point, the slow-range ramp, and the high-pressure control that
 * raises or freezes the factor while the drive pressure is high during acceleration. */
#ifndef CTL_DRIVE_EP_MOTOR_FACTOR_H
#define CTL_DRIVE_EP_MOTOR_FACTOR_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real gain; /* 0 to 1 */
  kcg_real error;
  kcg_real controller;
  kcg_real ramped_demand;
  kcg_real set_point;
  outC_PIDControlDirLim_Regler pid;
  outC_Ramp1Time demand_ramp;
} outC_opGLR_privDrive_pkEPMot;

void opGLR_init_privDrive_pkEPMot(outC_opGLR_privDrive_pkEPMot *outC);
void opGLR_reset_privDrive_pkEPMot(outC_opGLR_privDrive_pkEPMot *outC);
void opGLR_privDrive_pkEPMot(kcg_real engine_speed, kcg_real engine_demand, kcg_tag_tGearshiftMode mode,
                             outC_opGLR_privDrive_pkEPMot *outC);

typedef struct {
  kcg_real limit_load_factor;
  kcg_real factor;
  kcg_bool special_active;
  kcg_real reverse_freeze_factor;
  kcg_bool init;
  kcg_bool slow_latch;
  kcg_bool back_at_base;
  outC_Ramp1Time slow_ramp;
  outC_OffDelay overspeed_hold;
  outC_opGLR_privDrive_pkEPMot glr;
  outC_Ramp1Time freeze_ramp;
} outC_opChooseEPFactor_privDrive_pkEPMot;

void opChooseEPFactor_init_privDrive_pkEPMot(outC_opChooseEPFactor_privDrive_pkEPMot *outC);
void opChooseEPFactor_reset_privDrive_pkEPMot(outC_opChooseEPFactor_privDrive_pkEPMot *outC);
void opChooseEPFactor_privDrive_pkEPMot(
    kcg_tag_tGearshiftMode mode, kcg_real engine_speed, kcg_real engine_demand, kcg_bool overspeed,
    kcg_bool slow_in_range_1, kcg_tag_tDirveRange range, kcg_bool group_a, kcg_bool group_b, kcg_bool group_c,
    kcg_bool adjust_min, kcg_bool adjust_max, kcg_bool roll_away, kcg_bool roll_out, kcg_bool speed_limit,
    kcg_real factor_a, kcg_real factor_b, kcg_real factor_c, kcg_real roll_away_factor, kcg_real roll_out_factor,
    kcg_real overspeed_factor, kcg_real speed_limit_factor, kcg_bool reverse_freeze, kcg_bool slow_request,
    kcg_bool slow_release, outC_opChooseEPFactor_privDrive_pkEPMot *outC);

typedef struct {
  kcg_real factor;
  kcg_bool raised;
  kcg_bool init;
  kcg_bool freeze_latch;
  kcg_real previous_input;
  outC_Ramp1Time ramp;
} outC_opEPMotHiPressController_privDrive_pkEPMot;

void opEPMotHiPressController_init_privDrive_pkEPMot(outC_opEPMotHiPressController_privDrive_pkEPMot *outC);
void opEPMotHiPressController_reset_privDrive_pkEPMot(outC_opEPMotHiPressController_privDrive_pkEPMot *outC);
void opEPMotHiPressController_privDrive_pkEPMot(kcg_real factor, kcg_real machine_speed, kcg_bool block_1,
                                                kcg_real acceleration, kcg_tag_tGearshiftMode mode, kcg_bool block_2,
                                                kcg_bool block_3, kcg_real high_pressure,
                                                outC_opEPMotHiPressController_privDrive_pkEPMot *outC);

/* Code of the special function in force: 1 over-speed, 2 downhill roll-out, 3 group C, 4 group B,
 * 5 group A, 6 roll-away, 7 speed limit, 8 maximum-current run, 9 minimum-current run, 0 none. */
kcg_int opEPMotControlInfluence_privDrive_pkEPMot(kcg_bool in1, kcg_bool in2, kcg_bool in3, kcg_bool in4,
                                                  kcg_bool in5, kcg_bool in6, kcg_bool in7, kcg_bool in8,
                                                  kcg_bool in9);

CTL_EXTERN_C_END

#endif
