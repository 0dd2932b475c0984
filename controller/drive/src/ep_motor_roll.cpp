// Roll-away and downhill roll-out of the hydraulic motor.
#include "drive/ep_motor_roll.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "operators/numeric.h"

namespace {

constexpr kcg_real kFull = 100.0f;
constexpr kcg_real kStandingKmh = 1.0f;
// From this pedal position on, the roll-away factor returns to its base without a ramp.
constexpr kcg_real kPedalDropAtOnce = 80.0f;
constexpr kcg_int kModeSettleMs = 100;
constexpr kcg_int kHeldMs = 2500;
constexpr kcg_real kBackAtBase = 1.0f;
constexpr kcg_int kEngineSpeedMs = 350;
constexpr kcg_real kNoGasLowKmh = 0.5f;
constexpr kcg_real kNoGasHighKmh = 1.5f;
// An input factor this close to the curve needs no return ramp.
constexpr kcg_real kOnCurve = 2.0f;

// The two modes in which the roll-out states may arise.
bool DrivingMode(kcg_tag_tGearshiftMode mode) { return mode == 0 || mode == 3; }

void ResetTimers(std::initializer_list<outC_TON_ValidatedFunctions *> timers) {
  for (outC_TON_ValidatedFunctions *t : timers) TON_reset_ValidatedFunctions(t);
}

// One first-order stage; in the first cycle it starts at its input.
kcg_real Stage(kcg_real in, kcg_real a, kcg_real *previous, bool first) {
  // With the input as its own predecessor the first output equals the input, so no start-up swing
  // occurs. Later, a = 0 passes the input through and a = 1 keeps the old value; a = 0.9 with 1
  // stored and 2 coming in gives 0.2 + 0.9 = 1.1.
  const kcg_real prev = first ? in : *previous;
  *previous = in * (1.0f - a) + a * prev;
  return *previous;
}

}  // namespace

extern "C" {

// ---- roll-away ------------------------------------------------------------------------------------

void opEPMotRollAway_init_privDrive_pkEPMot(outC_opEPMotRollAway_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  outC->not_active = kcg_true;
  for (outC_TON_ValidatedFunctions *t : {&outC->mode_timer_a, &outC->mode_timer_b, &outC->held_timer}) {
    TON_init_ValidatedFunctions(t);
  }
  Ramp1Time_init(&outC->ramp);
  RisingEdge_init_digital(&outC->pedal_pressed);
  RisingEdge_init_digital(&outC->against);
}

// The latches and the factor keep their old values; the next call ignores them through its first
// flag and sets them anew.
void opEPMotRollAway_reset_privDrive_pkEPMot(outC_opEPMotRollAway_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  ResetTimers({&outC->mode_timer_a, &outC->mode_timer_b, &outC->held_timer});
  Ramp1Time_reset(&outC->ramp);
  RisingEdge_reset_digital(&outC->pedal_pressed);
  RisingEdge_reset_digital(&outC->against);
}

// Drives the factor to 100 while the machine stands with the pedal released, or starts rolling
// against its direction, and ramps it back to the base factor afterwards. Two holds decide this:
// roll_hold outlasts the press of the pedal, standstill_hold ends with it. active covers the hold
// and the way back.
void opEPMotRollAway_privDrive_pkEPMot(kcg_real machine_speed, kcg_bool blocking, kcg_real pedal,
                                       kcg_bool released, kcg_bool rolling_against, kcg_real base_factor,
                                       kcg_bool cancel_1, kcg_tag_tGearshiftMode mode, kcg_bool cancel_2,
                                       kcg_real high_pressure, outC_opEPMotRollAway_privDrive_pkEPMot *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  RisingEdge_digital(!released, &outC->pedal_pressed);
  TON_ValidatedFunctions(mode == 0, kModeSettleMs, &outC->mode_timer_a);
  TON_ValidatedFunctions(mode == 0, kModeSettleMs, &outC->mode_timer_b);
  const bool standing = !blocking && released && machine_speed <= kStandingKmh;
  // With CXActDrive2p1 the mode does not matter; without it, mode 0 must have lasted
  // kModeSettleMs. Only the edge counts, so a cancelled hold is not set again by the same roll.
  RisingEdge_digital((CXActDrive2p1 || outC->mode_timer_a.out) && rolling_against && standing, &outC->against);

  const kcg_real previous_factor = first ? 0.0f : outC->factor;
  const bool previous_active = !first && outC->active;
  if (first) {
    outC->pressure_drop = outC->roll_hold = outC->standstill_hold = kcg_false;
  } else {
    // Judged at the moment the pedal is pressed and then kept until it is released, so later
    // pressure changes do not alter the decision.
    outC->pressure_drop = (outC->pressure_drop && !released) ||
                          (outC->pedal_pressed.out && high_pressure < CREPMotRollAwayPress);
    // The driver takes over once he presses the pedal and the machine either lost its pressure or
    // drives off at the release speed.
    const bool driver_takes_over = !released && !rolling_against &&
                                   (outC->pressure_drop || machine_speed >= CREPMotRollAwayOffSpd);
    // A new edge outranks all cancelling conditions. This must be computed before standstill_hold,
    // which gives way to it in the same cycle.
    outC->roll_hold = outC->against.out || (outC->roll_hold && !(cancel_1 || cancel_2 || driver_takes_over));
    // Standing is needed only to set this hold. Once set, it survives a speed above kStandingKmh
    // until the pedal is pressed, roll_hold takes over or cancel_2 comes.
    outC->standstill_hold = (outC->standstill_hold || ((CXActDrive2p1 || outC->mode_timer_b.out) && standing)) &&
                            !outC->roll_hold && released && !cancel_2;
  }
  const bool hold = outC->roll_hold || outC->standstill_hold;
  if (first) {
    outC->active = kcg_false;
    outC->return_latch = kcg_false;
  } else {
    // Uses the factor of the previous cycle, since this cycle's ramp has yet to run and needs
    // active first.
    const bool back = ctl_abs_real(previous_factor - base_factor) < kBackAtBase && !hold;
    outC->active = hold || (previous_active && !cancel_2 && !back);
    // Remembers that the phase came from standstill, so the way back takes the matching ramp time
    // even though the hold itself has gone.
    outC->return_latch = outC->standstill_hold || (outC->return_latch && previous_active && !outC->roll_hold);
  }
  outC->previous_active = outC->active;
  outC->not_active = !outC->active;

  // While inactive the ramp is kept at the base factor, so that the next hold starts from there
  // without a jump.
  if (!outC->active) Ramp1Time_reset(&outC->ramp);
  const kcg_int up = outC->standstill_hold ? CDEPMotRollAwaySelDirTup : CDEPMotRollAwayTup;
  const kcg_int down = pedal >= kPedalDropAtOnce ? 0
                       : outC->return_latch   ? CDEPMotRollAwaySelDirTdwn
                                              : CDEPMotRollAwayTdwn;
  Ramp1Time(hold ? kFull : base_factor, up, down, kFull, &outC->ramp);
  outC->factor = outC->ramp.out;
  outC->factor_copy = outC->factor;
  // Needs exactly 100 and a hold in force for kHeldMs without a break; a base factor of 100 alone
  // does not count.
  TON_ValidatedFunctions(outC->factor == kFull && hold, kHeldMs, &outC->held_timer);
  outC->held_at_100 = outC->held_timer.out;
}

// ---- roll-out state -------------------------------------------------------------------------------

void opEPMotRollStateDef_init_privDrive_pkEPMot(outC_opEPMotRollStateDef_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  for (outC_TON_ValidatedFunctions *t : {&outC->no_gas_delay, &outC->mode_timer, &outC->freeze_speed,
                                         &outC->mode_timer_2, &outC->decrease_speed}) {
    TON_init_ValidatedFunctions(t);
  }
}

void opEPMotRollStateDef_reset_privDrive_pkEPMot(outC_opEPMotRollStateDef_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  ResetTimers({&outC->no_gas_delay, &outC->mode_timer, &outC->freeze_speed, &outC->mode_timer_2,
               &outC->decrease_speed});
}

// Decides which roll-out state applies. State 1 is latched, while 2, 3 and 4 follow their
// conditions directly. At most one of s1 to s4 is set, and the caller turns the state into a
// factor.
void opEPMotRollStateDef_privDrive_pkEPMot(kcg_real filtered_acceleration, kcg_bool motor_overspeed,
                                           kcg_bool active, kcg_real curve_factor, kcg_real engine_speed,
                                           kcg_real engine_at_activation, kcg_real previous_no_gas_factor,
                                           kcg_real machine_speed, kcg_tag_tGearshiftMode mode, kcg_bool inhibit,
                                           kcg_bool low_speed_exclusion, kcg_bool cancel,
                                           outC_opEPMotRollStateDef_privDrive_pkEPMot *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  const bool previous_s1 = !first && outC->s1;
  outC->curve_factor = curve_factor;
  TON_ValidatedFunctions(active, CDEPMotNoGasAccDelay, &outC->no_gas_delay);
  TON_ValidatedFunctions(DrivingMode(mode), kModeSettleMs, &outC->mode_timer);
  // Speeds between 0.5 and 1.5 fail in any case, so 1.0 does not start state 1; speeds up to 0.5
  // qualify only without the low-speed exclusion.
  const bool speed_ok =
      machine_speed >= kNoGasHighKmh || (!low_speed_exclusion && machine_speed <= kNoGasLowKmh);
  outC->no_gas_condition = curve_factor <= previous_no_gas_factor && outC->mode_timer.out && !inhibit && speed_ok &&
                           !motor_overspeed && filtered_acceleration > CREPMotNoGasAcc && outC->no_gas_delay.out;
  // The curve rising above the no-gas factor ends the state only if state 1 was the output of the
  // previous cycle, because outside it that factor is merely the input factor.
  const bool stop = (curve_factor > previous_no_gas_factor && previous_s1) || cancel || !active || motor_overspeed ||
                    inhibit;
  // Stop is tested first, so it wins over a condition that is still met.
  if (stop) {
    outC->no_gas_latch = kcg_false;
  } else if (outC->no_gas_condition) {
    outC->no_gas_latch = kcg_true;
  } else if (first) {
    outC->no_gas_latch = kcg_false;
  }

  TON_ValidatedFunctions(engine_speed > CREPMot_EngOverSpdFreeze, kEngineSpeedMs, &outC->freeze_speed);
  TON_ValidatedFunctions(DrivingMode(mode), kModeSettleMs, &outC->mode_timer_2);
  // Not latched: the freeze ends in the cycle in which any of its conditions falls. The engine
  // must also run faster than when the roll-out was activated.
  outC->freeze = engine_speed > engine_at_activation && active && outC->freeze_speed.out && CXEnableEPFreezeMode &&
                 !motor_overspeed && outC->mode_timer_2.out && !inhibit;
  TON_ValidatedFunctions(engine_speed > CREPMotEngOverSpdDecrease, kEngineSpeedMs, &outC->decrease_speed);
  // Builds on freeze, so the decrease cannot occur with the freeze mode disabled.
  outC->decrease = CXEnableEPDecreaseMode && outC->decrease_speed.out && outC->freeze;

  // The highest state wins: motor overspeed before decrease, freeze and no gas. A decrease thus
  // hides the freeze it depends on.
  const kcg_int state = motor_overspeed ? 4 : outC->decrease ? 3 : outC->freeze ? 2 : outC->no_gas_latch ? 1 : 0;
  outC->s1 = state == 1;
  outC->s2 = state == 2;
  outC->s3 = state == 3;
  outC->s4 = state == 4;
}

// ---- return to the curve --------------------------------------------------------------------------

void opEPMotFacToCurve_init_privDrive_pkEPMot(outC_opEPMotFacToCurve_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->curve_ramp);
  Ramp1Time_init(&outC->increase_ramp);
  for (outC_RisingEdge_digital *e :
       {&outC->s1_falls, &outC->s2_falls, &outC->s3_falls, &outC->s1_rises, &outC->end_rises}) {
    RisingEdge_init_digital(e);
  }
}

void opEPMotFacToCurve_reset_privDrive_pkEPMot(outC_opEPMotFacToCurve_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->curve_ramp);
  Ramp1Time_reset(&outC->increase_ramp);
  for (outC_RisingEdge_digital *e :
       {&outC->s1_falls, &outC->s2_falls, &outC->s3_falls, &outC->s1_rises, &outC->end_rises}) {
    RisingEdge_reset_digital(e);
  }
}

// Leads the factor back to the curve after a roll-out state has ended. code keeps which state that
// was: 1 after no gas, 2 after freeze, 3 after decrease, 0 when no return runs. Until a return
// starts, the previous output is passed through.
void opEPMotFacToCurve_privDrive_pkEPMot(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_real input_factor,
                                         kcg_real curve_factor, kcg_real previous_output, kcg_bool motor_overspeed,
                                         kcg_bool cancel, kcg_bool speed_limit_with_pedal, kcg_bool released,
                                         outC_opEPMotFacToCurve_privDrive_pkEPMot *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  FallingEdge_digital(s1, &outC->s1_falls);
  FallingEdge_digital(s2, &outC->s2_falls);
  FallingEdge_digital(s3, &outC->s3_falls);
  RisingEdge_digital(s1, &outC->s1_rises);
  // A state counts as ended only if no other has followed it; a change from freeze to decrease
  // starts no return.
  const bool end_no_gas = outC->s1_falls.out && !s2 && !s3 && !s4;
  const bool end_freeze = outC->s2_falls.out && !s1 && !s3 && !s4;
  const bool end_decrease = outC->s3_falls.out && !s1 && !s2 && !s4;
  RisingEdge_digital(end_no_gas || end_freeze || end_decrease, &outC->end_rises);
  // Stop also covers a new state 1, which therefore cancels a running return in its first cycle.
  // States 2 and 3 do not.
  const bool stop = cancel || motor_overspeed || outC->s1_rises.out ||
                    ctl_abs_real(input_factor - curve_factor) <= kOnCurve;
  if (stop) {
    outC->code = 0;
  } else if (outC->end_rises.out) {
    outC->code = end_no_gas ? 1 : end_freeze ? 2 : 3;
  } else if (first) {
    outC->code = 0;
  }
  // Keeps the slower or faster speed-limit ramp time for the whole return, even if the limit
  // itself goes, until the return stops or the pedal is released.
  outC->speed_limit_latch = !first && (outC->speed_limit_latch || speed_limit_with_pedal) && !(stop || released);

  const bool to_curve = outC->code == 2 || outC->code == 3;
  // An idle ramp is kept at the previous output, so a return begins where the roll-out left the
  // factor. The second ramp below works the same way.
  if (!to_curve) Ramp1Time_reset(&outC->curve_ramp);
  Ramp1Time(to_curve ? curve_factor : previous_output, CDEPMotRolloutToCurveTon,
            outC->speed_limit_latch ? DDEPMotSpdLimIncRampTdwn : CDEPMotRolloutToCurveToff, kFull, &outC->curve_ramp);
  const bool increase = outC->code == 1;
  if (!increase) Ramp1Time_reset(&outC->increase_ramp);
  Ramp1Time(increase ? curve_factor : previous_output, CDEPMotRolloutIncrTon,
            outC->speed_limit_latch ? DDEPMotSpdLimIncRampTdwn : CDEPMotRolloutIncrToff, kFull,
            &outC->increase_ramp);
  outC->factor = to_curve ? outC->curve_ramp.out : increase ? outC->increase_ramp.out : previous_output;
  outC->active = outC->code > 0;
}

// ---- downhill roll-out ----------------------------------------------------------------------------

void opEPMotDwnHillRollOut_init_privDrive_pkEPMot(outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  Ramp1Time_init(&outC->no_gas_ramp);
  Ramp1Time_init(&outC->roll_out_ramp);
  for (outC_RisingEdge_digital *e : {&outC->active_rises, &outC->s2_rises, &outC->s3_rises}) {
    RisingEdge_init_digital(e);
  }
  TON_init_ValidatedFunctions(&outC->decrease_timer);
  TON_init_ValidatedFunctions(&outC->no_gas_timer);
  opEPMotRollStateDef_init_privDrive_pkEPMot(&outC->states);
  opEPMotFacToCurve_init_privDrive_pkEPMot(&outC->to_curve);
}

void opEPMotDwnHillRollOut_reset_privDrive_pkEPMot(outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->no_gas_ramp);
  Ramp1Time_reset(&outC->roll_out_ramp);
  for (outC_RisingEdge_digital *e : {&outC->active_rises, &outC->s2_rises, &outC->s3_rises}) {
    RisingEdge_reset_digital(e);
  }
  ResetTimers({&outC->decrease_timer, &outC->no_gas_timer});
  opEPMotRollStateDef_reset_privDrive_pkEPMot(&outC->states);
  opEPMotFacToCurve_reset_privDrive_pkEPMot(&outC->to_curve);
}

// Computes the motor factor for rolling downhill. The acceleration is filtered, the state is found
// from it, and the factor then comes from the return ramp, the roll-out ramp or the no-gas ramp.
// The states use the no-gas factor of the previous cycle and the return uses the previous output,
// so both are read before being rewritten.
void opEPMotDwnHillRollOut_privDrive_pkEPMot(kcg_real machine_speed, kcg_bool released, kcg_bool speed_limit,
                                             kcg_real engine_speed, kcg_real input_factor, kcg_real acceleration,
                                             kcg_real, kcg_real curve_factor, kcg_bool motor_overspeed,
                                             kcg_tag_tGearshiftMode mode, kcg_bool inhibit,
                                             kcg_bool low_speed_exclusion, kcg_bool cancel,
                                             outC_opEPMotDwnHillRollOut_privDrive_pkEPMot *outC) {
  const bool first = outC->init != 0;
  outC->input_factor = input_factor;
  outC->speed_limit_with_pedal = speed_limit && !released;
  // Without the filter parameter or a speed limit under a pressed pedal, a is 0 and the three
  // stages pass the acceleration through.
  kcg_real a = DXEPMotRollOutMachAccFilt || outC->speed_limit_with_pedal ? DREPMotRollOutAccFiltAlpha : 0.0f;
  // Written as a negation so that NaN becomes 0 too; the stages would otherwise store it and not
  // recover.
  if (!(a >= 0.0f)) a = 0.0f;
  if (a > 1.0f) a = 1.0f;
  // The innermost stage runs first and feeds the next, each with its own stored value.
  const kcg_real filtered =
      Stage(Stage(Stage(acceleration, a, &outC->stage_1, first), a, &outC->stage_2, first), a, &outC->stage_3, first);

  const bool active_in = released || speed_limit;
  RisingEdge_digital(active_in, &outC->active_rises);
  // Keeps the engine speed from the start of the activation as the mark the freeze compares with;
  // it is cleared as soon as the activation ends.
  if (first || !active_in) {
    outC->engine_at_activation = 0.0f;
  } else if (outC->active_rises.out) {
    outC->engine_at_activation = engine_speed;
  }

  const kcg_real previous_output = first ? 0.0f : outC->factor;
  opEPMotRollStateDef_privDrive_pkEPMot(filtered, motor_overspeed, active_in, curve_factor, engine_speed,
                                        outC->engine_at_activation, first ? 0.0f : outC->no_gas_factor,
                                        machine_speed, mode, inhibit, low_speed_exclusion, cancel, &outC->states);
  const bool s1 = outC->states.s1, s2 = outC->states.s2, s3 = outC->states.s3, s4 = outC->states.s4;
  opEPMotFacToCurve_privDrive_pkEPMot(s1, s2, s3, s4, input_factor, curve_factor, previous_output, motor_overspeed,
                                      cancel, outC->speed_limit_with_pedal, released, &outC->to_curve);
  outC->return_active = outC->to_curve.active;
  outC->return_factor = outC->to_curve.factor;
  // State 4 is left out: under motor overspeed the input factor is passed on unchanged.
  outC->active = outC->return_active || s1 || s2 || s3;

  // The decrease steps once at its start and again each time its timer has run out.
  const bool expired_before = outC->decrease_timer.out != 0;
  if (first || expired_before) {
    outC->decrease_latch = kcg_false;
  } else if (s3) {
    outC->decrease_latch = kcg_true;
  }
  TON_ValidatedFunctions(outC->decrease_latch, CDEPMotRollOutDecrDelay, &outC->decrease_timer);

  RisingEdge_digital(s2, &outC->s2_rises);
  // The input factor is captured once, as the freeze begins, so later movement of the input does
  // not shift the held value.
  if (!s2) {
    outC->freeze_hold = 0.0f;
  } else if (outC->s2_rises.out) {
    outC->freeze_hold = input_factor;
  }

  const bool raise = s1 && filtered > CREPMotNoGasAcc;
  // Keeps the ramp at the input factor until state 1 begins, so the rise towards 100 starts there.
  if (!raise) Ramp1Time_reset(&outC->no_gas_ramp);
  Ramp1Time(!first && raise ? kFull : input_factor,
            outC->speed_limit_with_pedal ? DDEPMotSpdLimIncRampTup : CDEPMotDwnHillIncRampTup,
            CDEPMotDwnHillIncRampTdwn, CREPMotDwnHillIncRef, &outC->no_gas_ramp);
  outC->init = kcg_false;
  TON_ValidatedFunctions(filtered <= CREPMotNoGasAcc, CDEPMotNoGasAccDelayFreeze, &outC->no_gas_timer);
  outC->previous_no_gas_timer = outC->no_gas_timer.out;
  // Falls back to the input factor whenever no raise runs or the acceleration has stayed low for
  // the delay. The next cycle compares the curve with this value to start or end state 1.
  outC->no_gas_factor = outC->no_gas_timer.out ? input_factor : raise ? outC->no_gas_ramp.out : input_factor;

  RisingEdge_digital(s3, &outC->s3_rises);
  // The step is added for this one cycle; in the other cycles of a decrease the last branch makes
  // the input factor the target.
  if (outC->s3_rises.out || outC->decrease_timer.out) {
    outC->target = input_factor + CREPMotEngOverSpdDecrVal;
  } else if (s2) {
    outC->target = outC->freeze_hold;
  } else if (s1) {
    outC->target = outC->no_gas_factor;
  } else {
    outC->target = input_factor;
  }
  // Outside states 2 and 3 the ramp tracks the input factor, so it is already close when a freeze
  // or decrease begins.
  Ramp1Time(s2 || s3 ? outC->target : input_factor, CDEPMotRollOutRmpTup, CDEPMotRollOutRmpTdwn, kFull,
            &outC->roll_out_ramp);

  kcg_real floor = CREPMotFacCrvFacY8;
  // With shifting on the fly the lower limit depends on the gear mode: modes 0 and 4 use the G1
  // value, the others the G2 value.
  if (CXActDriveShiftOnFly) floor = mode == 0 || mode == 4 ? CREPMotFacCrvG1FacY10SOF : CREPMotFacCrvG2FacY10SOF;
  const kcg_real ramp = outC->roll_out_ramp.out;
  // Limits the ramp to floor and 100: with a floor of 30, a ramp value of 20 gives 30 and 120
  // gives 100. NaN ends at the floor.
  const kcg_real v = ramp >= kFull ? kFull : ramp > floor ? ramp : floor;

  if (s4) {
    outC->factor = input_factor;
    // Here code gives the source of the factor, not the state: 5 stands for overspeed and 4 for
    // the return.
    outC->code = 5;
  } else if (outC->return_active) {
    outC->factor = outC->return_factor;
    outC->code = 4;
  } else if (s3 || s2) {
    outC->factor = v;
    outC->code = s3 ? 3 : 2;
  } else if (s1) {
    // Taken without the roll-out ramp and its limits, because the no-gas ramp has already shaped
    // it.
    outC->factor = outC->target;
    outC->code = 1;
  } else {
    outC->factor = v;
    outC->code = 0;
  }
  outC->active_copy = outC->active;
  outC->factor_copy = outC->factor;
}

}  // extern "C"
