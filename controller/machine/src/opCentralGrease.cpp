// Central greasing. The stored counters come back from retain memory, which the service tool and
// a damaged cell can fill with anything: every counter is first limited into the range an
// operation can produce, sums wrap, and second counts are taken from millisecond accumulators so
// that any cycle time advances them correctly.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/opCentralGrease.h"
#include "operators/numeric.h"

namespace {

kcg_int NotNegative(kcg_int v) { return v < 0 ? 0 : v; }

// Seconds to a timer preset in ms, saturating.
kcg_int PresetMs(kcg_int seconds) {
  // The product needs 64 bits: 2147483 s still fits as 2147483000 ms, while 2147484 s is past the
  // limit and gives INT32_MAX.
  const int64_t ms = static_cast<int64_t>(seconds) * 1000;
  return ms > INT32_MAX ? INT32_MAX : (ms < INT32_MIN ? INT32_MIN : static_cast<kcg_int>(ms));
}

// A delay in ms plus an extra time, saturating: a huge delay must not wrap into an instant one.
kcg_int DelayPlus(kcg_int delay_ms, kcg_int extra_ms) {
  // Limiting the upper end is enough as long as extra_ms is not negative; the one caller passes
  // 200.
  const int64_t sum = static_cast<int64_t>(delay_ms) + extra_ms;
  return sum > INT32_MAX ? INT32_MAX : static_cast<kcg_int>(sum);
}

// Adds the cycle time to an accumulator and takes out the full seconds.
kcg_int FullSeconds(kcg_real *accumulator) {
  // The remainder stays in the accumulator for the next call: 950 ms plus a cycle of 100 ms
  // returns 1 s and leaves 50 ms. A cycle of 2500 ms on an empty accumulator returns 2 and leaves
  // 500.
  const double sum = static_cast<double>(*accumulator) + static_cast<double>(GetCycleTimeMs());
  const double whole = sum >= 1000.0 ? static_cast<double>(static_cast<int64_t>(sum / 1000.0)) : 0.0;
  *accumulator = static_cast<kcg_real>(sum - whole * 1000.0);
  return whole > 2147483647.0 ? INT32_MAX : static_cast<kcg_int>(whole);
}

// Time mode has one pause length for all modes. Otherwise everything but 1 and 2 gets the pause of
// mode 3; the caller passes 1 to 3.
kcg_int ModePause(kcg_int mode) {
  if (CXCentrGrTimeMode) return CDCentrGrTimeModeTCycle;
  if (mode == 1) return CENTRAL_GREASE_PAUSE_MODE1;
  if (mode == 2) return CDCentrGrTimeMode2;
  return CENTRAL_GREASE_PAUSE_MODE3;
}

// Puts the operation back to its pause and arms both entry flags, so the next cycle takes the
// level from the stored value. Counters and millisecond remainders are left alone.
void ResetOperation(outC_opCentralGrease *outC) {
  outC->operation_entry = kcg_true;
  outC->lubricating_entry = kcg_true;
  outC->operation_sub_state = CENTRAL_GREASE_PAUSE;
  outC->previous_low_level_h = 0.0f;
  outC->previous_auto_start = kcg_false;
  TON_reset_ValidatedFunctions(&outC->level_set_timer);
  TON_reset_ValidatedFunctions(&outC->level_clear_timer);
  TON_reset_ValidatedFunctions(&outC->hold_timer);
  TON_reset_ValidatedFunctions(&outC->level_low_timer);
  sysTimer0_5_reset(&outC->lamp_blink);
  FallingEdge_reset_digital(&outC->key_release);
  RisingEdge_reset_digital(&outC->key_press);
  DispButton_reset_Display(&outC->start_button);
  DispButton_reset_Display(&outC->mode1_button);
  DispButton_reset_Display(&outC->mode2_button);
  DispButton_reset_Display(&outC->mode3_button);
  msg_put_IntInt_reset_QTX_Lib(&outC->level_low_message);
  msg_put_IntInt_reset_QTX_Lib(&outC->cycle_limit_message);
}

// The level and cycle-limit messages belong to the operation: outside it their condition has ended.
void EndOperationMessages(kcg_int message_value, outC_opCentralGrease *outC) {
  // Called in every cycle spent outside the operation, with a false condition and the same message
  // records that the operation uses. The tact error message is not touched here.
  msg_put_IntInt_QTX_Lib(kcg_false, CENTRAL_GREASE_MSG_LEVEL_LOW, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, message_value, 0,
                         &outC->level_low_message);
  msg_put_IntInt_QTX_Lib(kcg_false, CENTRAL_GREASE_MSG_CYCLE_LIMIT, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, message_value, 0,
                         &outC->cycle_limit_message);
}

// Called at the start of each run as well, so that time, tact gap and filter of the run before do
// not carry over. The fraction of a second in pump_on_ms is kept and adds up over short runs.
void ResetLubricating(outC_opCentralGrease *outC) {
  TON_reset_ValidatedFunctions(&outC->time_mode_timer);
  TON_reset_ValidatedFunctions(&outC->tact_error_timer);
  OnOffDelay_reset_ValidatedFunctions(&outC->tact_filter);
  FallingEdge_reset_digital(&outC->tact_edge);
  msg_put_IntInt_reset_QTX_Lib(&outC->tact_error_message);
}

}  // namespace

extern "C" {

// The millisecond accumulators are zeroed here and not in the reset, so a reset loses no part of a
// second. The level counts as good until a stored value or the switch says otherwise.
void opCentralGrease_init(outC_opCentralGrease *outC) {
  outC->mode = 0;
  outC->remaining_pulses = 0;
  outC->completed = 0;
  outC->manual = 0;
  outC->countdown = 0;
  outC->pump_on_s = 0;
  outC->fault_s = 0;
  outC->lubricating = kcg_false;
  outC->low_lubrications = 0;
  outC->low_level_s = 0;
  outC->total_low_level_s = 0;
  outC->level_ok = kcg_true;
  outC->pump = kcg_false;
  outC->lamp1 = outC->lamp2 = outC->lamp3 = kcg_false;
  outC->fitted = kcg_false;
  outC->cycle_time_min = 0;
  outC->pulses_at_start = 0;
  outC->countdown_work = 0;
  outC->pump_copy = kcg_false;
  outC->level_latch = kcg_true;
  outC->error = kcg_false;
  outC->button1_enabled = outC->button2_enabled = outC->button3_enabled = kcg_false;
  outC->key_copy = kcg_false;
  outC->low_level_h = 0.0f;
  outC->total_low_level_h = 0.0f;
  outC->pause_ms = outC->low_level_ms = outC->pump_on_ms = outC->fault_ms = 0.0f;
  outC->cycle_time = 0;
  outC->previous_pause = 0;
  outC->fault_level_latch = kcg_true;
  outC->previous_tact = 0;
  outC->previous_auto_start = kcg_false;
  outC->short_press_latch = kcg_false;
  outC->previous_hold = kcg_false;
  outC->previous_low_level_h = 0.0f;
  outC->fitted_state = CENTRAL_GREASE_NOT_FITTED;
  outC->fitted_entry = kcg_true;
  outC->fitted_sub_state = CENTRAL_GREASE_OPERATION;
  outC->operation_entry = kcg_true;
  outC->operation_sub_state = CENTRAL_GREASE_PAUSE;
  outC->lubricating_entry = kcg_true;
  outC->fault_entry = kcg_true;
  outC->init = kcg_true;
  msg_put_init_QTX_Lib(&outC->level_ok_again_message);
  RisingEdge_init_digital(&outC->healthy_edge);
  msg_put_IntInt_init_QTX_Lib(&outC->level_low_message);
  msg_put_IntInt_init_QTX_Lib(&outC->cycle_limit_message);
  msg_put_IntInt_init_QTX_Lib(&outC->tact_error_message);
  TON_init_ValidatedFunctions(&outC->level_set_timer);
  TON_init_ValidatedFunctions(&outC->level_clear_timer);
  TON_init_ValidatedFunctions(&outC->hold_timer);
  TON_init_ValidatedFunctions(&outC->time_mode_timer);
  TON_init_ValidatedFunctions(&outC->tact_error_timer);
  TON_init_ValidatedFunctions(&outC->level_low_timer);
  TON_init_ValidatedFunctions(&outC->fault_level_set_timer);
  TON_init_ValidatedFunctions(&outC->fault_level_clear_timer);
  sysTimer0_5_init(&outC->lamp_blink);
  sysTimer0_5_init(&outC->fault_blink);
  FallingEdge_init_digital(&outC->key_release);
  FallingEdge_init_digital(&outC->tact_edge);
  RisingEdge_init_digital(&outC->key_press);
  OnOffDelay_init_ValidatedFunctions(&outC->tact_filter);
  DispButton_init_Display(&outC->start_button);
  DispButton_init_Display(&outC->mode1_button);
  DispButton_init_Display(&outC->mode2_button);
  DispButton_init_Display(&outC->mode3_button);
}

// Outputs keep their values until the next cycle. That cycle sees init and fitted_entry and starts
// the operation afresh, which also ends a held fault.
void opCentralGrease_reset(outC_opCentralGrease *outC) {
  outC->init = kcg_true;
  outC->fitted_entry = kcg_true;
  outC->fault_entry = kcg_true;
  msg_put_reset_QTX_Lib(&outC->level_ok_again_message);
  RisingEdge_reset_digital(&outC->healthy_edge);
  ResetOperation(outC);
  ResetLubricating(outC);
}

// Each counter comes in as a stored value and goes out as the new one. The additions start from
// the input and not from the last output, so counting goes on only if the caller passes the
// outputs back in the next cycle.
void opCentralGrease(kcg_int stored_mode, kcg_int stored_remaining, kcg_int stored_completed, kcg_int stored_manual,
                     kcg_int stored_countdown, kcg_int stored_pump_on_s, kcg_int stored_fault_s,
                     kcg_bool external_start, kcg_int stored_low_lubrications, kcg_int stored_low_level_s,
                     kcg_int stored_total_low_level_s, kcg_bool stored_level_ok, kcg_bool external_fault,
                     kcg_bool count_blocked, kcg_bool count_blocked_2, kcg_bool count_allowed, kcg_bool level_switch,
                     kcg_int tact, kcg_bool grease_key, kcg_int pressed_key, kcg_int message_value,
                     kcg_bool count_forced, outC_opCentralGrease *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  outC->key_copy = grease_key;
  outC->fitted = CXCentralGrease;

  // A counter stepped by tact changes; no tact before a value of the last cycle exists.
  const bool tact_changed = !first && tact != outC->previous_tact;
  // Followed in every state, so a tact change during the pause is not taken for the first pulse of
  // the next run.
  outC->previous_tact = tact;

  // Fitted or not, decided at the start of the cycle.
  if (first || outC->fitted_state == CENTRAL_GREASE_NOT_FITTED) {
    // Both changes act in this same cycle, as the state is tested below. Becoming fitted arms the
    // entry, so unfitting and fitting again is one way out of the fault.
    if (CXCentralGrease) {
      outC->fitted_state = CENTRAL_GREASE_FITTED;
      outC->fitted_entry = kcg_true;
    } else {
      outC->fitted_state = CENTRAL_GREASE_NOT_FITTED;
    }
  } else if (!CXCentralGrease) {
    outC->fitted_state = CENTRAL_GREASE_NOT_FITTED;
  }

  if (outC->fitted_state == CENTRAL_GREASE_NOT_FITTED) {
    EndOperationMessages(message_value, outC);
    // The stored values pass through unlimited, apart from the countdown, so the counters survive
    // while central greasing is not fitted.
    outC->mode = stored_mode;
    outC->remaining_pulses = stored_remaining;
    outC->completed = stored_completed;
    outC->manual = stored_manual;
    outC->countdown = NotNegative(stored_countdown);
    outC->pump_on_s = stored_pump_on_s;
    outC->fault_s = stored_fault_s;
    outC->lubricating = external_start;
    outC->low_lubrications = stored_low_lubrications;
    outC->low_level_s = stored_low_level_s;
    outC->total_low_level_s = stored_total_low_level_s;
    outC->level_ok = stored_level_ok;
    outC->pump = outC->pump_copy = kcg_false;
    outC->lamp1 = outC->lamp2 = outC->lamp3 = kcg_false;
    outC->error = kcg_false;
    // These two keep their last values while not fitted; just the first cycle after a reset gives
    // them a defined start.
    if (first) {
      outC->countdown_work = 0;
      outC->level_latch = kcg_true;
    }
    // The division is done in double, which holds every 32-bit count exactly: 5400 s gives 1.5 h.
    outC->low_level_h = static_cast<kcg_real>(static_cast<double>(stored_low_level_s) / 3600.0);
    outC->total_low_level_h = static_cast<kcg_real>(static_cast<double>(stored_total_low_level_s) / 3600.0);
    return;
  }

  // Fitted. Counters that no operation can produce are limited into their ranges.
  const kcg_int pulses_per_cycle = NotNegative(CDCentrGrPulsesPerCycle);
  // A negative parameter was raised to 0 above, so the upper bound cannot fall below the lower
  // one. With 20 pulses per cycle a stored 500 becomes 20 and a stored -3 becomes 0.
  const kcg_int in_remaining = ctl_clamp_int(stored_remaining, 0, pulses_per_cycle);
  const kcg_int in_completed = NotNegative(stored_completed);
  const kcg_int in_manual = NotNegative(stored_manual);
  const kcg_int in_pump_on_s = NotNegative(stored_pump_on_s);
  const kcg_int in_fault_s = NotNegative(stored_fault_s);
  const kcg_int in_low_lubrications = NotNegative(stored_low_lubrications);
  const kcg_int in_low_level_s = NotNegative(stored_low_level_s);
  const kcg_int in_total_low_level_s = NotNegative(stored_total_low_level_s);

  // Runs once after a reset or a new fitting, before the sub-state is looked at, so a fault from
  // before does not go on.
  if (outC->fitted_entry) {
    outC->fitted_entry = kcg_false;
    outC->fitted_sub_state = CENTRAL_GREASE_OPERATION;
    outC->fault_entry = kcg_true;
    ResetOperation(outC);
    ResetLubricating(outC);
  }

  // Declared out here because the supervision after both branches reads it; in the fault state it
  // stays false.
  bool cycle_limit = false;
  if (outC->fitted_sub_state == CENTRAL_GREASE_OPERATION) {
    const bool entry = outC->operation_entry != 0;
    outC->operation_entry = kcg_false;

    // Level latch.
    TON_ValidatedFunctions(level_switch, CDCentrGrLevelOKDelay, &outC->level_set_timer);
    // The two timers see opposite inputs, so the latch moves only after the switch has kept one
    // position for the whole delay. A level that sloshes around the switch leaves the latch as it
    // is.
    TON_ValidatedFunctions(!level_switch, CDCentrGrLevelOKDelay, &outC->level_clear_timer);
    if (entry) {
      // The entry cycle takes the stored level, so a low level is still known after a restart
      // without waiting for the delay.
      outC->level_latch = stored_level_ok;
    } else if (outC->level_set_timer.out) {
      outC->level_latch = kcg_true;
    } else if (outC->level_clear_timer.out) {
      outC->level_latch = kcg_false;
    }
    const bool level_ok = outC->level_latch != 0;

    // Mode: buttons first, then a hold of the grease key steps it on.
    DispButton_Display(pressed_key, CENTRAL_GREASE_KEY_START, &outC->start_button);
    DispButton_Display(pressed_key, CENTRAL_GREASE_KEY_MODE1, &outC->mode1_button);
    DispButton_Display(pressed_key, CENTRAL_GREASE_KEY_MODE2, &outC->mode2_button);
    DispButton_Display(pressed_key, CENTRAL_GREASE_KEY_MODE3, &outC->mode3_button);
    // The cycle after a hold feeds the timer a false input and so restarts it. A key that stays
    // down steps the mode on about once a second.
    TON_ValidatedFunctions(grease_key && !outC->previous_hold, 1000, &outC->hold_timer);
    const bool hold = outC->hold_timer.out != 0;
    outC->previous_hold = hold;
    // A stored 0, as left by init, becomes mode 1, so the mode tests and the step below always
    // work on 1 to 3.
    const kcg_int stored = ctl_clamp_int(stored_mode, 1, 3);
    kcg_int mode = stored;
    // With a fixed mode both the buttons and the hold are ignored, and the limited stored mode
    // stays.
    if (!CXCentrGrFixMode) {
      if (outC->mode3_button.out) {
        mode = 3;
      } else if (outC->mode2_button.out) {
        mode = 2;
      } else if (outC->mode1_button.out) {
        mode = 1;
      } else if (hold) {
        // Steps round from the stored mode: 1, 2, 3 and back to 1.
        mode = stored == 3 ? 1 : stored + 1;
      }
    }
    outC->mode = mode;

    // Short press: a press that ends before it became a hold.
    RisingEdge_digital(grease_key, &outC->key_press);
    FallingEdge_digital(grease_key, &outC->key_release);
    // The press sets the latch and a hold clears it. The release after a hold therefore finds it
    // clear and starts no greasing, while a release within the hold time does.
    outC->short_press_latch = (outC->short_press_latch || outC->key_press.out) && !hold;
    const bool short_press = outC->key_release.out && outC->short_press_latch;

    // Pause length and countdown.
    outC->cycle_time = ModePause(mode);
    outC->cycle_time_min = outC->cycle_time / 60;
    // A low level replaces the pause of the mode by one fixed length. The result is never
    // negative, which the limit of the countdown and the start at 0 rely on.
    const kcg_int pause = NotNegative(level_ok ? outC->cycle_time : static_cast<kcg_int>(CENTRAL_GREASE_PAUSE_LOW));
    // The first cycle after a reset continues the stored countdown: the pause of the last cycle
    // is not known then, and restarting would let a machine that runs less than a pause between
    // power cycles never be greased.
    const bool pause_changed = !first && pause != outC->previous_pause;
    // Stored after the comparison above; the other way round no change would ever be seen.
    outC->previous_pause = pause;
    kcg_int countdown;
    // The reload comes one cycle after an automatic or manual start, so the starting cycle itself
    // still shows the old countdown. From then on the countdown also runs during greasing: the
    // pause is measured from start to start. A run begun by external_start alone does not reload
    // it.
    if (outC->previous_auto_start) {
      countdown = pause;
    } else if (pause_changed) {
      // A new length, through the mode or through the level, starts the pause over in full.
      countdown = pause;
    } else {
      countdown = ctl_clamp_int(stored_countdown, 0, pause);
      // Forced counting overrides all three other conditions, but a countdown at 0 stays there.
      const bool counting = ((!count_blocked && count_allowed && !count_blocked_2) || count_forced) && countdown > 0;
      if (counting) {
        // Called only while counting, so a blocked time adds nothing and the fraction collected so
        // far waits in pause_ms.
        const kcg_int seconds = FullSeconds(&outC->pause_ms);
        // A long cycle can bring more seconds than are left: 5 s on a countdown of 3 gives 0, not
        // -2.
        countdown = seconds >= countdown ? 0 : countdown - seconds;
      }
    }
    outC->countdown = outC->countdown_work = countdown;

    // Tests the stored count, so the run that reaches the limit is still completed and the block
    // acts from the next cycle on. A good level lifts it at once.
    cycle_limit = !level_ok && in_low_lubrications >= CDCentrGrCyclesOnLowLvl;
    outC->pulses_at_start = pulses_per_cycle;

    kcg_int remaining = in_remaining;
    kcg_int completed = in_completed;
    kcg_int manual = in_manual;
    kcg_int pump_on_s = in_pump_on_s;
    bool done = false;
    bool tact_error = false;
    bool lubricating = false;
    bool auto_start = false;
    if (outC->operation_sub_state == CENTRAL_GREASE_PAUSE) {
      outC->pump = kcg_false;
      const bool manual_start = level_ok && (short_press || outC->start_button.out);
      // A manual start needs a good level. The countdown also starts runs at a low level, until
      // the cycle limit stops them. The limit never blocks a manual start, as it is false at a
      // good level.
      auto_start = (manual_start || countdown == 0) && !cycle_limit;
      // external_start alone leaves the stored remainder, so a run with 4 pulses left goes on from
      // 4 instead of from a full cycle.
      if (auto_start) remaining = pulses_per_cycle;
      if (manual_start) manual = ctl_wrap_add(in_manual, 1);
      if (external_start || auto_start) {
        // The run begins in the next cycle; in this one the pump is still off.
        outC->operation_sub_state = CENTRAL_GREASE_LUBRICATING;
        outC->lubricating_entry = kcg_true;
      }
    } else {
      if (outC->lubricating_entry) {
        outC->lubricating_entry = kcg_false;
        ResetLubricating(outC);
      }
      outC->pump = kcg_true;
      lubricating = true;
      bool seen;
      if (CXCentrGrTactInpDigitalFE) {
        // One pulse is one fall of the filtered signal, so short flickers of the input do not
        // count.
        OnOffDelay_ValidatedFunctions(tact == 1, 1500, &outC->tact_filter);
        FallingEdge_digital(outC->tact_filter.out, &outC->tact_edge);
        seen = outC->tact_edge.out != 0;
      } else {
        // Each cycle with a new tact value counts as one pulse, however large the step: from 7 to
        // 9 is one.
        seen = tact_changed;
      }
      // In time mode the run ends by its timer alone, so tacts leave the remainder unchanged.
      const bool counted = seen && !CXCentrGrTimeMode;
      if (counted && remaining > 0) remaining = remaining - 1;
      if (CXCentrGrTimeMode) {
        TON_ValidatedFunctions(kcg_true, PresetMs(CDCentrGrTimeModeTOn), &outC->time_mode_timer);
        done = outC->time_mode_timer.out != 0;
      } else {
        // A run entered with no pulses left ends in its first cycle and is still counted as
        // completed.
        done = remaining == 0;
      }
      if (done) completed = ctl_wrap_add(in_completed, 1);
      // FullSeconds is called just while the pump runs, so pump_on_ms collects pump time and
      // nothing else.
      pump_on_s = ctl_wrap_add(in_pump_on_s, FullSeconds(&outC->pump_on_ms));
      // Each counted pulse makes the input false for one cycle and so restarts the time. The error
      // means that the gap since the last pulse grew too long, not that the whole run did.
      TON_ValidatedFunctions(!counted, PresetMs(CDCentrGrDelay4TactErr), &outC->tact_error_timer);
      tact_error = outC->tact_error_timer.out != 0;
      msg_put_IntInt_QTX_Lib(tact_error, CENTRAL_GREASE_MSG_TACT_ERROR, group_applicat_QTX_Lib,
                             subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, message_value, 0,
                             &outC->tact_error_message);
      // The pump output stays on for the rest of this cycle; the pause branch switches it off in
      // the next one.
      if (done) outC->operation_sub_state = CENTRAL_GREASE_PAUSE;
    }
    outC->previous_auto_start = auto_start;
    outC->pump_copy = outC->pump;
    outC->remaining_pulses = remaining;
    outC->completed = completed;
    outC->manual = manual;
    outC->pump_on_s = pump_on_s;
    outC->fault_s = in_fault_s;
    // Falls in the cycle that finishes the run, one cycle before the pump does.
    outC->lubricating = lubricating && !done;

    // Counts finished runs in a row at a low level. With a limit of 3, the third such run stores 3
    // and the next cycle reports the cycle limit. One cycle with a good level sets the count back
    // to 0.
    if (level_ok) {
      outC->low_lubrications = 0;
    } else if (done) {
      outC->low_lubrications = ctl_wrap_add(in_low_lubrications, 1);
    } else {
      outC->low_lubrications = in_low_lubrications;
    }
    outC->error = cycle_limit;
    outC->level_ok = outC->level_latch;

    // Lamps: steady in the pause, blinking while lubricating; in pulse mode the other two show a
    // low level.
    sysTimer0_5(&outC->lamp_blink);
    const bool signal = lubricating ? outC->lamp_blink.out != 0 : true;
    if (CXCentrGrTimeMode) {
      outC->lamp1 = outC->lamp3 = signal;
      outC->lamp2 = kcg_false;
    } else {
      // With mode 2 and a good level only lamp 2 is lit. At a low level lamps 1 and 3 join it and
      // stay steady, even while lamp 2 blinks.
      outC->lamp1 = mode == 1 ? signal : !level_ok;
      outC->lamp2 = mode == 2 ? signal : !level_ok;
      outC->lamp3 = mode == 3 ? signal : !level_ok;
    }
    // With a fixed mode only the button of the selected mode stays enabled.
    outC->button1_enabled = mode == 1 || !CXCentrGrFixMode;
    outC->button2_enabled = mode == 2 || !CXCentrGrFixMode;
    outC->button3_enabled = mode == 3 || !CXCentrGrFixMode;

    // The extra 200 ms let the message follow the level latch, which falls after the plain delay.
    // At the cycle limit the timer input goes false, so this message gives way to the cycle-limit
    // one.
    TON_ValidatedFunctions(!level_switch && !cycle_limit, DelayPlus(CDCentrGrLevelOKDelay, 200),
                           &outC->level_low_timer);
    msg_put_IntInt_QTX_Lib(outC->level_low_timer.out, CENTRAL_GREASE_MSG_LEVEL_LOW, group_applicat_QTX_Lib,
                           subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, message_value, 0,
                           &outC->level_low_message);
    msg_put_IntInt_QTX_Lib(cycle_limit, CENTRAL_GREASE_MSG_CYCLE_LIMIT, group_applicat_QTX_Lib,
                           subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, message_value, 0,
                           &outC->cycle_limit_message);

    // Acts from the next cycle on; the outputs of this cycle are still those of the operation. It
    // also wins over a run that finished in this same cycle.
    if (external_fault || tact_error) outC->fitted_sub_state = CENTRAL_GREASE_FAULT;
  } else {
    // Fault: held until central greasing is unfitted or the module resets.
    EndOperationMessages(message_value, outC);
    const bool entry = outC->fault_entry != 0;
    outC->fault_entry = kcg_false;
    // The fault is left only by way of a new fitted entry, which arms this flag again, so every
    // fault starts with fresh timers.
    if (entry) {
      TON_reset_ValidatedFunctions(&outC->fault_level_set_timer);
      TON_reset_ValidatedFunctions(&outC->fault_level_clear_timer);
      sysTimer0_5_reset(&outC->fault_blink);
    }
    TON_ValidatedFunctions(level_switch, 60000, &outC->fault_level_set_timer);
    TON_ValidatedFunctions(!level_switch, 60000, &outC->fault_level_clear_timer);
    if (entry) {
      // As in the operation, the entry cycle starts from the stored level; after that the switch
      // must hold one position for 60 s to change it.
      outC->fault_level_latch = stored_level_ok;
    } else if (outC->fault_level_set_timer.out) {
      outC->fault_level_latch = kcg_true;
    } else if (outC->fault_level_clear_timer.out) {
      outC->fault_level_latch = kcg_false;
    }
    sysTimer0_5(&outC->fault_blink);
    outC->pump = outC->pump_copy = kcg_false;
    outC->lamp1 = outC->lamp2 = outC->lamp3 = outC->fault_blink.out;
    outC->error = kcg_true;
    outC->mode = stored_mode;
    outC->remaining_pulses = in_remaining;
    outC->completed = in_completed;
    outC->manual = in_manual;
    // The countdown stands still during the fault, as do the greasing counters. Fault time and,
    // further down, low-level time go on.
    outC->countdown = NotNegative(stored_countdown);
    outC->pump_on_s = in_pump_on_s;
    outC->fault_s = ctl_wrap_add(in_fault_s, FullSeconds(&outC->fault_ms));
    outC->lubricating = kcg_false;
    outC->low_lubrications = in_low_lubrications;
    outC->level_ok = outC->fault_level_latch;
  }

  // Low-level supervision in both fitted states.
  const bool healthy = outC->level_ok && !outC->error;
  kcg_int seconds = 0;
  // Inside the operation the error is the cycle limit, so a low level alone counts no time yet. In
  // the fault state each cycle with count_allowed counts.
  if (count_allowed && (outC->error || cycle_limit)) seconds = FullSeconds(&outC->low_level_ms);
  // This time goes back to 0 once all is well again, while the total below keeps growing. Between
  // the two, with a low level but no error, the value is held.
  outC->low_level_s = healthy ? 0 : ctl_wrap_add(in_low_level_s, seconds);
  outC->total_low_level_s = ctl_wrap_add(in_total_low_level_s, seconds);
  outC->low_level_h = static_cast<kcg_real>(static_cast<double>(outC->low_level_s) / 3600.0);
  outC->total_low_level_h = static_cast<kcg_real>(static_cast<double>(outC->total_low_level_s) / 3600.0);
  RisingEdge_digital(healthy, &outC->healthy_edge);
  // The stored seconds still hold the time before this cycle cleared it, so a start without an
  // earlier low-level time gives no message.
  msg_put_QTX_Lib(outC->healthy_edge.out && stored_low_level_s > 0, CENTRAL_GREASE_MSG_LEVEL_OK_AGAIN,
                  group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib, priority_06_notice_QTX_Lib,
                  outC->previous_low_level_h, outC->total_low_level_h, &outC->level_ok_again_message);
  // Stored after the message: low_level_h is already 0 in the cycle that reports the recovery, so
  // the message takes its duration from the cycle before.
  outC->previous_low_level_h = outC->low_level_h;
}

}  // extern "C"
