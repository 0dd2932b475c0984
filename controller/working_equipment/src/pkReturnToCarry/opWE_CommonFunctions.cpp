// The operator's switches of the working equipment. Every switch is a toggle: a key edge flips it,
// a set request forces it on, a reset forces it off and wins over set.
#include <initializer_list>

#include "ctl/parameters.h"
#include "working_equipment/pkReturnToCarry.h"

namespace {
constexpr kcg_int kLongPressMs = 2000;
constexpr kcg_int kLockHoldMs = 2000;
constexpr kcg_int kSpecialModeMs = 10000;
constexpr kcg_real kSpeedMargin = 0.5f;

kcg_int Led(kcg_bool on) { return KeybLED2Int_ValidatedFunctions(on, on, on); }

// A speed-parameter message: raised while the pair is implausible, at most once per reset.
void SpeedCheck(kcg_bool fault, kcg_bool first, kcg_real on, kcg_real off, kcg_bool *latch,
                outC_TON_ValidatedFunctions *delay, outC_FallingEdge_digital *falling, outC_msg_put_QTX_Lib *msg) {
  TON_ValidatedFunctions(fault, 0, delay);
  FallingEdge_digital(delay->out, falling);
  // The latch is read before it is updated and is set only when the fault ends. The message thus
  // stands during the whole first fault, and a second fault stays silent until a reset. The first
  // cycle ignores the stored latch, which init leaves true.
  const kcg_bool active = delay->out && !(first ? kcg_false : *latch);
  *latch = first ? kcg_false : (*latch || falling->out);
  msg_put_QTX_Lib(active, WE_RIDE_CTRL_SPEEDS_MSG, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                  priority_10_error_QTX_Lib, on, off, msg);
}
}  // namespace

void opWE_CommonFunctions_init(outC_opWE_CommonFunctions *outC) {
  outC->e_state = outC->e_switch = outC->ride_active = outC->ride_selection = kcg_true;
  outC->lock = outC->lock_lamp = outC->lock_toggle = kcg_true;
  outC->special_mode[0] = outC->special_mode[1] = kcg_true;
  outC->g_switch = outC->lift_off_switch = outC->g_state = outC->lift_off_state = kcg_true;
  outC->carry_switch = outC->carry_state = kcg_true;
  outC->ride_mode[0] = outC->ride_mode[1] = kcg_true;
  outC->e_led = outC->ride_led = outC->lock_led = outC->g_led = outC->lift_off_led = outC->carry_led = 0;
  // While this flag is set, the next cycle does not use the stored lock and message latches, so
  // their true start values have no effect on it.
  outC->init = kcg_true;
  outC->backward_msg_latch = outC->forward_msg_latch = kcg_true;
  outC->l35 = outC->l36 = outC->l37 = outC->previous_lock_latch = kcg_true;
  msg_put_init_QTX_Lib(&outC->backward_msg);
  TON_init_ValidatedFunctions(&outC->backward_fault);
  FallingEdge_init_digital(&outC->backward_fault_falling);
  msg_put_init_QTX_Lib(&outC->forward_msg);
  TON_init_ValidatedFunctions(&outC->forward_fault);
  FallingEdge_init_digital(&outC->forward_fault_falling);
  // A toggle added to the structure must join this list and the matching one in the reset
  // function, or it is left out of one of them.
  for (auto *t : {&outC->switch_h, &outC->switch_g, &outC->switch_f, &outC->switch_e, &outC->switch_d,
                  &outC->switch_b, &outC->switch_a})
    ToggleAdvanced_init_ValidatedFunctions(t);
  ShortPress_init_pkReturnToCarry(&outC->g_key);
  ShortPress_init_pkReturnToCarry(&outC->lift_off_key);
  MsgPutRepeat_init_ValidatedFunctions(&outC->special_msg);
  sysTimer0_5_init(&outC->blink);
  RisingEdgeWQT_init_ValidatedFunctions(&outC->enable_rising);
  for (auto *e : {&outC->l35_rising, &outC->l36_rising, &outC->l37_rising, &outC->park_brake_rising})
    RisingEdge_init_digital(e);
  for (auto *e : {&outC->l35_falling, &outC->l36_falling, &outC->l37_falling, &outC->l37_latch_falling,
                  &outC->e_falling, &outC->g_falling, &outC->lift_off_falling, &outC->ride_key_falling,
                  &outC->ride_long_falling})
    FallingEdge_init_digital(e);
  for (auto *t : {&outC->lock_hold_timer, &outC->special_timer, &outC->ride_long_press}) TON_init_ValidatedFunctions(t);
  ReturnToCarry_init_pkReturnToCarry(&outC->carry);
}

// Restarts the operators and sets init, but leaves outputs and latches as they are; the next cycle
// replaces or recalculates them.
void opWE_CommonFunctions_reset(outC_opWE_CommonFunctions *outC) {
  outC->init = kcg_true;
  msg_put_reset_QTX_Lib(&outC->backward_msg);
  TON_reset_ValidatedFunctions(&outC->backward_fault);
  FallingEdge_reset_digital(&outC->backward_fault_falling);
  msg_put_reset_QTX_Lib(&outC->forward_msg);
  TON_reset_ValidatedFunctions(&outC->forward_fault);
  FallingEdge_reset_digital(&outC->forward_fault_falling);
  for (auto *t : {&outC->switch_h, &outC->switch_g, &outC->switch_f, &outC->switch_e, &outC->switch_d,
                  &outC->switch_b, &outC->switch_a})
    ToggleAdvanced_reset_ValidatedFunctions(t);
  ShortPress_reset_pkReturnToCarry(&outC->g_key);
  ShortPress_reset_pkReturnToCarry(&outC->lift_off_key);
  MsgPutRepeat_reset_ValidatedFunctions(&outC->special_msg);
  sysTimer0_5_reset(&outC->blink);
  RisingEdgeWQT_reset_ValidatedFunctions(&outC->enable_rising);
  for (auto *e : {&outC->l35_rising, &outC->l36_rising, &outC->l37_rising, &outC->park_brake_rising})
    RisingEdge_reset_digital(e);
  for (auto *e : {&outC->l35_falling, &outC->l36_falling, &outC->l37_falling, &outC->l37_latch_falling,
                  &outC->e_falling, &outC->g_falling, &outC->lift_off_falling, &outC->ride_key_falling,
                  &outC->ride_long_falling})
    FallingEdge_reset_digital(e);
  for (auto *t : {&outC->lock_hold_timer, &outC->special_timer, &outC->ride_long_press})
    TON_reset_ValidatedFunctions(t);
  ReturnToCarry_reset_pkReturnToCarry(&outC->carry);
}

// Works through the switches in a fixed order, once per cycle. The ride key's long-press timer
// runs first because the short-press decision near the end needs its output, and the special mode
// comes before the lock because the lock lamp blinks with it. Edge detectors are called
// unconditionally, so that no change of an input is missed.
void opWE_CommonFunctions(const inC_opWE_CommonFunctions *in, outC_opWE_CommonFunctions *outC) {
  const kcg_bool first = outC->init;

  // Ride-control mode: a long press of the ride-control key.
  TON_ValidatedFunctions(in->ride_key, kLongPressMs, &outC->ride_long_press);
  // The timer output stays on while the key is held, but the toggle reacts to its edge, so one
  // long press flips the mode once. Without the ride-control option the toggle is held off.
  ToggleAdvanced_ValidatedFunctions(outC->ride_long_press.out, in->ride_mode_set,
                                    CXWEBPValveLiftDnEna || !CXWERideControlAlwaysON, kcg_false,
                                    !CXWERideControlEnable, &outC->switch_a);
  outC->ride_mode[0] = outC->ride_mode[1] = outC->switch_a.out;

  // Special mode: the special-mode key held with the enable key for 10 s.
  TON_ValidatedFunctions(in->special_key && in->enable_key, kSpecialModeMs, &outC->special_timer);
  // No reset input is wired, so the mode ends only by holding both keys for 10 s once more or by
  // resetting the operator.
  ToggleAdvanced_ValidatedFunctions(outC->special_timer.out, in->special_set, kcg_false, kcg_false, kcg_false,
                                    &outC->switch_b);
  outC->special_mode[0] = outC->special_mode[1] = outC->switch_b.out;

  ReturnToCarry_pkReturnToCarry(in->carry_set, in->carry_key, in->carry_release, in->alt_carry, in->alt_mode,
                                CXRetToCarry_AngleSens, &outC->carry);
  outC->carry_switch = outC->carry.on;
  outC->carry_state = outC->carry.state;
  outC->carry_led = outC->carry.led;

  // Working-equipment lock.
  const kcg_bool lift_off_release = CXLiftOff_AngleSens != CXLiftOffEnable;
  RisingEdgeWQT_ValidatedFunctions(in->enable_key, &outC->enable_rising);
  const kcg_bool r6 = outC->enable_rising.out;
  RisingEdge_digital(in->lock_l35, &outC->l35_rising);
  FallingEdge_digital(in->lock_l35, &outC->l35_falling);
  RisingEdge_digital(in->lock_l36, &outC->l36_rising);
  FallingEdge_digital(in->lock_l36, &outC->l36_falling);
  RisingEdge_digital(in->lock_l37, &outC->l37_rising);
  FallingEdge_digital(in->lock_l37, &outC->l37_falling);
  TON_ValidatedFunctions(in->lock_hold, kLockHoldMs, &outC->lock_hold_timer);
  const kcg_bool t7 = outC->lock_hold_timer.out;
  // The edge is taken after the parameter is applied, so without that option the park brake cannot
  // set the lock.
  RisingEdge_digital(CXWEBoomLockAtPBLockSel && in->park_brake_lock, &outC->park_brake_rising);
  kcg_bool previous = kcg_false;
  // There is no edge to see in the first cycle, so l35 takes the input's level and locks at once
  // if it is already high. The other two latches start off and need a rising edge.
  if (first) {
    outC->l35 = in->lock_l35;
    outC->l36 = outC->l37 = kcg_false;
  } else {
    // Here releasing wins: if the input rises in the same cycle as the enable key, l36 stays off.
    // Once released by the enable key, it needs a new rising edge, even if the input is still
    // high.
    outC->l36 = (outC->l36 || outC->l36_rising.out) && !(r6 || outC->l36_falling.out);
    // Here setting wins, unlike l36: a rising input in the same cycle as the enable key leaves l35
    // on.
    outC->l35 = (outC->l35 && !(r6 || outC->l35_falling.out)) || outC->l35_rising.out;
    // The enable edge has just cleared l35 and l36, so the toggle below must look at the latches
    // of the previous cycle to know that this press released a lock.
    previous = outC->previous_lock_latch;
    // Must follow l35 and l36, because either of them in its new state ends l37. The enable edge,
    // the input's fall and the held lock signal end it too.
    outC->l37 = (outC->l37 || outC->l37_rising.out) &&
                !(r6 || outC->l37_falling.out || outC->l36 || outC->l35 || t7);
  }
  FallingEdge_digital(outC->l37, &outC->l37_latch_falling);
  // The end of l37 sets the lock again. With lock_key high, pressing the enable key is also the
  // toggle's key edge, which would turn a toggle that is off on. If l35 or l36 was latched until
  // then, the reset wins: the latch opens, the toggle ends off, and the press only unlocks.
  ToggleAdvanced_ValidatedFunctions(in->lock_key && in->enable_key,
                                    outC->park_brake_rising.out || in->lock_set || outC->l37_latch_falling.out, t7,
                                    in->lock_key && r6 && (previous || t7), kcg_false, &outC->switch_d);
  outC->lock_toggle = outC->switch_d.out;
  // With lock_key high the toggle decides. With it low the equipment is locked unless the enable
  // key is held; once lock_hold has stood for 2 s it is locked even then, except in the cycle of
  // the enable key's rising edge.
  const kcg_bool y = in->lock_key ? outC->switch_d.out : (t7 ? !r6 : !in->enable_key);
  // Since l37 cannot be on together with l35 or l36, it only ever overrides y.
  outC->lock = (outC->l35 || outC->l36 || y) && !outC->l37;
  sysTimer0_5(&outC->blink);
  // The lamp is steady while locked and blinks while unlocked in special mode, so the lock
  // indication takes precedence.
  outC->lock_lamp = outC->lock || (outC->switch_b.out && outC->blink.out);
  outC->lock_led = KeybAllLED2Int_ValidatedFunctions(outC->lock_lamp);
  MsgPutRepeat_ValidatedFunctions(outC->switch_b.out, WE_SPECIAL_MODE_MSG, group_applicat_QTX_Lib,
                                  subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, 0.0f, 0.0f, kcg_true,
                                  &outC->special_msg);
  // Stored after the toggle has used the old value; moving this up would hide which press released
  // the lock.
  outC->previous_lock_latch = outC->l35 || outC->l36;

  // Function E.
  FallingEdge_digital(in->e_level, &outC->e_falling);
  // This key acts on its press, while the lift-off and G keys below act on the release of a short
  // press.
  ToggleAdvanced_ValidatedFunctions(in->e_key, in->e_set, kcg_false, outC->e_falling.out, kcg_false,
                                    &outC->switch_e);
  outC->e_switch = outC->switch_e.out;
  // The alternative mode only replaces the output. The toggle keeps its own state, which shows
  // again when that mode ends.
  outC->e_state = in->alt_mode ? in->alt_e : (in->e_level || outC->e_switch);
  outC->e_led = Led(outC->e_state);

  // Lift-off.
  ShortPress_pkReturnToCarry(in->lift_off_key, &outC->lift_off_key);
  FallingEdge_digital(in->lift_off_level, &outC->lift_off_falling);
  // The release is true when exactly one of the two lift-off parameters is set; otherwise the
  // toggle is held off and the level input is ignored as well.
  ToggleAdvanced_ValidatedFunctions(outC->lift_off_key.out, in->lift_off_set, kcg_false, outC->lift_off_falling.out,
                                    !lift_off_release, &outC->switch_f);
  outC->lift_off_switch = outC->switch_f.out;
  outC->lift_off_state =
      in->alt_mode ? in->alt_lift_off : ((in->lift_off_level && lift_off_release) || outC->lift_off_switch);
  outC->lift_off_led = Led(outC->lift_off_state);

  // Function G.
  ShortPress_pkReturnToCarry(in->g_key, &outC->g_key);
  FallingEdge_digital(in->g_level, &outC->g_falling);
  ToggleAdvanced_ValidatedFunctions(outC->g_key.out, in->g_set, kcg_false, outC->g_falling.out, kcg_false,
                                    &outC->switch_g);
  outC->g_switch = outC->switch_g.out;
  outC->g_state = in->alt_mode ? in->alt_g : (in->g_level || outC->g_switch);
  outC->g_led = Led(outC->g_state);

  // Ride control: a press released before the long press counts.
  FallingEdge_digital(in->ride_key, &outC->ride_key_falling);
  // The timer was run on the same key value earlier in this cycle, so after a long press both
  // outputs fall together. A press of 2.5 s thus changes only the mode, and one of 0.5 s only the
  // selection.
  FallingEdge_digital(outC->ride_long_press.out, &outC->ride_long_falling);
  const kcg_bool ride_short = outC->ride_key_falling.out && !outC->ride_long_falling.out;
  ToggleAdvanced_ValidatedFunctions(ride_short, in->ride_set, kcg_false, kcg_false, !CXWERideControlEnable,
                                    &outC->switch_h);
  outC->ride_selection = outC->switch_h.out;
  // The switch-on speed must exceed the switch-off speed by more than the margin: 5.0 against 4.5
  // is a fault, because 5.0 - 0.5 is not above 4.5, while 5.1 is accepted.
  const kcg_bool forward_fault = in->ride_forward_on - kSpeedMargin <= in->ride_forward_off;
  const kcg_bool backward_fault = in->ride_backward_on - kSpeedMargin <= in->ride_backward_off;
  // A fault in either direction blocks ride control in both, also in alternative mode. The
  // selection is kept, so ride control returns once the speeds are plausible. Of the values of
  // alt_ride, only 1 means on.
  outC->ride_active =
      (in->alt_mode ? in->alt_ride == 1 : outC->ride_selection) && !forward_fault && !backward_fault;
  outC->ride_led = Led(outC->ride_active);
  // Both directions report under one code; the two speeds tell them apart.
  SpeedCheck(forward_fault, first, in->ride_forward_on, in->ride_forward_off, &outC->forward_msg_latch,
             &outC->forward_fault, &outC->forward_fault_falling, &outC->forward_msg);
  SpeedCheck(backward_fault, first, in->ride_backward_on, in->ride_backward_off, &outC->backward_msg_latch,
             &outC->backward_fault, &outC->backward_fault_falling, &outC->backward_msg);
  outC->init = kcg_false;
}
