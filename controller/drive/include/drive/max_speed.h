/* Maximum travel speed of the 2+1 drive: the driver's speed request turned into limits on the
 * hydraulic-motor factor (percent) and the pump factor (per mille) of each gear, and into a speed
 * for the gear-shift logic. KG machines form both gears' factors from the flow needed at the
 * request; MG machines take the second-gear motor factor from a curve. */
#ifndef CTL_DRIVE_MAX_SPEED_H
#define CTL_DRIVE_MAX_SPEED_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* Shaft speed (rpm) of a travel speed (km/h). */
kcg_real opVelocityToMachSpdRpm_privDrive(kcg_real speed);

typedef struct {
  kcg_real first_factor;
  kcg_real second_factor;
  kcg_real first_flow;
  kcg_real second_flow;
  kcg_real first_correction;
  kcg_real second_correction;
  outC_PIDControl_Regler first_controller;
  outC_PIDControl_Regler second_controller;
} outC_opVmaxEPMot_KG_privDrive;

void opVmaxEPMot_KG_init_privDrive(outC_opVmaxEPMot_KG_privDrive *outC);
void opVmaxEPMot_KG_reset_privDrive(outC_opVmaxEPMot_KG_privDrive *outC);
void opVmaxEPMot_KG_privDrive(kcg_tag_tGearshiftMode mode, kcg_real speed, kcg_real pedal, kcg_real request,
                              kcg_real unused, kcg_real shaft_speed_1, kcg_real shaft_speed_2,
                              outC_opVmaxEPMot_KG_privDrive *outC);

typedef struct {
  kcg_real first_factor;  /* per mille */
  kcg_real second_factor; /* per mille */
  kcg_real first_correction;
  kcg_real second_correction;
  outC_Ramp1Time first_ramp;
  outC_Ramp1Time second_ramp;
  outC_PIDControl_Regler first_controller;
  outC_PIDControl_Regler second_controller;
  outC_TON_ValidatedFunctions first_pedal;
  outC_TON_ValidatedFunctions second_pedal;
} outC_opVmaxPump_KG_privDrive;

void opVmaxPump_KG_init_privDrive(outC_opVmaxPump_KG_privDrive *outC);
void opVmaxPump_KG_reset_privDrive(outC_opVmaxPump_KG_privDrive *outC);
void opVmaxPump_KG_privDrive(kcg_tag_tGearshiftMode mode, kcg_real request, kcg_real pedal, kcg_real speed,
                             kcg_real shaft_speed_1, kcg_real shaft_speed_2, kcg_bool enable, kcg_real first_flow,
                             kcg_real second_flow, outC_opVmaxPump_KG_privDrive *outC);

typedef struct {
  kcg_real factor;
  kcg_real correction;
  kcg_real curve_factor;
  kcg_bool init;
  kcg_real captured_request;
  kcg_real lower_bound;
  outC_PIDControl_Regler controller;
  outC_RisingEdge_digital enable_rises;
  outC_RisingEdge_digital settled;
  outC_FallingEdge_digital enable_falls;
} outC_opVmaxEPMot_MG_privDrive;

void opVmaxEPMot_MG_init_privDrive(outC_opVmaxEPMot_MG_privDrive *outC);
void opVmaxEPMot_MG_reset_privDrive(outC_opVmaxEPMot_MG_privDrive *outC);
void opVmaxEPMot_MG_privDrive(kcg_real pedal, kcg_real request, kcg_real speed, kcg_bool enable,
                              outC_opVmaxEPMot_MG_privDrive *outC);

typedef struct {
  kcg_real shift_speed;   /* km/h */
  kcg_real first_factor;  /* % */
  kcg_real second_factor; /* % */
  kcg_bool limiting;
  kcg_bool low_request;
  kcg_bool band;
  kcg_real pump_factor;   /* per mille, current gear */
  kcg_real first_pump;
  kcg_real second_pump;
  kcg_bool init;
  kcg_bool latch;
  kcg_real captured_speed;
  kcg_real captured_first_factor;
  kcg_real previous_request;
  outC_opVmaxEPMot_KG_privDrive kg_motor;
  outC_opVmaxPump_KG_privDrive kg_pump;
  outC_opVmaxEPMot_MG_privDrive mg_motor;
  outC_PIDControl_Regler first_gear_controller;
  outC_RisingEdge_digital shift_rises;
  outC_RisingEdge_digital first_gear_rises;
  outC_RisingEdge_digital low_request_rises;
  outC_RisingEdge_digital band_rises;
  outC_FallingEdge_digital switch_falls;
  outC_FallingEdge_digital shift_falls;
  outC_FallingEdge_digital first_gear_falls;
} outC_opVmax_privDrive;

void opVmax_init_privDrive(outC_opVmax_privDrive *outC);
void opVmax_reset_privDrive(outC_opVmax_privDrive *outC);
void opVmax_privDrive(kcg_bool kg_class, kcg_tag_tGearshiftMode mode, kcg_bool switched_on, kcg_real request,
                      kcg_bool unused_5, kcg_bool unused_6, kcg_real first_gear_hold, kcg_real unused_8,
                      kcg_real speed, kcg_real pedal, outC_opVmax_privDrive *outC);

CTL_EXTERN_C_END

#endif
