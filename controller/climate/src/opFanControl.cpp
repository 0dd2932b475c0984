// Cooling fan control.
//
// The reversal state machine: idle (0), sequence (1: valve off 2 s at the run-down current, valve
// on 1 s, reversed 20 s, run down 2 s, valve off 1 s), engine stopped (2: the sequence pauses) and
// abort (3: valve off for 1 s). Its transitions decide the next cycle's state; reversal running
// means the state selected at the start of the cycle is not idle.
#include "climate/opFanControl.h"

#include <initializer_list>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/sensor_checks.h"

namespace {

// Indexed by the substate, so the order has to match the switch in the sequence state. The valve
// is on in substates 1 to 3, nominally 1 + 20 + 2 = 23 s out of 26 s.
constexpr kcg_int kSequenceMs[5] = {2000, 1000, 20000, 2000, 1000};
constexpr kcg_int kStepHoldMs = 1000;
constexpr kcg_int kAbortMs = 1000;
constexpr kcg_real kChargeAirOutsideBase = 25.0f;

// For NaN and both infinities x - x is NaN, which compares unequal to 0. This relies on strict
// floating-point rules; a build that assumes there are no NaNs could fold it to true.
bool Finite(kcg_real x) { return x - x == 0.0f; }

// The rows in opFanControl fill this by position, so a field moved here must move there too.
// nominal is the speed requested whenever the temperature can't be used.
struct Controller {
  kcg_real temp;
  bool fault;
  kcg_real target, p, i_up, i_down, d, temp_err, nominal;
};

// One controller's speed request. A temperature that is not finite counts as a temperature error,
// and its PID sees an error of 0, so that the integral is still a number once the sensor is back.
bool RunController(const Controller &c, outC_PIDControlDir_Regler *pid, kcg_real *raw, kcg_real *limited,
                   kcg_real *speed) {
  // The limit itself counts as an error: with temp_err at 120, a reading of 120 is one and 119.9
  // is not.
  const bool temp_error = !Finite(c.temp) || c.temp >= c.temp_err;
  const kcg_real error = Finite(c.temp) ? c.temp - c.target : 0.0f;
  // The regulator is called even when its result will be replaced by the nominal speed, so its
  // state is updated in each cycle.
  PIDControlDir_Regler(error, kcg_false, c.p, c.i_up, c.i_down, c.d, 0.0f, CRFCFanSpeedMax, 0.0f, pid);
  *raw = pid->out;
  *limited = Limiter2_lut(pid->out, CRFCFanSpeedMin, CRFCFanSpeedMax);
  // A request that is not a number (an extreme step of the temperature) asks for the nominal speed.
  *speed = temp_error || c.fault || !Finite(*limited) ? c.nominal : *limited;
  // The fault input is not part of this result: a set fault flag alone selects the nominal speed
  // but returns false.
  return temp_error;
}

// Starts the sequence from its first step. The entered flag makes the next sequence cycle reset
// that step's timer before using it.
void EnterSequence(outC_opFanControl *outC) {
  outC->substate = 0;
  outC->substate_entered = kcg_true;
}

}  // namespace

extern "C" {

// Several output flags start as true and keep that value until the first cycle writes them. The
// init flag makes that cycle load the working interval from the stored one.
void opFanControl_init(outC_opFanControl *outC) {
  outC->reversal_selected = kcg_true;
  outC->interval = 0;
  outC->current = 0.0f;
  outC->coolant_temp_error = outC->hydoil_temp_error = outC->reversing_valve = kcg_true;
  outC->reversal_enabled = outC->reversing_valve_copy = outC->interval_change_mode = kcg_true;
  outC->dominant = 0;
  outC->vxr_report = kcg_true;
  for (auto &v : outC->inputs) v = 0.0f;
  for (int i = 0; i < FAN_CONTROLLERS; ++i) outC->raw[i] = outC->limited[i] = outC->speed[i] = 0.0f;
  outC->charge_air_target = outC->combined_speed = outC->current_before_override = 0.0f;
  outC->init = outC->state_entry = outC->sequence_entry = kcg_true;
  outC->state = outC->next_state = FAN_REV_IDLE;
  outC->next_entry = kcg_true;
  outC->substate = 0;
  outC->substate_entered = kcg_true;
  outC->valve = outC->running = kcg_false;
  outC->sequence_current = 0.0f;
  outC->interval_work = 0;
  outC->change_latch = outC->request_latch = outC->step_timer_previous = outC->stored_release = kcg_false;
  outC->stored_code = 0;
  for (outC_TON_ValidatedFunctions *t : {&outC->idle_timer, &outC->hold_timer, &outC->release_timer,
                                         &outC->step_timer, &outC->interval_timer, &outC->wait_timer,
                                         &outC->abort_timer})
    TON_init_ValidatedFunctions(t);
  for (auto &t : outC->sequence_timer) TON_init_ValidatedFunctions(&t);
  RisingEdge_init_digital(&outC->selection_edge);
  RisingEdge_init_digital(&outC->interval_edge);
  FallingEdge_init_digital(&outC->key_release);
  FallingEdge_init_digital(&outC->step_edge);
  msg_put_init_QTX_Lib(&outC->hydoil_message);
  DispButtonwithHold_init_Display(&outC->interval_up);
  DispButtonwithHold_init_Display(&outC->interval_down);
  DispButton_init_Display(&outC->reversal_key);
  ToggleAdvanced_init_ValidatedFunctions(&outC->selection);
  Ramp1Time_init(&outC->current_ramp);
  for (auto &p : outC->pid) PIDControlDir_init_Regler(&p);
}

// Rearms the nested operators and sets init, but leaves outputs such as current as they are. The
// next call then sets state, valve, latches and working interval afresh.
void opFanControl_reset(outC_opFanControl *outC) {
  outC->init = outC->state_entry = outC->sequence_entry = kcg_true;
  for (outC_TON_ValidatedFunctions *t : {&outC->idle_timer, &outC->hold_timer, &outC->release_timer,
                                         &outC->step_timer, &outC->interval_timer, &outC->wait_timer,
                                         &outC->abort_timer})
    TON_reset_ValidatedFunctions(t);
  for (auto &t : outC->sequence_timer) TON_reset_ValidatedFunctions(&t);
  RisingEdge_reset_digital(&outC->selection_edge);
  RisingEdge_reset_digital(&outC->interval_edge);
  FallingEdge_reset_digital(&outC->key_release);
  FallingEdge_reset_digital(&outC->step_edge);
  msg_put_reset_QTX_Lib(&outC->hydoil_message);
  DispButtonwithHold_reset_Display(&outC->interval_up);
  DispButtonwithHold_reset_Display(&outC->interval_down);
  DispButton_reset_Display(&outC->reversal_key);
  ToggleAdvanced_reset_ValidatedFunctions(&outC->selection);
  Ramp1Time_reset(&outC->current_ramp);
  for (auto &p : outC->pid) PIDControlDir_reset_Regler(&p);
}

void opFanControl(kcg_bool stored_selection, kcg_int stored_interval, kcg_real charge_air_temp,
                  kcg_bool charge_air_fault, kcg_real hydoil_temp, kcg_bool hydoil_fault, kcg_real coolant_temp,
                  kcg_bool coolant_fault, kcg_real outside_temp, kcg_bool outside_invalid, kcg_real ec2_hydoil_temp,
                  kcg_bool ec2_hydoil_fault, kcg_real engine_speed, kcg_bool engine_running, kcg_bool reversal_key,
                  kcg_bool compressor_running, kcg_bool regeneration, kcg_bool reversal_key_2, kcg_bool vxr_release,
                  kcg_int vxr_code, kcg_int display_key, outC_opFanControl *outC) {
  // Kept in a local because init is cleared at once, while the request latch and the state
  // transition further down still have to know that this is the first cycle.
  const bool first = outC->init != 0;
  if (first) {
    outC->init = kcg_false;
    outC->state = FAN_REV_IDLE;
    outC->running = kcg_false;
    outC->valve = kcg_false;
    outC->request_latch = kcg_false;
    outC->change_latch = kcg_false;
    outC->step_timer_previous = kcg_false;
    outC->stored_release = kcg_false;
    outC->stored_code = 0;
    outC->interval_work = stored_interval;
    outC->sequence_current = CRFCFanRevCurrImax;
  }
  const kcg_real copies[10] = {charge_air_temp, charge_air_fault ? 1.0f : 0.0f, hydoil_temp,
                               hydoil_fault ? 1.0f : 0.0f, coolant_temp, coolant_fault ? 1.0f : 0.0f,
                               outside_temp, outside_invalid ? 1.0f : 0.0f, ec2_hydoil_temp,
                               ec2_hydoil_fault ? 1.0f : 0.0f};
  for (int i = 0; i < 10; ++i) outC->inputs[i] = copies[i];

  kcg_bool enabled, report, override_on;
  kcg_real override_current;
  // The release and code used here were stored at the end of the previous cycle, and running also
  // still has its previous value, so the option reacts one cycle after its inputs.
  VXRFanReverse_VXROption(CXFanReverse, outC->stored_release, outC->stored_code, outC->running, CRFCFanCurrMin,
                          &enabled, &report, &override_on, &override_current);
  outC->reversal_enabled = enabled;
  outC->vxr_report = report;

  if (enabled) {
    // Selection: the display key or the release of a reversal key toggles; a stored selection sets.
    DispButton_Display(display_key, FAN_KEY_REVERSAL, &outC->reversal_key);
    // The two keys are joined before the edge is taken: if both are held, releasing one does
    // nothing and the toggle comes when the second is let go.
    FallingEdge_digital(reversal_key || reversal_key_2, &outC->key_release);
    ToggleAdvanced_ValidatedFunctions(outC->reversal_key.out || outC->key_release.out, stored_selection, kcg_false,
                                      kcg_false, kcg_false, &outC->selection);
    outC->reversal_selected = outC->selection.out;

    // Interval: holding the key enters the change mode, in which every second adds 5 minutes.
    TON_ValidatedFunctions(reversal_key, CDFCFanRevChngInterv, &outC->hold_timer);
    TON_ValidatedFunctions(!reversal_key, CDFCFanRevWait4Save, &outC->release_timer);
    // The release wins over the hold. Since only reversal_key feeds the two timers, the change
    // mode outlasts a short release of the key, and the second key can't enter it.
    outC->change_latch = (outC->change_latch || outC->hold_timer.out) && !outC->release_timer.out;
    // The timer restarts itself: its output, fed back through step_timer_previous, takes away its
    // input in the next cycle. The output is thus a pulse of one cycle, and a step takes the hold
    // time plus that restart cycle.
    TON_ValidatedFunctions(reversal_key && outC->change_latch && !outC->step_timer_previous, kStepHoldMs,
                           &outC->step_timer);
    outC->step_timer_previous = outC->step_timer.out;
    // The edge fires in the cycle after the timer ran out, when its output drops again.
    FallingEdge_digital(outC->step_timer.out, &outC->step_edge);
    DispButtonwithHold_Display(display_key, FAN_KEY_INTERVAL_UP, 300, &outC->interval_up);
    DispButtonwithHold_Display(display_key, FAN_KEY_INTERVAL_DOWN, 300, &outC->interval_down);
    const kcg_int before = outC->interval_work;
    kcg_int work = before;
    if (outC->step_edge.out) {
      // Stepping past the maximum wraps to the minimum, and so does a negative value. The test
      // comes before the addition, so a huge stored value can't overflow; the check after it
      // catches a value less than one step below the maximum.
      work = work >= FAN_INTERVAL_MAX || work < 0 ? FAN_INTERVAL_MIN : work + FAN_INTERVAL_STEP;
      if (work > FAN_INTERVAL_MAX) work = FAN_INTERVAL_MIN;
    }
    // Unlike the held key, the display keys do not wrap: up is ignored at the maximum and down at
    // the minimum.
    if (outC->interval_up.out && work < FAN_INTERVAL_MAX) work += FAN_INTERVAL_STEP;
    if (outC->interval_down.out && work > FAN_INTERVAL_MIN) work -= FAN_INTERVAL_STEP;
    outC->interval_work = work;
    if (work != before) {
      // The working value is put out only in the cycle of a change. Afterwards the output follows
      // stored_interval again, so a change lasts only if the caller hands the new value back.
      outC->interval = work;
    } else {
      // A stored value out of range gives the minimum, even if it lies above the maximum.
      outC->interval = stored_interval < FAN_INTERVAL_MIN || stored_interval > FAN_INTERVAL_MAX ? FAN_INTERVAL_MIN
                                                                                                  : stored_interval;
    }
    outC->interval_change_mode = outC->change_latch;

    // Engine: it counts as running until its speed has been below idle for CDFCRevEngIdle.
    TON_ValidatedFunctions(engine_speed < CRFCEngineIdleSpd, CDFCRevEngIdle, &outC->idle_timer);
    // A dip below idle shorter than the delay does not pause a reversal. A speed that is NaN
    // compares false, so the engine then counts as running.
    const bool engine_runs = !outC->idle_timer.out;

    // Request: the interval ran out, or the engine runs as the reversal is selected.
    const bool was_running = outC->running != 0;
    // The interval is in minutes and the timer in milliseconds: 30 gives 1,800,000. The timer's
    // input is false during a reversal, so the next interval is counted from its end.
    TON_ValidatedFunctions(outC->reversal_selected && !was_running, ctl_wrap_mul(outC->interval, 60000),
                           &outC->interval_timer);
    RisingEdge_digital(outC->interval_timer.out, &outC->interval_edge);
    RisingEdge_digital(outC->reversal_selected, &outC->selection_edge);
    // The request stays latched until the reversal has started, so one that comes during
    // regeneration or with the engine stopped waits in idle. Nothing is latched in the first
    // cycle.
    outC->request_latch = !first && (outC->request_latch || outC->interval_edge.out ||
                                     (engine_running && outC->selection_edge.out)) && !was_running;

    // The state machine, on the state selected at the end of the previous cycle.
    if (!first) {
      outC->state = outC->next_state;
      // Entry actions run only if the transition asked for them. The wait and abort timers get a
      // constant true input, so without a reset here they would still be expired from their last
      // use.
      if (outC->next_entry) {
        if (outC->state == FAN_REV_SEQUENCE) EnterSequence(outC);
        if (outC->state == FAN_REV_ENGINE_STOPPED) TON_reset_ValidatedFunctions(&outC->wait_timer);
        if (outC->state == FAN_REV_ABORT) TON_reset_ValidatedFunctions(&outC->abort_timer);
      }
    }
    // Set before the transitions are decided, so a reversal accepted in one cycle shows as running
    // in the next.
    outC->running = outC->state != FAN_REV_IDLE;
    kcg_int next = outC->state;
    bool entry = false;
    switch (outC->state) {
      case FAN_REV_IDLE:
        // Regeneration only holds back the start; a sequence already under way is not stopped by
        // it.
        if (outC->request_latch && engine_runs && !regeneration) {
          next = FAN_REV_SEQUENCE;
          entry = true;
        }
        break;
      case FAN_REV_SEQUENCE: {
        // Held in a local because substate may advance below, while the timer lookup must still
        // use the step this cycle began with.
        const kcg_int s = outC->substate;
        if (s < FAN_SEQ_END) {
          if (outC->substate_entered) TON_reset_ValidatedFunctions(&outC->sequence_timer[s]);
          outC->substate_entered = kcg_false;
          switch (s) {
            case 0: outC->sequence_current = CRFCFanRevCurrImax; break;
            // The current is not written here: it is still the run-down current set by substate 0
            // or by the engine-stopped state.
            case 1: outC->valve = kcg_true; break;
            case 2:
              outC->valve = kcg_true;
              outC->sequence_current = CRFCFanRevCurr;
              break;
            case 3:
              outC->valve = kcg_true;
              outC->sequence_current = CRFCFanRevCurrImax;
              break;
            default: outC->valve = kcg_false; break;
          }
          TON_ValidatedFunctions(kcg_true, kSequenceMs[s], &outC->sequence_timer[s]);
          if (outC->sequence_timer[s].out) {
            outC->substate = s + 1;
            outC->substate_entered = kcg_true;
          }
        } else {
          outC->valve = kcg_false;
        }
        // The engine stop is tested before the end of the sequence. If both fall in one cycle, the
        // pause comes first; on return the substate is already at its end, the valve is held off
        // and the state goes to idle.
        if (!engine_runs) {
          next = FAN_REV_ENGINE_STOPPED;
          entry = true;
        } else if (outC->substate == FAN_SEQ_END) {
          next = FAN_REV_IDLE;
          entry = true;
        }
        break;
      }
      case FAN_REV_ENGINE_STOPPED:
        // The valve is left as the sequence had it, so it can stay on throughout the pause; it is
        // the abort state that switches it off.
        outC->sequence_current = CRFCFanRevCurrImax;
        TON_ValidatedFunctions(kcg_true, CDFCFanRevMaxWaitIdle, &outC->wait_timer);
        if (engine_runs) {
          // Entry stays false, which keeps EnterSequence from setting the substate back to 0.
          next = FAN_REV_SEQUENCE;  // the sequence goes on where it paused
        } else if (outC->wait_timer.out) {
          next = FAN_REV_ABORT;
          entry = true;
        }
        break;
      // As the default case this also catches an unexpected state value and leads it back to idle
      // with the valve off.
      default:
        outC->valve = kcg_false;
        outC->sequence_current = CRFCFanRevCurrImax;
        TON_ValidatedFunctions(kcg_true, kAbortMs, &outC->abort_timer);
        if (outC->abort_timer.out) {
          next = FAN_REV_IDLE;
          entry = true;
        }
        break;
    }
    outC->next_state = next;
    outC->next_entry = entry;
  } else {
    // Without reversal the stored values pass straight through, and the interval gets no range
    // check.
    outC->reversal_selected = stored_selection;
    outC->interval = stored_interval;
    outC->valve = kcg_false;
    outC->interval_change_mode = kcg_false;
    outC->running = kcg_false;
  }
  outC->reversing_valve = outC->valve;
  outC->reversing_valve_copy = outC->valve;

  // Temperature control.
  const kcg_real outside_term =
      outside_invalid || !Finite(outside_temp) ? 0.0f
                                               : (outside_temp - kChargeAirOutsideBase > 0.0f
                                                      ? outside_temp - kChargeAirOutsideBase
                                                      : 0.0f);
  // Only outside temperatures above 25 raise the target. With a maximum of 50 and an offset of 0,
  // 35 outside gives 10 + 50 = 60, while 20 or an invalid reading gives 50.
  outC->charge_air_target = outside_term + CRFCChrgAirTempMax + CRFCChrgAirTempOffset;
  // The rows must stand in the order of the FAN_ indices, because the results are read back
  // through those.
  const Controller controllers[FAN_CONTROLLERS] = {
      {charge_air_temp, charge_air_fault != 0, outC->charge_air_target, CRFCChrgAirP, CRFCChrgAirIup,
       CRFCChrgAirIdown, CRFCChrgAirD, CRFCChrgAirTempErr, CRFCChrgAirNomSpd},
      {coolant_temp, coolant_fault != 0, CRFCWaterTarget, CRFCWaterP, CRFCWaterIup, CRFCWaterIdown, CRFCWaterD,
       CRFCWaterTempErr, CRFCWaterNomSpd},
      {hydoil_temp, hydoil_fault != 0, CRFCHydOilTarget, CRFCHydOilP, CRFCHydOilIup, CRFCHydOilIdown, CRFCHydOilD,
       CRFCHydOilTempErr, CRFCHydOilNomSpd},
      {ec2_hydoil_temp, ec2_hydoil_fault != 0, CRFCEC2HydOilTarget, CRFCEC2HydOilP, CRFCEC2HydOilIup,
       CRFCEC2HydOilIdown, CRFCEC2HydOilD, CRFCEC2HydOilTempErr, CRFCEC2HydOilNomSpd}};
  bool temp_error[FAN_CONTROLLERS];
  for (int i = 0; i < FAN_CONTROLLERS; ++i)
    temp_error[i] = RunController(controllers[i], &outC->pid[i], &outC->raw[i], &outC->limited[i], &outC->speed[i]);
  outC->coolant_temp_error = temp_error[FAN_COOLANT];
  outC->hydoil_temp_error = temp_error[FAN_HYDOIL];
  msg_put_QTX_Lib(hydoil_temp >= CRFCHydOilTempErr, FAN_MSG_HYDOIL_TEMP, group_applicat_QTX_Lib,
                  subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, hydoil_temp, CRFCHydOilTempErr,
                  &outC->hydoil_message);

  const kcg_real *s = outC->speed;
  // The circuit asking for the highest speed decides, and the second hydraulic oil circuit counts
  // here as well.
  kcg_real combined =
      Max3_math_real(s[FAN_CHARGE_AIR], s[FAN_COOLANT], s[FAN_HYDOIL] > s[FAN_EC2_HYDOIL] ? s[FAN_HYDOIL]
                                                                                         : s[FAN_EC2_HYDOIL]);
  if (regeneration && combined < CRFCDPFRegenSpeedLim) combined = CRFCDPFRegenSpeedLim;
  outC->combined_speed = combined;
  const kcg_real current_at_min_speed = enabled ? CRFCFanCurrMaxRev : CRFCFanCurrMax;
  // The scale is inverted: less current means a faster fan. With speeds 20 to 100 and currents
  // 1400 to 300, a request of 60 gives 1400 - 40 / 80 * 1100 = 850.
  kcg_real current =
      ScaleAI_ValidatedFunctions(combined, CRFCFanSpeedMin, CRFCFanSpeedMax, current_at_min_speed, CRFCFanCurrMin);
  // Capping the current sets a lowest fan speed while the compressor runs: with a cap of 900, 1000
  // becomes 900 and 850 stays.
  if (compressor_running && current > CRFCCompressCurrRef) current = CRFCCompressCurrRef;
  outC->current_before_override = current;
  kcg_real target = current;
  // The override goes before the reversal current, and that before temperature control. The valve
  // and the state machine carry on during an override.
  if (override_on) {
    target = override_current;
  } else if (outC->running) {
    target = enabled ? outC->sequence_current : CRFCFanCurrMin;
  }
  Ramp1Time(target, 0, CDFCFanRevRamp, current_at_min_speed - CRFCFanCurrMin, &outC->current_ramp);
  outC->current = outC->current_ramp.out;

  // Codes: 1 reversal, 0 no request, 2 charge air, 3 coolant, 4 hydraulic oil. Ties go to the
  // later circuit: charge air and coolant both at 80 with oil at 50 give 3. The second oil circuit
  // is not considered.
  if (outC->running) {
    outC->dominant = 1;
  } else if (EqualReal_ValidatedFunctions(s[FAN_CHARGE_AIR] + s[FAN_COOLANT] + s[FAN_HYDOIL], 0.0f)) {
    outC->dominant = 0;
  } else if (s[FAN_CHARGE_AIR] > s[FAN_COOLANT] && s[FAN_CHARGE_AIR] > s[FAN_HYDOIL]) {
    outC->dominant = 2;
  } else if (s[FAN_COOLANT] > s[FAN_HYDOIL]) {
    outC->dominant = 3;
  } else {
    outC->dominant = 4;
  }

  // Stored last, so that the option call at the top of the next cycle sees this cycle's values.
  outC->stored_release = vxr_release;
  outC->stored_code = vxr_code;
}

}  // extern "C"
