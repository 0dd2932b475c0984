/* Special functions of the hydraulic motor while the machine rolls without drive demand: the
 * roll-away function drives the factor to 100 when a standing machine with released accelerator
 * starts to roll (or rolls against the selected direction); the downhill roll-out freezes or raises
 * the factor on strong acceleration, holds it against engine over-speed, steps it when the engine
 * overspeeds, and ramps it back to the normal curve afterwards. */
#ifndef CTL_DRIVE_EP_MOTOR_ROLL_H
#define CTL_DRIVE_EP_MOTOR_ROLL_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

/* Two functions are declared that keep separate contexts: the roll-away, complete in itself, and
   the downhill roll-out, which is built from two nested stages. In the roll-out, the state stage
   yields the phase flags s1 to s4, and the return stage takes flags of the same names and produces
   the factor on the way back to the curve. Values from earlier cycles, such as the engine speed at
   activation and the last no-gas factor, are kept in the roll-out context. Each context therefore
   has to be initialised once and then passed in unchanged every cycle. */
CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_real factor;
  kcg_bool active;
  kcg_bool held_at_100;
  kcg_real factor_copy;
  kcg_bool previous_active;
  kcg_bool roll_hold;       /* Y */
  kcg_bool standstill_hold; /* Z */
  kcg_bool init;
  kcg_bool pressure_drop;
  kcg_bool not_active;
  kcg_bool return_latch;
  outC_TON_ValidatedFunctions mode_timer_a;
  outC_TON_ValidatedFunctions mode_timer_b;
  outC_TON_ValidatedFunctions held_timer;
  /* The ramp remembers its position between calls, so the rise towards 100 is spread over cycles;
     a context that is cleared midway loses that position. */
  outC_Ramp1Time ramp;
  outC_RisingEdge_digital pedal_pressed;
  outC_RisingEdge_digital against;
} outC_opEPMotRollAway_privDrive_pkEPMot;

void opEPMotRollAway_init_privDrive_pkEPMot(outC_opEPMotRollAway_privDrive_pkEPMot *outC);
void opEPMotRollAway_reset_privDrive_pkEPMot(outC_opEPMotRollAway_privDrive_pkEPMot *outC);
void opEPMotRollAway_privDrive_pkEPMot(kcg_real machine_speed, kcg_bool blocking, kcg_real pedal,
                                       kcg_bool released, kcg_bool rolling_against, kcg_real base_factor,
                                       kcg_bool cancel_1, kcg_tag_tGearshiftMode mode, kcg_bool cancel_2,
                                       kcg_real high_pressure, outC_opEPMotRollAway_privDrive_pkEPMot *outC);

/* The phase flags are separate booleans and not one state number, so code that reads them must not
   assume that exactly one is set. */
typedef struct {
  kcg_bool s1; /* no-gas roll-out */
  kcg_bool s2; /* engine-speed freeze */
  kcg_bool s3; /* engine-speed decrease */
  kcg_bool s4; /* motor over-speed */
  kcg_bool no_gas_condition;
  kcg_real curve_factor;
  kcg_bool decrease;
  kcg_bool freeze;
  kcg_bool init;
  kcg_bool no_gas_latch;
  outC_TON_ValidatedFunctions no_gas_delay;
  outC_TON_ValidatedFunctions mode_timer;
  outC_TON_ValidatedFunctions freeze_speed;
  outC_TON_ValidatedFunctions mode_timer_2;
  outC_TON_ValidatedFunctions decrease_speed;
} outC_opEPMotRollStateDef_privDrive_pkEPMot;

void opEPMotRollStateDef_init_privDrive_pkEPMot(outC_opEPMotRollStateDef_privDrive_pkEPMot *outC);
void opEPMotRollStateDef_reset_privDrive_pkEPMot(outC_opEPMotRollStateDef_privDrive_pkEPMot *outC);
/* Activation, the engine speed at activation and the previous no-gas factor come in as arguments
   because they belong to the enclosing roll-out; this stage keeps only its timers and latches. */
void opEPMotRollStateDef_privDrive_pkEPMot(kcg_real filtered_acceleration, kcg_bool motor_overspeed,
                                           kcg_bool active, kcg_real curve_factor, kcg_real engine_speed,
                                           kcg_real engine_at_activation, kcg_real previous_no_gas_factor,
                                           kcg_real machine_speed, kcg_tag_tGearshiftMode mode, kcg_bool inhibit,
                                           kcg_bool low_speed_exclusion, kcg_bool cancel,
                                           outC_opEPMotRollStateDef_privDrive_pkEPMot *outC);

typedef struct {
  kcg_real factor;
  kcg_bool active;
  /* The code tells which phase the return follows, which is why s1, s2 and s3 each have a
     falling-edge detector. When s2 goes from true to false, its detector fires for one cycle and
     the matching code is 2. There is neither such a detector nor a code for s4. */
  kcg_int code; /* 0 none, 1 after no-gas roll-out, 2 after freeze, 3 after decrease */
  kcg_bool init;
  kcg_bool speed_limit_latch;
  outC_Ramp1Time curve_ramp;
  outC_Ramp1Time increase_ramp;
  outC_FallingEdge_digital s1_falls;
  outC_FallingEdge_digital s2_falls;
  outC_FallingEdge_digital s3_falls;
  outC_RisingEdge_digital s1_rises;
  outC_RisingEdge_digital end_rises;
} outC_opEPMotFacToCurve_privDrive_pkEPMot;

void opEPMotFacToCurve_init_privDrive_pkEPMot(outC_opEPMotFacToCurve_privDrive_pkEPMot *outC);
void opEPMotFacToCurve_reset_privDrive_pkEPMot(outC_opEPMotFacToCurve_privDrive_pkEPMot *outC);
/* The previous output is handed in because the factor last given out may stem from another phase
   of the roll-out, which this stage's own factor would not show. */
void opEPMotFacToCurve_privDrive_pkEPMot(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_real input_factor,
                                         kcg_real curve_factor, kcg_real previous_output, kcg_bool motor_overspeed,
                                         kcg_bool cancel, kcg_bool speed_limit_with_pedal, kcg_bool released,
                                         outC_opEPMotFacToCurve_privDrive_pkEPMot *outC);

typedef struct {
  kcg_real factor;
  kcg_bool active;
  /* Not the same numbering as the code inside to_curve: a return after a decrease is 4 here but 3
     there. Copying one into the other would report the wrong phase. */
  kcg_int code; /* 5 motor over-speed, 4 return, 3 decrease, 2 freeze, 1 no-gas, 0 none */
  kcg_real target;
  kcg_real input_factor;
  kcg_bool active_copy;
  kcg_real factor_copy;
  kcg_bool return_active;
  kcg_real return_factor;
  kcg_bool speed_limit_with_pedal;
  kcg_bool init;
  kcg_real stage_1, stage_2, stage_3;
  /* A snapshot that belongs to the start of an activation. If it were refreshed every cycle, it
     would follow the engine speed and no change since the start could be seen. */
  kcg_real engine_at_activation;
  kcg_real no_gas_factor;
  kcg_bool previous_no_gas_timer;
  kcg_bool decrease_latch;
  kcg_real freeze_hold;
  /* The two ramps are separate because each carries its own position; a shared one would let one
     phase disturb the starting point of the other. */
  outC_Ramp1Time no_gas_ramp;
  outC_Ramp1Time roll_out_ramp;
  outC_RisingEdge_digital active_rises;
  outC_RisingEdge_digital s2_rises;
  outC_RisingEdge_digital s3_rises;
  outC_TON_ValidatedFunctions decrease_timer;
  outC_TON_ValidatedFunctions no_gas_timer;
  outC_opEPMotRollStateDef_privDrive_pkEPMot states;
  outC_opEPMotFacToCurve_privDrive_pkEPMot to_curve;
} outC_opEPMotDwnHillRollOut_privDrive_pkEPMot;

void opEPMotDwnHillRollOut_init_privDrive_pkEPMot(outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC);
void opEPMotDwnHillRollOut_reset_privDrive_pkEPMot(outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC);
/* The three last flags are adjacent and of one type, as are several of the real arguments, so the
   compiler accepts them in the wrong order; check each call by position when the list changes. */
void opEPMotDwnHillRollOut_privDrive_pkEPMot(kcg_real machine_speed, kcg_bool released, kcg_bool speed_limit,
                                             kcg_real engine_speed, kcg_real input_factor, kcg_real acceleration,
                                             kcg_real unused, kcg_real curve_factor, kcg_bool motor_overspeed,
                                             kcg_tag_tGearshiftMode mode, kcg_bool inhibit,
                                             kcg_bool low_speed_exclusion, kcg_bool cancel,
                                             outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC);

CTL_EXTERN_C_END

#endif
