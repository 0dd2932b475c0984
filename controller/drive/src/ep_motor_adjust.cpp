// Adjustment runs of the hydraulic motor: the sequencer of one run and the measuring operator.
#include "drive/ep_motor_adjust.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"

namespace {

// Longest stay in one state before the sequencer aborts the run.
constexpr kcg_int kStallMs = 180000;
constexpr kcg_int kPumpUpMs = 2000;
constexpr kcg_int kReleaseMs = 1000;
constexpr kcg_int kEntryMs = 100;
constexpr kcg_int kSampleMs = 250;
// Ticks between two decisions and also the divisor of the mean, so samples must hold one entry
// fewer, the current speed being the last summand.
constexpr kcg_int kTicksPerMean = 10;
constexpr kcg_real kEngineBand = 50.0f;

// A request set by its condition, kept until its release timer (which runs while the release
// condition holds) has expired.
bool Request(bool previous, bool set, bool release_runs, outC_TON_ValidatedFunctions *release) {
  TON_ValidatedFunctions(release_runs, kReleaseMs, release);
  // The set condition outranks an expired release. The release must hold for kReleaseMs without a
  // break, since any gap restarts the timer.
  return (previous && !release->out) || set;
}

// Both limits belong to the range; a NaN lies outside.
bool Within(kcg_real x, kcg_real lower, kcg_real upper) { return lower <= x && x <= upper; }

}  // namespace

extern "C" {

kcg_int opEPMotAdjConvToD_privDrive_pkEPMot(kcg_tag_tAdjEPMotState state) { return state; }

kcg_tag_tAdjEPMotState opEPMotAdjConvToT_privDrive_pkEPMot(kcg_int value) {
  // The unsigned cast turns a negative value into a huge one (-1 becomes 4294967295), so one
  // comparison rejects both ends. It relies on ADJ_EPMOT_PUMP_UP being the highest state number.
  return static_cast<uint32_t>(value) <= ADJ_EPMOT_PUMP_UP ? value : ADJ_EPMOT_START;
}

void opEPMotAdjCalc1_init_privDrive_pkEPMot(outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  outC->restart = kcg_true;
  TON_init_ValidatedFunctions(&outC->entry_delay);
  TON_init_ValidatedFunctions(&outC->sample_clock);
  Counter_init_pwlinear_int(&outC->tick_counter);
}

void opEPMotAdjCalc1_reset_privDrive_pkEPMot(outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  outC->restart = kcg_true;
  TON_reset_ValidatedFunctions(&outC->entry_delay);
  TON_reset_ValidatedFunctions(&outC->sample_clock);
  Counter_reset_pwlinear_int(&outC->tick_counter);
}

// Searches the set value in steps. While inner is 0 it offers start_current and waits for the
// searching state to last kEntryMs; then it averages the motor speed over ten ticks, steps the set
// value and repeats until the speed reaches a plateau. Nothing here takes inner back to 0 but the
// init flag, so another run needs a reset first.
void opEPMotAdjCalc1_privDrive_pkEPMot(kcg_real motor_speed, kcg_real threshold, kcg_real upper, kcg_real lower,
                                       kcg_real step, kcg_real start_current, kcg_bool max_run,
                                       kcg_int state_number, outC_opEPMotAdjCalc1_privDrive_pkEPMot *outC) {
  if (outC->init) {
    outC->init = kcg_false;
    outC->inner = 0;
  }
  if (outC->inner == 0) {
    outC->set_value = start_current;
    outC->result_valid = kcg_false;
    outC->implausible = kcg_false;
    outC->ticks = 0;
    outC->mean = 0.0f;
    outC->reference = 0.0f;
    TON_ValidatedFunctions(state_number == ADJ_EPMOT_SEARCHING, kEntryMs, &outC->entry_delay);
    if (outC->entry_delay.out) {
      outC->inner = 1;
      outC->entered = kcg_true;
    }
    return;
  }
  // Runs once, in the first measuring cycle, so that the first interval has its full length and
  // counting begins at zero.
  if (outC->entered) {
    outC->entered = kcg_false;
    outC->restart = kcg_true;
    TON_reset_ValidatedFunctions(&outC->sample_clock);
    Counter_reset_pwlinear_int(&outC->tick_counter);
  }
  const bool restart = outC->restart != 0;
  // Drops the samples and the reference of an earlier run; otherwise its speeds would enter the
  // first mean.
  if (restart) {
    std::memset(outC->samples, 0, sizeof outC->samples);
    outC->previous_sample = 0.0f;
    outC->running_set_value = start_current;
    outC->running_reference = 0.0f;
    outC->previous_clock = kcg_false;
    outC->previous_ticks = 0;
  }

  // One tick for one cycle every 250 ms plus one cycle.
  TON_ValidatedFunctions(!outC->previous_clock, kSampleMs, &outC->sample_clock);
  const bool tick = outC->sample_clock.out != 0;
  outC->previous_clock = tick;

  // Summed before the shift below: at the tenth tick the samples of ticks one to nine plus the
  // current speed make ten values. Earlier means after a restart are too low, as empty samples
  // count as zero: a steady 1000 first gives 100.
  kcg_real sum = motor_speed;
  for (kcg_real s : outC->samples) sum += s;
  if (tick) {
    std::memmove(outC->samples + 1, outC->samples, sizeof outC->samples - sizeof outC->samples[0]);
    // Stores the speed of the cycle before the tick, which is why previous_sample is updated only
    // further down.
    outC->samples[0] = outC->previous_sample;
  }
  // The reset is asked for in the cycle after ten was reached. Without it, tenth would stay true
  // until the next tick and the set value would step every cycle.
  Counter_pwlinear_int(tick ? 1 : 0, outC->previous_ticks == kTicksPerMean || restart, &outC->tick_counter);
  outC->ticks = outC->tick_counter.count;
  outC->previous_ticks = outC->ticks;
  const bool tenth = outC->ticks == kTicksPerMean;
  outC->previous_sample = motor_speed;
  outC->mean = sum / static_cast<kcg_real>(kTicksPerMean);

  const kcg_real ref = outC->running_reference;
  // A max run looks for a speed that no longer changes from one step to the next, a min run for a
  // speed that has reached a fixed limit. With threshold 10 and means of 900, 950 and 955, a max
  // run steps twice and finds its plateau at the third, 5 away from the reference.
  const bool plateau = max_run ? Within(outC->mean, ref - threshold, ref + threshold)
                               : outC->mean >= CREPMotAdjIminThresRPM - threshold;
  if (tenth && !plateau) {
    outC->running_set_value += step;
    outC->running_reference = outC->mean;
  }
  const kcg_real sv = outC->running_set_value;
  const bool found = plateau && tenth;
  outC->result_valid = found && Within(sv, lower, upper);
  // A max run fails beyond upper and a min run below lower, so step must be positive for the one
  // and negative for the other, or the search has no such end. A plateau found between the start
  // current and the near limit came too early and fails as well.
  outC->implausible = max_run ? (sv > upper || (found && Within(sv, start_current, lower)))
                              : (sv < lower || (found && Within(sv, upper, start_current)));
  outC->set_value = sv;
  outC->reference = outC->running_reference;
  outC->restart = kcg_false;
}

void AdjustEpMot_init_privDrive_pkEPMot(outC_AdjustEpMot_privDrive_pkEPMot *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  outC->always_true = kcg_true;
  outC->not_r1 = outC->not_r2 = outC->not_r3 = outC->not_r4 = outC->not_r5 = kcg_true;
  for (outC_TON_ValidatedFunctions *t : {&outC->stall, &outC->pump_up, &outC->free_r5, &outC->free_r3,
                                         &outC->free_r4, &outC->free_r2, &outC->free_r1}) {
    TON_init_ValidatedFunctions(t);
  }
  RisingEdge_init_digital(&outC->abort_edge);
  opEPMotAdjCalc1_init_privDrive_pkEPMot(&outC->calc);
}

// Does not touch the request outputs or their negations; the next call forces all five requests
// off through its first flag.
void AdjustEpMot_reset_privDrive_pkEPMot(outC_AdjustEpMot_privDrive_pkEPMot *outC) {
  outC->init = kcg_true;
  for (outC_TON_ValidatedFunctions *t : {&outC->stall, &outC->pump_up, &outC->free_r5, &outC->free_r3,
                                         &outC->free_r4, &outC->free_r2, &outC->free_r1}) {
    TON_reset_ValidatedFunctions(t);
  }
  RisingEdge_reset_digital(&outC->abort_edge);
  opEPMotAdjCalc1_reset_privDrive_pkEPMot(&outC->calc);
}

// Advances one adjustment run by at most one state per call. The state comes in as a parameter and
// the next one leaves in outC->state, which is not read back here, so the caller must pass it in
// again. The requests follow the new state within the same cycle.
void AdjustEpMot_privDrive_pkEPMot(kcg_tag_tAdjEPMotState state, kcg_bool enabled, kcg_bool clutch_block,
                                   kcg_tag_tCoupleState couple_state, kcg_real motor_factor,
                                   kcg_real reference_factor, kcg_real engine_speed, kcg_real engine_target,
                                   kcg_real motor_speed, kcg_int pump_current, kcg_bool ready, kcg_real threshold,
                                   kcg_real upper, kcg_real lower, kcg_real step, kcg_real start_current,
                                   kcg_bool max_run, outC_AdjustEpMot_privDrive_pkEPMot *outC) {
  const bool first = outC->init != 0;
  outC->always_true = kcg_true;
  outC->state_number = opEPMotAdjConvToD_privDrive_pkEPMot(state);
  opEPMotAdjCalc1_privDrive_pkEPMot(motor_speed, threshold, upper, lower, step, start_current, max_run,
                                    outC->state_number, &outC->calc);
  outC->result_valid = outC->calc.result_valid;
  outC->current_value = outC->calc.set_value;
  outC->mean_speed = outC->calc.mean;
  outC->reference_speed = outC->calc.reference;

  // A state that has not changed for three minutes has stalled.
  TON_ValidatedFunctions(state == (first ? ADJ_EPMOT_START : outC->previous_state), kStallMs, &outC->stall);
  // Only the edge aborts. If the condition itself did, a run that stays disabled would be sent to
  // ADJ_EPMOT_ABORTED every cycle and could not unwind.
  RisingEdge_digital(outC->calc.implausible || !enabled || outC->stall.out, &outC->abort_edge);
  const bool abort = outC->abort_edge.out != 0;
  TON_ValidatedFunctions(outC->state_number == ADJ_EPMOT_PUMP_UP, kPumpUpMs, &outC->pump_up);

  kcg_tag_tAdjEPMotState next = state;
  if (abort) {
    next = ADJ_EPMOT_ABORTED;
  } else {
    switch (state) {
      case ADJ_EPMOT_START: next = ADJ_EPMOT_WAIT_CLUTCH; break;
      case ADJ_EPMOT_ABORTED: next = ADJ_EPMOT_UNWINDING; break;
      case ADJ_EPMOT_SEARCHING:
        if (outC->result_valid) next = ADJ_EPMOT_UNWINDING;
        break;
      case ADJ_EPMOT_UNWINDING:
        // Tests the requests of the previous cycle. After a reset these are still those of the old
        // run, hence the exclusion of the first cycle.
        if (!first && outC->not_r1 && outC->not_r2 && outC->not_r3 && outC->not_r4 && outC->not_r5) {
          next = ADJ_EPMOT_START;
        }
        break;
      case ADJ_EPMOT_WAIT_CLUTCH:
        if (couple_state == COUPLE_NOT_COUPLED && !clutch_block) next = ADJ_EPMOT_FACTOR;
        break;
      case ADJ_EPMOT_FACTOR:
        // Exact: the root forces the factor to the very reference value.
        if (motor_factor == reference_factor) next = ADJ_EPMOT_ENGINE;
        break;
      case ADJ_EPMOT_ENGINE:
        if (engine_target - kEngineBand <= engine_speed && engine_speed <= engine_target + kEngineBand) {
          next = ADJ_EPMOT_WAIT_READY;
        }
        break;
      case ADJ_EPMOT_WAIT_READY:
        if (ready) next = ADJ_EPMOT_PUMP_UP;
        break;
      case ADJ_EPMOT_PUMP_UP:
        // The motor must turn in both cases; a max run then waits out kPumpUpMs, while a min run
        // waits for the pump to reach its full current.
        if (motor_speed > 0.0f &&
            ((max_run && outC->pump_up.out) ||
             (!max_run && static_cast<kcg_real>(pump_current) >= CRPumpMaxCurrent))) {
          next = ADJ_EPMOT_SEARCHING;
        }
        break;
      default: break;
    }
  }
  outC->state = next;

  // The requests unwind in the order R5, R3, R4, R2, R1, each after those before it have gone.
  const bool unwinding = next == ADJ_EPMOT_UNWINDING;
  // The statement order matters, since each later release tests the requests computed just above.
  // R3 waits for the pump current to be gone and can run alongside R5. With all other conditions
  // met, R5 and R3 drop after about 1 s, R4 after 2, R2 after 3 and R1 after 4.
  const bool r5 = Request(!outC->not_r5, next == ADJ_EPMOT_FACTOR, unwinding, &outC->free_r5) && !first;
  const bool r3 = Request(!outC->not_r3, next == ADJ_EPMOT_WAIT_READY, pump_current <= 0 && unwinding,
                          &outC->free_r3) && !first;
  const bool r4 = Request(!outC->not_r4, next == ADJ_EPMOT_ENGINE,
                          engine_speed <= CRAdjEPMot_Diesel + kEngineBand && !r5 && !r3 && unwinding,
                          &outC->free_r4) && !first;
  const bool r2 = Request(!outC->not_r2, next == ADJ_EPMOT_FACTOR,
                          motor_factor <= 100.0f && !r5 && !r3 && !r4 && unwinding, &outC->free_r2) && !first;
  const bool r1 = Request(!outC->not_r1, next == ADJ_EPMOT_WAIT_CLUTCH, !r2 && !r3 && !r4 && !r5 && unwinding,
                          &outC->free_r1) && !first;
  outC->r1 = r1;
  outC->r2 = r2;
  outC->r3 = r3;
  outC->r4 = r4;
  outC->r5 = r5;
  outC->at_start = next == ADJ_EPMOT_START;
  // Stays set through unwinding and any later run until the operator is initialised or reset.
  outC->aborted = !first && (outC->aborted || abort);
  outC->init = kcg_false;
  outC->not_r1 = !outC->r1;
  outC->not_r2 = !outC->r2;
  outC->not_r3 = !outC->r3;
  outC->not_r4 = !outC->r4;
  outC->not_r5 = !outC->r5;
  // Stores the state that came in, not the next one, because the stall check compares one input
  // with the following.
  outC->previous_state = state;
}

}  // extern "C"
