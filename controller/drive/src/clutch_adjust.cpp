// Clutch fill-point adjustment of the 2+1 drive: preparation steps, the stepped clutch current
// against a pressure baseline, the start condition and the release stage.
#include "drive/clutch_adjust.h"

#include <cstring>

#include "ctl/parameters.h"
#include "operators/numeric.h"

namespace {

// Step numbers of the sequencer.
enum Step { kIdle = 0, kPre1 = 1, kPre2 = 2, kPre3 = 3, kAdjusting = 4, kAborted = 5, kEnding = 6 };

constexpr kcg_real kPumpPreState3 = 620.0f;
constexpr kcg_real kMotorPreState = 400.0f;
constexpr kcg_real kPreStateBase = 500.0f;
constexpr kcg_real kEngineBand = 50.0f;
constexpr kcg_int kPre1WaitMs = 2000;
constexpr kcg_int kPre2WaitMs = 3000;
constexpr kcg_int kPre3WaitMs = 3000;
constexpr kcg_int kReleaseWaitMs = 2500;
constexpr kcg_int kMotorRampMs = 2000;
constexpr kcg_int kSamplePeriodCycles = 20;
// Two limits leave a gap: at 0.3 km/h the machine is neither at standstill nor moving, so no
// adjustment can start, but a permitted one goes on.
constexpr kcg_real kStandstillKmh = 0.1f;
constexpr kcg_real kMovingKmh = 0.5f;
constexpr kcg_int kRequestReleasedMs = 1500;

// Enumeration value of each step number.
constexpr kcg_tag_tAdjClutchState kStateOfStep[] = {ADJ_CLUTCH_IDLE,       ADJ_CLUTCH_PRE_STATE_1,
                                                    ADJ_CLUTCH_PRE_STATE_2, ADJ_CLUTCH_PRE_STATE_3,
                                                    ADJ_CLUTCH_ADJUSTING,  ADJ_CLUTCH_ABORTED,
                                                    ADJ_CLUTCH_ENDING};

// The clutch current of pre-state 2 as the current setter applies it: truncated to whole mA.
// Compared with the demand before truncation, a fractional threshold would never match.
kcg_real PreState2Clutch() {
  return static_cast<kcg_real>(ctl_trunc_to_int(kPreStateBase - CRAdjClutchPreStateThres));
}

// Steps in which the motor is held at 400; kPre1 is left out and only waits for the pump current
// to be 0.
bool Preparing(kcg_int s) { return s == kPre2 || s == kPre3 || s == kAdjusting; }

}  // namespace

extern "C" {

kcg_int opClutchAdjConvToD_privDrive_pkDrive2p1_pkClutch(kcg_tag_tAdjClutchState state) {
  for (kcg_int step = 0; step <= kEnding; ++step)
    if (kStateOfStep[step] == state) return step;
  return kIdle;
}

kcg_tag_tAdjClutchState opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(kcg_int step) {
  // The unsigned cast lets one comparison catch both ends: -1 turns into 4294967295, exceeds 6 and
  // yields idle instead of reading in front of the table.
  const uint32_t index = static_cast<uint32_t>(step);
  return index <= static_cast<uint32_t>(kEnding) ? kStateOfStep[index] : ADJ_CLUTCH_IDLE;
}

// ---- measuring core --------------------------------------------------------------------------------

void opClutchAdjCalc_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->found = kcg_false;
  outC->failed = kcg_false;
  outC->current = 0.0f;
  outC->init = kcg_true;
  outC->ten_samples = kcg_false;
  outC->baseline = 0.0f;
  std::memset(outC->samples, 0, sizeof outC->samples);
  outC->increment = 0;
  RisingEdge_init_digital(&outC->ten_samples_edge);
  RisingEdge_init_digital(&outC->pulse_edge);
  RisingEdge_init_digital(&outC->rise_edge);
  ImpulsPeriodic_init(&outC->sampling);
  Counter_init_pwlinear_int(&outC->sample_count);
}

// Baseline, current, samples and found keep their old values here; the next call of the core
// clears them when it sees init set.
void opClutchAdjCalc_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->ten_samples_edge);
  RisingEdge_reset_digital(&outC->pulse_edge);
  RisingEdge_reset_digital(&outC->rise_edge);
  ImpulsPeriodic_reset(&outC->sampling);
  Counter_reset_pwlinear_int(&outC->sample_count);
}

// Collects the pressure p in windows of ADJ_CLUTCH_SAMPLES values. The mean of the first full
// window becomes the baseline, and a full window without a rise above it raises the current by one
// step, until a rise marks the fill point or a current limit is broken. It has to run outside
// adjusting too, because that is where the current returns to its start value.
void opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch(kcg_int step, kcg_real p,
                                                   outC_opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  if (first) {
    outC->baseline = 0.0f;
    outC->current = CRAdjClutchInit;
    std::memset(outC->samples, 0, sizeof outC->samples);
    outC->increment = 0;
    outC->ten_samples = kcg_false;
    outC->found = kcg_false;
  }
  const bool previous_ten = outC->ten_samples != 0;
  const kcg_real previous_current = outC->current;
  const bool previous_found = outC->found != 0;

  // The window-full flag of the last cycle restarts the count, so a full window is seen for one
  // cycle and the next one begins from zero.
  RisingEdge_digital(previous_ten, &outC->ten_samples_edge);
  Counter_pwlinear_int(outC->increment, outC->ten_samples_edge.out, &outC->sample_count);
  const bool ten = outC->sample_count.count == ADJ_CLUTCH_SAMPLES;
  outC->ten_samples = ten;

  const kcg_int c = GetCycleTimeMs();
  // Samples are 20 cycles apart, for example 200 ms with a 10 ms cycle. The generator gets a false
  // input outside adjusting and in the cycle of a full window.
  ImpulsPeriodic(step == kAdjusting && !ten, c, ctl_wrap_mul(c, kSamplePeriodCycles), &outC->sampling);
  RisingEdge_digital(outC->sampling.out, &outC->pulse_edge);
  // Counted in the next call, when the sample of this cycle is already stored, so the count does
  // not run ahead of the array.
  outC->increment = outC->pulse_edge.out ? 1 : 0;

  // Zero means that there is no baseline yet; once set, later windows leave it alone. A mean of
  // exactly 0 counts as none, and the next full window is averaged again.
  if (outC->baseline == 0.0f && ten && !previous_ten) {
    kcg_real sum = 0.0f;
    for (kcg_real s : outC->samples) sum += s;
    outC->baseline = step != kAdjusting ? 0.0f : sum / static_cast<kcg_real>(ADJ_CLUTCH_SAMPLES);
  }
  if (outC->sampling.out) {
    std::memmove(outC->samples + 1, outC->samples, sizeof outC->samples - sizeof outC->samples[0]);
    outC->samples[0] = p;
  }

  // With a baseline of 20 and a threshold of 5, a pressure of 25 is no rise yet and 26 is. Without
  // a baseline there is no rise, so the first window cannot end the search early.
  const bool rise = outC->baseline != 0.0f && p > outC->baseline && (p - outC->baseline) > CRAdjClutchThres;
  const bool below = previous_current < CRAdjClutchMin;
  const bool above = previous_current > CRAdjClutchMax;
  // A rise while the current is still under the minimum is not accepted as a fill point and fails
  // the run, as does a current past the maximum, even without a rise.
  outC->failed = (below && rise) || above;
  // From a start value of 200 with steps of 10, the first window is measured at 200 and, if the
  // pressure has not risen, the second at 210. During a rise the current is not stepped, so it
  // stays at the value that caused it.
  if (step != kAdjusting) {
    outC->current = CRAdjClutchInit;
  } else if (ten && !rise) {
    outC->current = previous_current + CRAdjClutchStep;
  }
  RisingEdge_digital(rise && !above && !below, &outC->rise_edge);
  // The edge lasts one cycle; the previous value keeps found set while the step stays at
  // adjusting. The first cycle after a reset cannot report a result.
  outC->found = !first && ((previous_found && step == kAdjusting) || outC->rise_edge.out);
}

// ---- sequencer ---------------------------------------------------------------------------------------

void opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  // Has to come first: it clears the nested operators as well, and their own init functions then
  // set them up.
  std::memset(outC, 0, sizeof *outC);
  outC->state = ADJ_CLUTCH_IDLE;
  outC->init = kcg_true;
  Ramp1Time_init(&outC->motor_ramp);
  TON_init_ValidatedFunctions(&outC->release_wait);
  TON_init_ValidatedFunctions(&outC->pre_state_3_wait);
  TON_init_ValidatedFunctions(&outC->pre_state_2_wait);
  TON_init_ValidatedFunctions(&outC->pre_state_1_wait);
  opClutchAdjCalc_init_privDrive_pkDrive2p1_pkClutch(&outC->core);
  RisingEdge_init_digital(&outC->start_edge);
}

void opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  // Delay line and previous-cycle flags are not touched here; the next call clears them when it
  // finds init set, and works on the idle step.
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->motor_ramp);
  TON_reset_ValidatedFunctions(&outC->release_wait);
  TON_reset_ValidatedFunctions(&outC->pre_state_3_wait);
  TON_reset_ValidatedFunctions(&outC->pre_state_2_wait);
  TON_reset_ValidatedFunctions(&outC->pre_state_1_wait);
  opClutchAdjCalc_reset_privDrive_pkDrive2p1_pkClutch(&outC->core);
  RisingEdge_reset_digital(&outC->start_edge);
}

// Runs one cycle. The state argument, overridden by init, abort or a start edge in that order,
// gives the step to work on; core and timers are evaluated for it, and the next step goes out in
// state. The demands are chosen by that next step, so they already belong to the step being
// entered. For the sequence to advance, the resulting state has to be passed in again on the next
// call.
void opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(
    kcg_tag_tAdjClutchState state, kcg_real high_pressure, kcg_bool start, kcg_bool abort, kcg_real pump_current,
    kcg_real motor_current, kcg_real clutch_current, kcg_bool switching, kcg_real engine_speed, kcg_bool,
    kcg_bool, kcg_bool, outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch *outC) {
  RisingEdge_digital(start, &outC->start_edge);
  kcg_tag_tAdjClutchState effective = state;
  if (outC->init) {
    effective = ADJ_CLUTCH_IDLE;
    outC->delay_index = 0;
    outC->delay_line[0] = outC->delay_line[1] = kcg_false;
    outC->previous_engine_off_target = outC->previous_motor_zero = outC->previous_pump_zero = kcg_false;
    outC->previous_switching_off = outC->previous_next_ending = kcg_false;
    outC->init = kcg_false;
  } else if (abort && state != ADJ_CLUTCH_IDLE) {
    // An abort held during kEnding selects kAborted again each cycle, and the switch sends that
    // back to kEnding without looking at the release timer; idle is reached only after abort has
    // dropped.
    effective = ADJ_CLUTCH_ABORTED;
  } else if (outC->start_edge.out) {
    effective = ADJ_CLUTCH_PRE_STATE_1;
    // A new adjustment measures its own baseline: one kept from an earlier run was taken at
    // another oil temperature and would give a wrong fill point.
    opClutchAdjCalc_reset_privDrive_pkDrive2p1_pkClutch(&outC->core);
  }
  const kcg_int step = opClutchAdjConvToD_privDrive_pkDrive2p1_pkClutch(effective);
  outC->step = step;

  opClutchAdjCalc_privDrive_pkDrive2p1_pkClutch(step, high_pressure, &outC->core);
  outC->found = outC->core.found && effective == ADJ_CLUTCH_ADJUSTING;
  outC->failed = outC->core.failed && step == kAdjusting;
  outC->last_core_current = outC->core.current;

  const kcg_real spd3 = CRAdjClutchPreState3EngSpd;
  TON_ValidatedFunctions(pump_current == 0.0f && step == kPre1, kPre1WaitMs, &outC->pre_state_1_wait);
  TON_ValidatedFunctions(switching && step == kPre2 && motor_current == kMotorPreState &&
                             clutch_current == PreState2Clutch(),
                         kPre2WaitMs, &outC->pre_state_2_wait);
  // The band is 50 to either side: a set speed of 1500 accepts 1450 to 1550. This condition is not
  // tied to a step, but the switch reads the timer only in kPre3.
  TON_ValidatedFunctions(pump_current == kPumpPreState3 && engine_speed >= spd3 - kEngineBand &&
                             engine_speed <= spd3 + kEngineBand,
                         kPre3WaitMs, &outC->pre_state_3_wait);
  TON_ValidatedFunctions(outC->previous_switching_off && outC->previous_next_ending &&
                             outC->previous_engine_off_target && outC->previous_pump_zero &&
                             outC->previous_motor_zero,
                         kReleaseWaitMs, &outC->release_wait);

  // The core's found output of two cycles ago.
  const kcg_bool delayed_found = outC->delay_line[outC->delay_index];
  // Two slots are used in turn: a value written to slot 0 in cycle n is read from there in cycle n
  // + 2, just before it is overwritten. The read has to stay ahead of this write.
  outC->delay_line[outC->delay_index] = outC->core.found;
  outC->delay_index = (outC->delay_index + 1) % 2;

  kcg_int next = step;
  switch (step) {
    case kAborted: next = kEnding; break;
    case kPre1: if (outC->pre_state_1_wait.out) next = kPre2; break;
    case kPre2: if (outC->pre_state_2_wait.out) next = kPre3; break;
    case kPre3: if (outC->pre_state_3_wait.out) next = kAdjusting; break;
    case kAdjusting:
      // Checked first, so a failure wins over a result that arrives in the same cycle.
      if (outC->failed) next = kAborted;
      else if (delayed_found) next = kEnding;
      break;
    case kEnding: if (outC->release_wait.out) next = kIdle; break;
    default: break;
  }
  outC->next_step = next;
  outC->state = opClutchAdjConvToT_privDrive_pkDrive2p1_pkClutch(next);

  // The zero demands for pump and motor wait until switching is off and the clutch current is 0;
  // until then kEnding passes both inputs through as inactive.
  const bool ending = !switching && clutch_current == 0.0f && next == kEnding;
  const bool s34 = next == kPre3 || next == kAdjusting;
  const bool s12 = next == kPre1 || next == kPre2;

  outC->pump.value = ending ? 0.0f : s34 ? kPumpPreState3 : s12 ? 0.0f : pump_current;
  outC->pump.active = s12 || s34 || ending;

  // The motor current falls from 400 to 0 within the ramp time once the demands are released.
  if (!ending) Ramp1Time_reset(&outC->motor_ramp);
  // Outside ending, the reset and the input of 400 hold the ramp at its start, so the fall does
  // not begin from where an earlier run left it.
  Ramp1Time(ending ? 0.0f : kMotorPreState, kMotorRampMs, kMotorRampMs, kMotorPreState, &outC->motor_ramp);
  outC->motor.value = ending ? outC->motor_ramp.out : Preparing(next) ? kMotorPreState : motor_current;
  outC->motor.active = ending || Preparing(next);

  outC->engine.value = s34 ? spd3 : engine_speed;
  outC->engine.active = s34;

  // When adjusting is entered, the core has just run with the old step, so its current is the
  // start value. Pre-states 1 and 3 pass the incoming clutch current through.
  if (next == kEnding) outC->clutch_current = 0.0f;
  else if (next == kPre2) outC->clutch_current = kPreStateBase - CRAdjClutchPreStateThres;
  else if (next == kAdjusting) outC->clutch_current = outC->core.current;
  else outC->clutch_current = clutch_current;

  outC->active = next != kIdle;
  outC->preparing_or_adjusting = Preparing(next);

  // Read by the release timer in the next call, so these assignments have to stay behind it.
  outC->previous_engine_off_target = engine_speed != spd3;
  outC->previous_motor_zero = motor_current == 0.0f;
  outC->previous_pump_zero = pump_current == 0.0f;
  outC->previous_switching_off = !switching;
  outC->previous_next_ending = next == kEnding;
}

// ---- start condition ---------------------------------------------------------------------------------

void opAdjustClutchStartCondition_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  msg_put_init_QTX_Lib(&outC->cold_oil_message);
  RisingEdge_init_digital(&outC->request_edge);
  TON_init_ValidatedFunctions(&outC->release_timer);
}

void opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->init = kcg_true;
  msg_put_reset_QTX_Lib(&outC->cold_oil_message);
  RisingEdge_reset_digital(&outC->request_edge);
  TON_reset_ValidatedFunctions(&outC->release_timer);
}

void opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(
    kcg_bool request, kcg_bool drive_fault, kcg_bool enable, kcg_bool engine_running, kcg_real oil_temperature,
    kcg_real machine_speed, kcg_bool blocking, kcg_real minimum_temperature,
    outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch *outC) {
  const bool standstill = machine_speed <= kStandstillKmh;
  const bool moving = machine_speed > kMovingKmh;
  TON_ValidatedFunctions(!request, kRequestReleasedMs, &outC->release_timer);
  const bool released = outC->release_timer.out != 0;
  // Oil temperature is checked for the start only: cooling below the minimum does not end a
  // permitted adjustment. The request may also drop out for less than 1500 ms.
  const bool violation = released || !enable || !engine_running || moving || blocking;
  const bool previous_permitted = !outC->init && outC->permitted;
  // True for one cycle, since the same violation withdraws the permission below.
  outC->abort = violation && previous_permitted;
  outC->violation_requested = violation && request;

  RisingEdge_digital(request, &outC->request_edge);
  const bool others = !drive_fault && enable && engine_running && standstill && !blocking;
  // Tied to the request edge, so a held request does not repeat the message, and limited to the
  // case where the other start conditions are met.
  msg_put_QTX_Lib(outC->request_edge.out && others && oil_temperature < minimum_temperature,
                  ADJ_CLUTCH_COLD_OIL_MESSAGE, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                  priority_10_error_QTX_Lib, 0.0f, 0.0f, &outC->cold_oil_message);

  // Set by the level of request, not by its edge: with the request held, permission comes as soon
  // as the oil passes the minimum. It then keeps itself until a violation.
  outC->permitted = !outC->init && ((request && others && oil_temperature > minimum_temperature) ||
                                    (previous_permitted && !violation));
  outC->init = kcg_false;
  outC->standstill = standstill;
  outC->enable_missing = !enable;
  outC->engine_not_running = !engine_running;
  outC->moving = moving;
  outC->blocking = blocking;
  outC->released = released;
}

void opAdjustClutchAbort_privDrive_pkDrive2p1_pkClutch(kcg_bool flag_1, const kcg_tag_tDemandInfluence *pump,
                                                       const kcg_tag_tDemandInfluence *motor,
                                                       const kcg_tag_tDemandInfluence *engine, kcg_bool release,
                                                       kcg_bool flag_2, kcg_bool *flag_1_out,
                                                       kcg_tag_tDemandInfluence *pump_out,
                                                       kcg_tag_tDemandInfluence *motor_out,
                                                       kcg_tag_tDemandInfluence *engine_out, kcg_bool *flag_2_out) {
  // The values pass through even on release; a release takes the demands away through their active
  // flags alone.
  pump_out->value = pump->value;
  motor_out->value = motor->value;
  engine_out->value = engine->value;
  *flag_1_out = release ? kcg_false : flag_1;
  *flag_2_out = release ? kcg_false : flag_2;
  pump_out->active = release ? kcg_false : pump->active;
  motor_out->active = release ? kcg_false : motor->active;
  engine_out->active = release ? kcg_false : engine->active;
}

}  // extern "C"
