// Engine automatic stop.
//
// Initial -> Supervise (engine runs: MinRun, then Counting the idle time) -> Stopping (WaitPermit,
// then StopCommanded) -> Stopped (RestartArmed or NoRestart) -> Restarting (start request for at
// most 20 s) -> Supervise. Each cycle the strong transitions of the state selected at the end of
// the previous cycle are evaluated first; the weak ones decide the next cycle's state only when
// no strong transition fired.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/opEngineAutoStopSM.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// The three nested machines share the same two codes but each has its own field, so a code has a
// meaning only together with supervise_sub, stopping_sub or stopped_sub.
constexpr kcg_int kMinRun = AUTOSTOP_SUB_FIRST, kCounting = AUTOSTOP_SUB_SECOND;
constexpr kcg_int kWaitPermit = AUTOSTOP_SUB_FIRST, kStopCommanded = AUTOSTOP_SUB_SECOND;
constexpr kcg_int kRestartArmed = AUTOSTOP_SUB_FIRST, kNoRestart = AUTOSTOP_SUB_SECOND;
constexpr kcg_int kEditTimeoutMs = 10000;
constexpr kcg_int kRepeatMs = 300;

// Entry into a state with reset: its nested machine starts anew, with its timers and counter.
void Enter(outC_opEngineAutoStopSM *outC) {
  switch (outC->state) {
    case AUTOSTOP_SUPERVISE:
      outC->supervise_sub = kMinRun;
      TON_reset_ValidatedFunctions(&outC->min_run_timer);
      Counter_reset_pwlinear_int(&outC->idle_counter);
      break;
    case AUTOSTOP_STOPPING: outC->stopping_sub = kWaitPermit; break;
    case AUTOSTOP_STOPPED: outC->stopped_sub = kRestartArmed; break;
    case AUTOSTOP_RESTARTING:
      TON_reset_ValidatedFunctions(&outC->restart_timer);
      // Marks the first cycle of a start attempt, so that the state's body counts the attempt
      // once.
      outC->restarting_reset = kcg_true;
      break;
    default: break;
  }
}

// Called after the state's body and before the weak transitions, so the code names the state that
// acted in this cycle, including a nested change made in it.
kcg_int StateCode(const outC_opEngineAutoStopSM *outC) {
  switch (outC->state) {
    case AUTOSTOP_INITIAL: return 10;
    case AUTOSTOP_SUPERVISE: return outC->supervise_sub == kMinRun ? 25 : 20;
    case AUTOSTOP_STOPPING: return outC->stopping_sub == kWaitPermit ? 30 : 35;
    case AUTOSTOP_STOPPED: return outC->stopped_sub == kRestartArmed ? 40 : 90;
    default: return 60;
  }
}

kcg_int Largest(kcg_int a, kcg_int b, kcg_int c) {
  const kcg_int ab = a > b ? a : b;
  return ab > c ? ab : c;
}

}  // namespace

extern "C" {

void opEngineAutoStopSM_init(outC_opEngineAutoStopSM *outC) {
  outC->idle_time_store = 0;
  outC->switch_store = kcg_true;
  outC->counter_store = 0;
  outC->not_supervising = kcg_true;
  outC->stop_command = kcg_true;
  outC->start_request = kcg_true;
  outC->change_pending = kcg_true;
  outC->auto_stop_mode = kcg_true;
  outC->start_stop_mode = kcg_true;
  outC->shown_on = kcg_true;
  outC->switch_shown = kcg_true;
  outC->switch_pending = kcg_true;
  outC->idle_time_edited = 0;
  outC->idle_time_min = 0;
  outC->idle_time_max = 0;
  outC->time_pending = kcg_true;
  outC->status_symbol = 0;
  outC->remaining_s = 0;
  outC->stopping_command = kcg_true;
  outC->state_code = 0;
  outC->init = kcg_true;
  outC->state = AUTOSTOP_INITIAL;
  outC->state_reset = kcg_true;
  outC->stopping_sub = kWaitPermit;
  outC->stopped_sub = kRestartArmed;
  outC->supervise_sub = kMinRun;
  outC->restarting_reset = kcg_true;
  outC->presence = kcg_true;
  outC->restart_count = 0;
  outC->previous_remaining_s = 0;
  TON_init_ValidatedFunctions(&outC->restart_timer);
  Counter_init_pwlinear_int(&outC->idle_counter);
  SetBoolValue_init_Display(&outC->switch_editor);
  DispButton_init_Display(&outC->switch_button);
  SetNumValue_init_Display_int(&outC->time_editor);
  DispButtonwithHold_init_Display(&outC->time_up);
  DispButtonwithHold_init_Display(&outC->time_down);
  TON_init_ValidatedFunctions(&outC->min_run_timer);
}

// Leaves the state field alone: the init flag makes the next call select Initial, with the driver
// taken as present and no restarts counted.
void opEngineAutoStopSM_reset(outC_opEngineAutoStopSM *outC) {
  outC->init = kcg_true;
  outC->restarting_reset = kcg_true;
  TON_reset_ValidatedFunctions(&outC->restart_timer);
  Counter_reset_pwlinear_int(&outC->idle_counter);
  SetBoolValue_reset_Display(&outC->switch_editor);
  DispButton_reset_Display(&outC->switch_button);
  SetNumValue_reset_Display_int(&outC->time_editor);
  DispButtonwithHold_reset_Display(&outC->time_up);
  DispButtonwithHold_reset_Display(&outC->time_down);
  TON_reset_ValidatedFunctions(&outC->min_run_timer);
}

// The numbered steps do not run in numerical order, and the order matters. Limits and editors come
// before the state's body, which needs the edited idle time. The status symbol needs the body's
// inhibited flag, and the weak transitions need its idle time and nested state.
void opEngineAutoStopSM(kcg_int stored_idle_time, kcg_bool stored_switch, kcg_int stored_counter,
                        kcg_bool edit_mode, kcg_bool stop_inhibit, kcg_bool engine_running, kcg_real supply_voltage,
                        kcg_bool stop_allowed, kcg_bool stop_permitted, kcg_bool door_open,
                        kcg_bool driver_activity, kcg_bool external_start, kcg_bool external_stop,
                        kcg_int pressed_key, outC_opEngineAutoStopSM *outC) {
  const bool running = engine_running != 0;
  // 1. State of the previous cycle and the driver-presence latch.
  bool entered = false;
  if (outC->init) {
    outC->init = kcg_false;
    outC->state = AUTOSTOP_INITIAL;
    outC->state_reset = kcg_false;
    outC->presence = kcg_true;
    outC->restart_count = 0;
    outC->previous_remaining_s = 0;
  } else {
    // Activity sets the latch only while the engine runs, and it then holds without further
    // activity. An open door clears it and wins over activity in the same cycle.
    outC->presence = (outC->presence || (running && driver_activity)) && !door_open;
    entered = outC->state_reset != 0;
  }
  // Has to be cleared before Enter and go_strong, since either may set it again for this cycle.
  outC->restarting_reset = kcg_false;
  // Carries out the entry that a weak transition decided at the end of the previous cycle.
  if (entered) Enter(outC);

  // 2. Strong transitions.
  bool strong = false;
  // Enters the target at once, so the body below already runs in the new state. The flag keeps the
  // weak transitions from leaving that state in the same cycle.
  auto go_strong = [&](kcg_int target) {
    outC->state = target;
    Enter(outC);
    strong = true;
  };
  if (outC->state == AUTOSTOP_INITIAL) {
    if (running) {
      go_strong(AUTOSTOP_SUPERVISE);
    } else if (external_start) {
      go_strong(AUTOSTOP_RESTARTING);
    }
  } else if ((outC->state == AUTOSTOP_STOPPED || outC->state == AUTOSTOP_RESTARTING) && running) {
    // A running engine ends Stopped or Restarting however it was started. The minimum run time
    // then begins anew.
    go_strong(AUTOSTOP_SUPERVISE);
  }

  // 3. Variants: exactly one of the two enables.
  const bool auto_stop = CXEngAutoStopEnable && !CXEngStartStoppEnable;
  // With both parameters set, or neither, both variants are off: mode is false, the status symbol
  // is 0 and no idle time is counted.
  const bool start_stop = CXEngStartStoppEnable && !CXEngAutoStopEnable;
  const bool mode = auto_stop || start_stop;
  const bool active = mode && (CXEngAutoStopAlwOn || stored_switch);
  outC->auto_stop_mode = auto_stop;
  outC->start_stop_mode = start_stop;

  // 6. Idle time limits.
  const kcg_int step = auto_stop ? 60000 : 10000;
  // The minimum is at least one step. With 0 minutes and 30 seconds configured, automatic stop
  // gets 60000 ms from its step, start-stop gets 30000 ms.
  outC->idle_time_min = Largest(step, ctl_wrap_mul(60000, CDEngAutoStopMinutesMin),
                                ctl_wrap_mul(1000, CDEngAutoStopSecondsMin));
  // A maximum below the minimum (0: not set) would store an idle time of 0, a stop at once: the
  // minimum is then the maximum as well.
  outC->idle_time_max = Largest(outC->idle_time_min, ctl_wrap_mul(60000, CDEngAutoStopMinutesMax), 0);

  // 7. Display editors.
  DispButtonwithHold_Display(pressed_key, AUTOSTOP_KEY_TIME_UP, kRepeatMs, &outC->time_up);
  DispButtonwithHold_Display(pressed_key, AUTOSTOP_KEY_TIME_DOWN, kRepeatMs, &outC->time_down);
  // The stored time is first rounded down to a whole step: 95000 ms becomes 60000 with a step of
  // 60000, and 90000 with a step of 10000.
  SetNumValue_Display_int((stored_idle_time / step) * step, edit_mode, kcg_false, outC->time_up.out,
                          outC->time_down.out, step, 1000, kEditTimeoutMs, outC->idle_time_min, outC->idle_time_max,
                          &outC->time_editor);
  outC->idle_time_store = outC->time_editor.out;
  outC->idle_time_edited = outC->time_editor.edited;
  outC->time_pending = outC->time_editor.change_pending;
  DispButton_Display(pressed_key, AUTOSTOP_KEY_SWITCH, &outC->switch_button);
  SetBoolValue_Display(stored_switch, edit_mode, kcg_false, outC->switch_button.out, kEditTimeoutMs,
                       &outC->switch_editor);
  outC->switch_store = outC->switch_editor.out;
  outC->switch_pending = outC->switch_editor.change_pending;
  outC->change_pending = outC->switch_pending || outC->time_pending;

  // 4. The active state's body.
  bool inhibited = false;
  bool no_restart_entered = false;
  kcg_int idle_elapsed = 0;
  outC->not_supervising = kcg_true;
  outC->stopping_command = kcg_false;
  outC->start_request = kcg_false;
  // Holds the last value. Only Supervise computes it anew, once it is counting.
  kcg_int remaining = outC->previous_remaining_s;
  switch (outC->state) {
    case AUTOSTOP_INITIAL: inhibited = true; break;
    case AUTOSTOP_SUPERVISE:
      outC->not_supervising = kcg_false;
      if (outC->supervise_sub == kMinRun) {
        TON_ValidatedFunctions(engine_running, CDEngStartStopMinTime, &outC->min_run_timer);
        if (outC->min_run_timer.out) {
          outC->supervise_sub = kCounting;
          Counter_reset_pwlinear_int(&outC->idle_counter);
        }
      }
      // Tested again instead of using an else, so that the cycle in which the minimum run time
      // ends already counts idle time.
      if (outC->supervise_sub == kMinRun) {
        inhibited = true;
      } else {
        // The driver's absence inhibits the stop only if CXEngAutoStopInhOnDoor is set.
        inhibited = stop_inhibit || !stop_allowed || (CXEngAutoStopInhOnDoor && !outC->presence);
        // 9. The idle counter restarts whenever the function is not active or inhibited.
        Counter_pwlinear_int(ProcessCycleTime_QTX_Lib(), !active || inhibited, &outC->idle_counter);
        idle_elapsed = outC->idle_counter.count;
        // Milliseconds to whole seconds, cut off: 300000 - 60500 = 239500 gives 239.
        remaining = ctl_wrap_sub(outC->time_editor.out, idle_elapsed) / 1000;
        // The restarts are given back only after the minimum run time. An engine that starts and
        // dies before that keeps its count, so repeated short starts still reach the limit.
        outC->restart_count = 0;
      }
      break;
    case AUTOSTOP_STOPPING:
      // Permission takes effect in the same cycle. Once commanded, the stop stays commanded even
      // if the permission goes away, until the state is left.
      if (outC->stopping_sub == kWaitPermit && stop_permitted) outC->stopping_sub = kStopCommanded;
      outC->stopping_command = outC->stopping_sub == kStopCommanded;
      break;
    case AUTOSTOP_STOPPED:
      // Gives up restarting when the attempts are used up, the driver is absent or the variant is
      // not start-stop. An external start holds this off, so it can restart the engine in these
      // cases too.
      if (outC->stopped_sub == kRestartArmed && !external_start &&
          (outC->restart_count >= AUTOSTOP_MAX_RESTARTS || !outC->presence || !start_stop)) {
        outC->stopped_sub = kNoRestart;
        no_restart_entered = true;
      }
      break;
    default:  // AUTOSTOP_RESTARTING
      outC->start_request = kcg_true;
      if (outC->restarting_reset) outC->restart_count = ctl_wrap_add(outC->restart_count, 1);
      break;
  }
  outC->stop_command = outC->stopping_command;
  outC->remaining_s = remaining;
  outC->previous_remaining_s = remaining;

  // 5. The auto-stop counter counts the cycle in which an automatic stop completes.
  outC->counter_store =
      (outC->state == AUTOSTOP_STOPPING && !running) ? ctl_wrap_add(stored_counter, 1) : stored_counter;

  // 8. Status symbol.
  if (!active) {
    outC->status_symbol = 0;
  } else if (auto_stop) {
    // The flag is set only in Initial and Supervise, so Stopping, Stopped and Restarting show the
    // symbol for not inhibited.
    outC->status_symbol = inhibited ? 1 : 2;
  } else if (outC->state == AUTOSTOP_STOPPED && outC->stopped_sub == kNoRestart) {
    outC->status_symbol = 12;
  } else {
    outC->status_symbol = inhibited ? 13 : 10;
  }

  // 11. Switch display.
  if (CXEngAutoStopAlwOn) {
    // With the function always on there is nothing to switch, so the switch is hidden and the
    // display shows only whether a variant is enabled.
    outC->shown_on = mode;
    outC->switch_shown = kcg_false;
  } else {
    outC->switch_shown = mode;
    outC->shown_on = outC->switch_editor.edited && mode;
  }
  outC->state_code = StateCode(outC);

  // 12. Weak transitions.
  kcg_int next = outC->state;
  if (!strong) {
    switch (outC->state) {
      case AUTOSTOP_SUPERVISE:
        // An engine that stops without a command goes straight to Stopped. It bypasses Stopping,
        // so the auto-stop counter does not count it.
        if (!running) {
          next = AUTOSTOP_STOPPED;
        } else if (external_stop || idle_elapsed >= outC->time_editor.out) {
          // An external stop also passes through Stopping and waits there for the permission. It
          // works during the minimum run time too, while idle_elapsed is still 0.
          next = AUTOSTOP_STOPPING;
        }
        break;
      case AUTOSTOP_STOPPING:
        // Leaving in the first cycle without a running engine also limits the counter to one count
        // per stop.
        if (!running) next = AUTOSTOP_STOPPED;
        break;
      case AUTOSTOP_STOPPED:
        // NaN compares false: an unknown voltage never restarts the engine.
        if (outC->stopped_sub == kRestartArmed &&
            (external_start || driver_activity || supply_voltage <= CREngStartStopBattMinV)) {
          // Any one of the three is enough. A supply voltage at or below the limit restarts the
          // engine without any action by the driver.
          next = AUTOSTOP_RESTARTING;
        } else if (outC->stopped_sub == kNoRestart && !no_restart_entered && outC->presence && external_start) {
          // Only re-arms, the restart itself follows in the next cycle. If the external start has
          // gone by then and a reason against restarting remains, the body falls back to
          // NoRestart.
          outC->stopped_sub = kRestartArmed;
        }
        break;
      case AUTOSTOP_RESTARTING:
        TON_ValidatedFunctions(kcg_true, AUTOSTOP_RESTART_TIME_MS, &outC->restart_timer);
        // Stopped is entered armed again, so a further attempt is possible until its check of
        // restart_count ends the series.
        if (outC->restart_timer.out || external_stop) next = AUTOSTOP_STOPPED;
        break;
      default: break;
    }
  }
  // Only a change of the outer state asks for an entry. A change of stopped_sub alone must not,
  // since Enter would overwrite it.
  outC->state_reset = next != outC->state;
  outC->state = next;
}

}  // extern "C"
