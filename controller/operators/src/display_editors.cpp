// Display buttons, setting editors and keyboard LED feedback.
#include "operators/display_editors.h"

#include "operators/numeric.h"
#include "operators/vectors.h"

namespace {

// A second of holding before a held button starts repeating.
constexpr kcg_int kHoldBeforeRepeatMs = 1000;

// Turns a level into a pulse of one cycle. The edge takes its first input after an init or reset
// as history, so a button already held at that moment gives no pulse until it is released and
// pressed again.
void ButtonPulse(bool pressed, outC_DispButton_Display *outC) {
  RisingEdge_digital(pressed, &outC->press_edge);
  outC->out = outC->press_edge.out;
}

// Gives one pulse per hold: the timer output turns true once the button has been held for
// hold_time, and the edge keeps only the cycle in which that happens. The timer must run before
// the edge, or the pulse would come a cycle late.
void HeldButtonPulse(bool pressed, kcg_int hold_time, outC_DispButtonwithOn_Display *outC) {
  TON_ValidatedFunctions(pressed, hold_time, &outC->hold_timer);
  RisingEdge_digital(outC->hold_timer.out, &outC->held_edge);
  outC->out = outC->held_edge.out;
}

// Pulses at once on the press, then repeatedly while the button stays down. With a repeat_time of
// 200 the first repeat comes about 1200 ms after the press, the 1000 ms hold plus one repeat
// interval, and later ones follow about 200 ms apart.
void RepeatingButton(bool pressed, kcg_int repeat_time, outC_DispButtonwithHold_Display *outC) {
  TON_ValidatedFunctions(pressed, kHoldBeforeRepeatMs, &outC->hold_timer);
  // Reads the pulse of the previous cycle. The init flag masks it in the first cycle, because a
  // reset leaves the old repeat_pulse standing.
  const bool allowed = outC->init || !outC->repeat_pulse;
  outC->init = kcg_false;
  // The pulse restarts the repeat timer through one cycle with its input false.
  TON_ValidatedFunctions(allowed && outC->hold_timer.out, repeat_time, &outC->repeat_timer);
  outC->repeat_pulse = outC->repeat_timer.out;
  RisingEdge_digital(pressed, &outC->press_edge);
  outC->out = outC->repeat_pulse || outC->press_edge.out;
}

void ButtonInit(outC_DispButton_Display *outC) {
  outC->out = kcg_false;
  RisingEdge_init_digital(&outC->press_edge);
}

void HeldButtonInit(outC_DispButtonwithOn_Display *outC) {
  outC->out = kcg_false;
  RisingEdge_init_digital(&outC->held_edge);
  TON_init_ValidatedFunctions(&outC->hold_timer);
}

// A reset leaves out as it was; the next cycle call overwrites it.
void HeldButtonReset(outC_DispButtonwithOn_Display *outC) {
  RisingEdge_reset_digital(&outC->held_edge);
  TON_reset_ValidatedFunctions(&outC->hold_timer);
}

void RepeatingButtonInit(outC_DispButtonwithHold_Display *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->repeat_pulse = kcg_false;
  RisingEdge_init_digital(&outC->press_edge);
  TON_init_ValidatedFunctions(&outC->repeat_timer);
  TON_init_ValidatedFunctions(&outC->hold_timer);
}

void RepeatingButtonReset(outC_DispButtonwithHold_Display *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->press_edge);
  TON_reset_ValidatedFunctions(&outC->repeat_timer);
  TON_reset_ValidatedFunctions(&outC->hold_timer);
}

// An editor's time-out: never with a time-out of 0 or less.
bool TimedOut(bool running, kcg_int timeout, outC_TON_ValidatedFunctions *timer) {
  // Returns before the timer is called, so the timer state stands still while the time-out is
  // switched off.
  if (timeout <= 0) return false;
  TON_ValidatedFunctions(running, timeout, timer);
  return timer->out != 0;
}

}  // namespace

extern "C" {

void DispButton_init_Display(outC_DispButton_Display *outC) { ButtonInit(outC); }
void DispButton_reset_Display(outC_DispButton_Display *outC) { RisingEdge_reset_digital(&outC->press_edge); }
void DispButton_Display(kcg_int pressed_key, kcg_int button_code, outC_DispButton_Display *outC) {
  ButtonPulse(pressed_key == button_code, outC);
}

void DispButton1_init_Display(outC_DispButton1_Display *outC) { ButtonInit(outC); }
void DispButton1_reset_Display(outC_DispButton1_Display *outC) { RisingEdge_reset_digital(&outC->press_edge); }
// The key match and extra_press are joined into one level before the edge, so pressing one while
// the other is already held gives no second pulse.
void DispButton1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code,
                         outC_DispButton1_Display *outC) {
  ButtonPulse(pressed_key == button_code || extra_press, outC);
}

void DispButtonwithOn_init_Display(outC_DispButtonwithOn_Display *outC) { HeldButtonInit(outC); }
void DispButtonwithOn_reset_Display(outC_DispButtonwithOn_Display *outC) { HeldButtonReset(outC); }
void DispButtonwithOn_Display(kcg_int pressed_key, kcg_int button_code, kcg_int hold_time,
                              outC_DispButtonwithOn_Display *outC) {
  HeldButtonPulse(pressed_key == button_code, hold_time, outC);
}

void DispButtonwithOn1_init_Display(outC_DispButtonwithOn1_Display *outC) { HeldButtonInit(outC); }
void DispButtonwithOn1_reset_Display(outC_DispButtonwithOn1_Display *outC) { HeldButtonReset(outC); }
// The hold is timed on the joined level: changing from the key to extra_press without a gap counts
// as one continuous hold.
void DispButtonwithOn1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code, kcg_int hold_time,
                               outC_DispButtonwithOn1_Display *outC) {
  HeldButtonPulse(pressed_key == button_code || extra_press, hold_time, outC);
}

void DispButtonwithHold_init_Display(outC_DispButtonwithHold_Display *outC) { RepeatingButtonInit(outC); }
void DispButtonwithHold_reset_Display(outC_DispButtonwithHold_Display *outC) { RepeatingButtonReset(outC); }
void DispButtonwithHold_Display(kcg_int pressed_key, kcg_int button_code, kcg_int repeat_time,
                                outC_DispButtonwithHold_Display *outC) {
  RepeatingButton(pressed_key == button_code, repeat_time, outC);
}

void DispButtonwithHold1_init_Display(outC_DispButtonwithHold1_Display *outC) { RepeatingButtonInit(outC); }
void DispButtonwithHold1_reset_Display(outC_DispButtonwithHold1_Display *outC) { RepeatingButtonReset(outC); }
void DispButtonwithHold1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code,
                                 kcg_int repeat_time, outC_DispButtonwithHold1_Display *outC) {
  RepeatingButton(pressed_key == button_code || extra_press, repeat_time, outC);
}

void SetBoolValue_init_Display(outC_SetBoolValue_Display *outC) {
  outC->out = kcg_false;
  outC->edited = kcg_false;
  outC->change_pending = kcg_false;
  outC->init = kcg_true;
  FallingEdge_init_digital(&outC->accept_edge);
  RisingEdge_init_digital(&outC->toggle_edge);
  TON_init_ValidatedFunctions(&outC->timeout_timer);
}

// The old edited and change_pending values stay in place. The init flag makes the next cycle
// ignore both and start again from current.
void SetBoolValue_reset_Display(outC_SetBoolValue_Display *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->accept_edge);
  RisingEdge_reset_digital(&outC->toggle_edge);
  TON_reset_ValidatedFunctions(&outC->timeout_timer);
}

// Keeps a draft in edited that the toggle key flips, while out follows current. Releasing accept
// puts the draft on out for one cycle only, so the caller has to take it over then. With current
// false, a key press makes edited true and out stays false; out turns true in the cycle in which
// accept is released.
void SetBoolValue_Display(kcg_bool current, kcg_bool accept, kcg_bool cancel, kcg_bool toggle_key, kcg_int timeout,
                          outC_SetBoolValue_Display *outC) {
  RisingEdge_digital(toggle_key, &outC->toggle_edge);
  // change_pending still holds the result of the previous cycle here, so the time-out runs only
  // while a draft differs from the output.
  const bool timed_out = TimedOut(!outC->init && outC->change_pending, timeout, &outC->timeout_timer);
  if (timed_out || cancel) {
    // Cancel and time-out win over a toggle in the same cycle; that key press is used up without
    // effect.
    outC->edited = current;
  } else {
    const bool base = outC->init ? current != 0 : outC->edited != 0;
    // Exclusive or: the draft flips on a key edge and otherwise keeps its value.
    outC->edited = (outC->toggle_edge.out != 0) != base;
  }
  outC->init = kcg_false;
  // Runs after the draft is updated, so a toggle in the same cycle as the release of accept is
  // part of the accepted value.
  FallingEdge_digital(accept, &outC->accept_edge);
  outC->out = outC->accept_edge.out ? outC->edited : current;
  // This also turns true when current changes by itself, as edited keeps its older value; the
  // time-out, if there is one, then brings edited back to current.
  outC->change_pending = outC->out != outC->edited;
}

void SetBoolValueState_init_Display(outC_SetBoolValueState_Display *outC) {
  outC->out = kcg_false;
  outC->display_state = 0;
  outC->change_pending = kcg_false;
  outC->init = kcg_true;
  outC->restart_request = kcg_false;
  TON_init_ValidatedFunctions(&outC->timeout_timer);
  ToggleSimple_init_Display(&outC->toggle);
  FallingEdge_init_digital(&outC->accept_edge);
}

void SetBoolValueState_reset_Display(outC_SetBoolValueState_Display *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->timeout_timer);
  ToggleSimple_reset_Display(&outC->toggle);
  FallingEdge_reset_digital(&outC->accept_edge);
}

// Does not store a draft value but only the mark that a change is wanted. On the release of accept
// a marked change puts the inverse of current on out for one cycle. An accept without a mark
// leaves out equal to current.
void SetBoolValueState_Display(kcg_bool current, kcg_bool accept, kcg_bool toggle_key, kcg_int timeout,
                               outC_SetBoolValueState_Display *outC) {
  // The request from the previous cycle is used, so the mark still stands in the cycle that
  // accepts it and is dropped one cycle later.
  const bool restart = !outC->init && outC->restart_request;
  outC->init = kcg_false;
  FallingEdge_digital(accept, &outC->accept_edge);
  const bool accepted = outC->accept_edge.out != 0;
  // The reset must come before the toggle call, which then starts from false. It also resets the
  // key edge, so a key pressed in this very cycle does not set a new mark.
  if (restart) ToggleSimple_reset_Display(&outC->toggle);
  ToggleSimple_Display(toggle_key, kcg_false, &outC->toggle);
  const bool toggled = outC->toggle.out != 0;
  outC->change_pending = toggled;
  TON_ValidatedFunctions(toggled, timeout, &outC->timeout_timer);
  outC->restart_request = outC->timeout_timer.out || accepted;
  outC->out = (accepted && toggled) ? !current : current;
  // The state is 2 for a marked change plus 1 for a true output. With current true, marking a
  // change shows 3; accepting it makes out false and shows 2; the next cycle shows 0 if current
  // has followed, or 1 if it has not.
  if (toggled) {
    outC->display_state = outC->out ? 3 : 2;
  } else {
    outC->display_state = outC->out ? 1 : 0;
  }
}

void SetBoolValueOnce_Enter_init_Display(outC_SetBoolValueOnce_Enter_Display *outC) {
  outC->out = kcg_false;
  outC->window_open = kcg_false;
  FallingEdge_init_digital(&outC->window_edge);
  OffDelay_init(&outC->window);
  RisingEdge_init_digital(&outC->select_edge);
  RisingEdge_init_digital(&outC->enter_edge);
}

void SetBoolValueOnce_Enter_reset_Display(outC_SetBoolValueOnce_Enter_Display *outC) {
  FallingEdge_reset_digital(&outC->window_edge);
  OffDelay_reset(&outC->window);
  RisingEdge_reset_digital(&outC->select_edge);
  RisingEdge_reset_digital(&outC->enter_edge);
}

// Two-step confirmation: a press of select opens a time window, and out is true for one cycle if
// enter is pressed while that window is open. Enter without an open window does nothing.
void SetBoolValueOnce_Enter_Display(kcg_bool select, kcg_bool enter, kcg_int window,
                                    outC_SetBoolValueOnce_Enter_Display *outC) {
  RisingEdge_digital(enter, &outC->enter_edge);
  const bool entered = outC->enter_edge.out != 0;
  // Enter closes the window: a reset off-delay is false in its next cycle.
  if (entered) OffDelay_reset(&outC->window);
  RisingEdge_digital(select, &outC->select_edge);
  OffDelay(outC->select_edge.out, window, &outC->window);
  outC->window_open = outC->window.out;
  // Sees a falling edge only if the window was open in the previous cycle, which is how an enter
  // press is tied to an earlier select.
  FallingEdge_digital(outC->window.out, &outC->window_edge);
  // A window that runs out by itself also gives a falling edge; requiring entered keeps that from
  // counting as a confirmation.
  outC->out = entered && outC->window_edge.out;
}

void DispNumChangeValue_init_ValidatedFunctionsPriv_int(outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC) {
  outC->out = 0;
  RisingEdge_init_digital(&outC->button_edge);
}

void DispNumChangeValue_reset_ValidatedFunctionsPriv_int(
    outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC) {
  RisingEdge_reset_digital(&outC->button_edge);
}

// Adds step once per press, not once per cycle while the button is held. A negative step counts
// down.
void DispNumChangeValue_ValidatedFunctionsPriv_int(kcg_int value, kcg_bool button, kcg_int step, kcg_int /*spare*/,
                                                   outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC) {
  RisingEdge_digital(button, &outC->button_edge);
  outC->out = outC->button_edge.out ? ctl_wrap_add(value, step) : value;
}

void DispNumValue_init_ValidatedFunctionsPriv_int(outC_DispNumValue_ValidatedFunctionsPriv_int *outC) {
  outC->out = 0;
  outC->init = kcg_true;
  outC->offset = 0;
  DispNumChangeValue_init_ValidatedFunctionsPriv_int(&outC->down_step);
  DispNumChangeValue_init_ValidatedFunctionsPriv_int(&outC->up_step);
}

void DispNumValue_reset_ValidatedFunctionsPriv_int(outC_DispNumValue_ValidatedFunctionsPriv_int *outC) {
  outC->init = kcg_true;
  DispNumChangeValue_reset_ValidatedFunctionsPriv_int(&outC->down_step);
  DispNumChangeValue_reset_ValidatedFunctionsPriv_int(&outC->up_step);
}

// Stores the edit as an offset from current, so the shown value moves along when current changes.
// With current 10, step 5 and limits 0 and 12, an up press gives offset 5, cut to 2, and shows 12;
// a down press then gives offset -3 and shows 7.
void DispNumValue_ValidatedFunctionsPriv_int(kcg_bool reload, kcg_bool up, kcg_bool down, kcg_int current,
                                             kcg_int spare, kcg_int step, kcg_int minimum, kcg_int maximum,
                                             outC_DispNumValue_ValidatedFunctionsPriv_int *outC) {
  const kcg_int previous = outC->init ? 0 : outC->offset;
  outC->init = kcg_false;
  DispNumChangeValue_ValidatedFunctionsPriv_int(previous, up, step, spare, &outC->up_step);
  // Largest offset that keeps the sum within maximum. It is negative when current is above
  // maximum, which pulls the shown value down to the limit.
  const kcg_int headroom = ctl_wrap_sub(maximum, current);
  const kcg_int raised = outC->up_step.out < headroom ? outC->up_step.out : headroom;
  // Works on the offset already cut at the top, so a down press at the maximum takes effect at
  // once instead of first using up an excess.
  DispNumChangeValue_ValidatedFunctionsPriv_int(raised, down, ctl_wrap_sub(0, step), spare, &outC->down_step);
  const kcg_int floor = ctl_wrap_sub(minimum, current);
  // Both button steps have already run, so their edges stay up to date and a key held during a
  // reload does not count as a new press afterwards.
  if (reload) {
    outC->offset = 0;
  } else {
    outC->offset = outC->down_step.out > floor ? outC->down_step.out : floor;
  }
  outC->out = ctl_wrap_add(current, outC->offset);
}

void SetNumValue_init_Display_int(outC_SetNumValue_Display_int *outC) {
  outC->out = 0;
  outC->edited = 0;
  outC->change_pending = kcg_false;
  outC->init = kcg_true;
  outC->restart_request = kcg_false;
  FallingEdge_init_digital(&outC->accept_edge);
  DispNumValue_init_ValidatedFunctionsPriv_int(&outC->editor);
  TON_init_ValidatedFunctions(&outC->timeout_timer);
}

void SetNumValue_reset_Display_int(outC_SetNumValue_Display_int *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->accept_edge);
  DispNumValue_reset_ValidatedFunctionsPriv_int(&outC->editor);
  TON_reset_ValidatedFunctions(&outC->timeout_timer);
}

// Combines the offset editor with accept and time-out. out follows current within the limits and
// carries the edited value only in the cycle in which accept is released.
void SetNumValue_Display_int(kcg_int current, kcg_bool accept, kcg_bool reload, kcg_bool up, kcg_bool down,
                             kcg_int step, kcg_int spare, kcg_int timeout, kcg_int minimum, kcg_int maximum,
                             outC_SetNumValue_Display_int *outC) {
  // A held up or down key keeps the timer input false, so the time-out counts from the release of
  // the keys. It must run before init is cleared below.
  const bool timed_out =
      TimedOut(!(up || down) && !outC->init && outC->change_pending, timeout, &outC->timeout_timer);
  // Clears the offset in the cycle after an accept. With current 10 and offset 5 the accepted
  // value is 15; once current has become 15, a kept offset would show 20.
  const bool restart = !outC->init && outC->restart_request;
  outC->init = kcg_false;
  DispNumValue_ValidatedFunctionsPriv_int(reload || timed_out || restart, up, down, current, spare, step, minimum,
                                          maximum, &outC->editor);
  outC->edited = outC->editor.out;
  FallingEdge_digital(accept, &outC->accept_edge);
  outC->restart_request = outC->accept_edge.out;
  const kcg_int v = outC->accept_edge.out ? outC->edited : current;
  // Limits current as well as an accepted value. The maximum is tested first and so wins if the
  // limits cross.
  if (v >= maximum) {
    outC->out = maximum;
  } else {
    outC->out = v > minimum ? v : minimum;
  }
  // Compares with v before limiting, so the flag is false in the accepting cycle, where v is the
  // edited value itself.
  outC->change_pending = outC->edited != v;
}

void SetRealValueDirect_init_Display(outC_SetRealValueDirect_Display *outC) {
  outC->out = 0.0f;
  RisingEdge_init_digital(&outC->down_edge);
  RisingEdge_init_digital(&outC->up_edge);
}

void SetRealValueDirect_reset_Display(outC_SetRealValueDirect_Display *outC) {
  RisingEdge_reset_digital(&outC->down_edge);
  RisingEdge_reset_digital(&outC->up_edge);
}

// Works without a draft or accept: each press changes out for one cycle, and only the edges are
// stored. For steps to add up, the caller has to feed out back as current. The limits apply even
// when no key is pressed.
void SetRealValueDirect_Display(kcg_real current, kcg_bool up, kcg_bool down, kcg_real step, kcg_real minimum,
                                kcg_real maximum, outC_SetRealValueDirect_Display *outC) {
  RisingEdge_digital(up, &outC->up_edge);
  RisingEdge_digital(down, &outC->down_edge);
  kcg_real v = current;
  if (outC->up_edge.out) v = step + v;
  if (outC->down_edge.out) v = v - step;
  if (v >= maximum) {
    outC->out = maximum;
  } else if (v <= minimum) {
    outC->out = minimum;
  } else {
    outC->out = v;
  }
}

void DispChangeValue_init_ValidatedFunctionsPriv(outC_DispChangeValue_ValidatedFunctionsPriv *outC) {
  outC->out = 0.0f;
  RisingEdge_init_digital(&outC->key_edge);
}

void DispChangeValue_reset_ValidatedFunctionsPriv(outC_DispChangeValue_ValidatedFunctionsPriv *outC) {
  RisingEdge_reset_digital(&outC->key_edge);
}

// Real-valued step per press, without limits; the result is base again in the next cycle unless
// the caller keeps it.
void DispChangeValue_ValidatedFunctionsPriv(kcg_real base, kcg_bool key, kcg_real step, kcg_int /*spare*/,
                                            outC_DispChangeValue_ValidatedFunctionsPriv *outC) {
  RisingEdge_digital(key, &outC->key_edge);
  outC->out = outC->key_edge.out ? step + base : base;
}

// led_1 goes to index 0, the same order in which KeybInt2LED_ValidatedFunctions unpacks a pattern.
kcg_int KeybLED2Int_ValidatedFunctions(kcg_bool led_1, kcg_bool led_2, kcg_bool led_3) {
  const kcg_bool leds[3] = {led_1, led_2, led_3};
  return BoolVect2Int_digital_3(leds);
}

// 7 is binary 111, one bit for each of the three LEDs.
kcg_int KeybAllLED2Int_ValidatedFunctions(kcg_bool all_on) { return all_on ? 7 : 0; }

void KeybInt2LED_ValidatedFunctions(kcg_int pattern, kcg_bool *led_1, kcg_bool *led_2, kcg_bool *led_3) {
  kcg_bool leds[3];
  Int2BoolVect_digital_3(pattern, leds);
  *led_1 = leds[0];
  *led_2 = leds[1];
  *led_3 = leds[2];
}

void KeybMergeEnterFeedb_init_ValidatedFunctions_7(outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC) {
  outC->pattern = 0;
  outC->any_enter = kcg_false;
  outC->init = kcg_true;
  outC->blocked = kcg_false;
  TON_init_ValidatedFunctions(&outC->off_timer);
  TON_init_ValidatedFunctions(&outC->on_timer);
}

void KeybMergeEnterFeedb_reset_ValidatedFunctions_7(outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->off_timer);
  TON_reset_ValidatedFunctions(&outC->on_timer);
}

// Blinks all three LEDs while at least one enter input is true: with time 500 they stay dark for
// about 500 ms, light for about 500 ms, and start over. force lights them at once, whatever the
// timers say.
void KeybMergeEnterFeedb_ValidatedFunctions_7(const kcg_bool enter[7], kcg_bool force, kcg_int time,
                                              outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC) {
  bool any = false;
  for (int i = 0; i < 7; ++i) any = any || enter[i];
  outC->any_enter = any;
  // blocked comes from the previous cycle. It takes the input from on_timer for one cycle, which
  // ends the lit phase and, through off_timer, clears blocked again.
  const bool allowed = outC->init || !outC->blocked;
  outC->init = kcg_false;
  TON_ValidatedFunctions(allowed && any, time, &outC->on_timer);
  outC->pattern = KeybAllLED2Int_ValidatedFunctions(outC->on_timer.out || force);
  // Fed by on_timer and not by the pattern, so force does not disturb the blink rhythm.
  TON_ValidatedFunctions(outC->on_timer.out, time, &outC->off_timer);
  outC->blocked = outC->off_timer.out;
}

}  // extern "C"
