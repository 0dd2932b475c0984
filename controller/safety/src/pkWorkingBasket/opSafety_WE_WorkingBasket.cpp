// Working-basket safety: the basket and mode machines, the releases, the limited currents, the
// stop latch and the main-valve check.
#include <cmath>
#include <initializer_list>

#include "ctl/parameters.h"
#include "safety/pkSafety_WE_EH.h"
#include "safety/pkWorkingBasket.h"

// Many flags start true and stand only until the first cycle writes them; init makes that cycle
// decide the basket state afresh.
void opSafety_WE_WorkingBasket_init(outC_opSafety_WE_WorkingBasket *outC) {
  outC->mode_out = 0;
  outC->lift_up_curr = outC->lift_down_curr = outC->bucket_up_curr = outC->bucket_down_curr = 0.0f;
  outC->enable_out = outC->up_release = outC->down_release = outC->mode_0_active = outC->stopped = kcg_true;
  outC->mode_out_copy = 0;
  outC->selector_attention = outC->mode_1_active = outC->mode_2_active = kcg_true;
  for (auto &e : outC->entry) e = kcg_true;
  outC->restart = kcg_true;
  outC->init = kcg_true;
  outC->main_valve_fault = kcg_false;
  outC->stop_latch = kcg_true;
  outC->mode_state = 0;
  outC->no_negative_grant = outC->no_positive_grant = outC->lift_not_up = outC->lift_not_down = kcg_true;
  outC->up_idle = outC->down_idle = kcg_true;
  outC->basket_state = 0;
  for (outC_OffDelay *h : {&outC->hold_bucket_down, &outC->hold_bucket_up, &outC->hold_lift_down,
                           &outC->hold_lift_up, &outC->enable_hold}) {
    OffDelay_init(h);
  }
  SafetyCheckMainValve_init_pkWorkingBasket(&outC->main_valve);
  for (outC_TON_ValidatedFunctions *t : {&outC->down_idle_1000, &outC->down_idle_500, &outC->lift_not_down_500,
                                         &outC->no_negative_grant_500, &outC->up_idle_1000, &outC->up_idle_500,
                                         &outC->lift_not_up_500, &outC->no_positive_grant_500}) {
    TON_init_ValidatedFunctions(t);
  }
  Execute1Direction_init_pkWorkingBasket(&outC->one_direction);
  RisingEdge_init_digital(&outC->toggle_edge_1);
  RisingEdge_init_digital(&outC->toggle_edge_2);
  FallingEdge_init_digital(&outC->block_edge);
  ModeSelection_init_pkWorkingBasket(&outC->selection);
  outC->check_enabled = kcg_true;
}

namespace {

// Timers, holds and edges of one mode, restarted when the mode is entered.
void ResetMode(int mode, outC_opSafety_WE_WorkingBasket *outC) {
  // mode must be 0 to 2: the default branch serves mode 2, and the value also indexes entry below.
  switch (mode) {
    case 0:
      TON_reset_ValidatedFunctions(&outC->up_idle_1000);
      TON_reset_ValidatedFunctions(&outC->up_idle_500);
      TON_reset_ValidatedFunctions(&outC->down_idle_1000);
      TON_reset_ValidatedFunctions(&outC->down_idle_500);
      OffDelay_reset(&outC->enable_hold);
      break;
    case 1:
      TON_reset_ValidatedFunctions(&outC->lift_not_up_500);
      TON_reset_ValidatedFunctions(&outC->lift_not_down_500);
      RisingEdge_reset_digital(&outC->toggle_edge_1);
      break;
    default:
      TON_reset_ValidatedFunctions(&outC->no_positive_grant_500);
      TON_reset_ValidatedFunctions(&outC->no_negative_grant_500);
      RisingEdge_reset_digital(&outC->toggle_edge_2);
      Execute1Direction_reset_pkWorkingBasket(&outC->one_direction);
      for (outC_OffDelay *h : {&outC->hold_bucket_down, &outC->hold_bucket_up, &outC->hold_lift_down,
                               &outC->hold_lift_up}) {
        OffDelay_reset(h);
      }
      break;
  }
  // Stays set until the mode has run one full cycle, where it forces the idle latches to true.
  outC->entry[mode] = kcg_true;
}

// Clears all three modes, not just the present one, and goes back to mode state 0. The stop latch
// is not touched here; the restart flag makes the next evaluation clear it.
void Restart(outC_opSafety_WE_WorkingBasket *outC) {
  for (int m = 0; m < 3; ++m) ResetMode(m, outC);
  ModeSelection_reset_pkWorkingBasket(&outC->selection);
  FallingEdge_reset_digital(&outC->block_edge);
  SafetyCheckMainValve_reset_pkWorkingBasket(&outC->main_valve);
  outC->mode_state = 0;
  outC->restart = kcg_true;
  outC->main_valve_fault = kcg_false;
}

// Used for the currents, so that a NaN or infinite one becomes 0 before it is limited or passed
// on.
kcg_real Finite(kcg_real x) { return std::isfinite(x) ? x : 0.0f; }

// A latch true on its mode's entry, set once its condition has lasted the timer, held while it
// stays true.
bool IdleLatch(bool entry, bool latch, bool condition, bool timed) { return entry || timed || (latch && condition); }

}  // namespace

void opSafety_WE_WorkingBasket_reset(outC_opSafety_WE_WorkingBasket *outC) {
  outC->init = kcg_true;
  Restart(outC);
}

void opSafety_WE_WorkingBasket(const WB_Inputs *in, outC_opSafety_WE_WorkingBasket *outC) {
  const kcg_real lift_up = Finite(in->lift_up), lift_down = Finite(in->lift_down);
  const kcg_real bucket_up = Finite(in->bucket_up), bucket_down = Finite(in->bucket_down);
  // Basket state: entering it restarts the mode machine.
  if (outC->init || outC->basket_state == 0) {
    if (CXWorkingBasket) {
      outC->basket_state = 1;
      Restart(outC);
      outC->stop_latch = kcg_false;
    }
  } else if (!CXWorkingBasket) {
    // The machines keep their state here; Restart clears it when the basket state is entered
    // again.
    outC->basket_state = 0;
  }
  outC->init = kcg_false;
  outC->check_enabled = CXWBSftyChkMainVlvEnable;

  // Outside basket operation the currents pass without a limit, enable and stop are copied and
  // both releases stay off. None of the machines below runs.
  if (outC->basket_state == 0) {
    outC->mode_out = outC->mode_out_copy = 0;
    outC->lift_up_curr = lift_up;
    outC->lift_down_curr = lift_down;
    outC->bucket_up_curr = bucket_up;
    outC->bucket_down_curr = bucket_down;
    outC->enable_out = in->enable;
    outC->stopped = in->stop;
    outC->up_release = outC->down_release = outC->mode_0_active = outC->selector_attention = kcg_false;
    outC->mode_1_active = outC->mode_2_active = kcg_false;
    return;
  }

  // 1., 2. Selector and stop latch.
  ModeSelection_pkWorkingBasket(in->position_a, in->position_b, in->selector_enabled, in->mode, &outC->selection);
  const auto &sel = outC->selection;
  const bool valid_mode = in->mode >= 0 && in->mode <= 2;
  // A selector error or a main-valve fault stops only in modes 1 and 2, whereas the stop input and
  // a mode outside 0 to 2 stop in any mode.
  const bool stop_condition = (in->mode != 0 && (sel.neither || sel.both || !in->selector_enabled ||
                                                 outC->main_valve_fault)) ||
                              in->stop || !valid_mode;
  FallingEdge_digital(in->block, &outC->block_edge);
  if (outC->restart) {
    outC->stop_latch = kcg_false;
  } else {
    // Once set, the latch outlives its cause. It clears only when block falls while no stop
    // condition is present: a stop of one cycle holds until block has been on and gone off again.
    outC->stop_latch = stop_condition || (outC->stop_latch && !outC->block_edge.out);
  }
  const bool stopped = outC->stop_latch;
  // Taken once, so the whole cycle works in one mode even though mode_state may change at the end.
  const int state = outC->mode_state;
  const bool entry = outC->entry[state];

  // 4. Mode out.
  if (state == 0) {
    // mode_out is only a proposal. With the selector at mode 1 it becomes 1, but the machine stays
    // in state 0 until in->mode itself arrives as 1.
    outC->mode_out = sel.select_mode_1 ? 1 : in->mode;
  } else {
    outC_RisingEdge_digital *edge = state == 1 ? &outC->toggle_edge_1 : &outC->toggle_edge_2;
    RisingEdge_digital(in->toggle, edge);
    // The toggle swaps modes 1 and 2 and takes precedence over the selector. While stopped it is
    // ignored, yet the selector can still lead back to mode 0.
    if (edge->out && !stopped) {
      outC->mode_out = state == 1 ? 2 : 1;
    } else {
      outC->mode_out = sel.select_mode_0 ? 0 : in->mode;
    }
  }

  // 5. One direction at a time in mode 2.
  bool g_lu = false, g_ld = false, g_bu = false, g_bd = false;
  if (state == 2) {
    // The stop latch acts as the block, so a stop also withdraws the grants. In the other modes
    // the grants stay false, and the main-valve check below sees none.
    Execute1Direction_pkWorkingBasket(in->lift_request, in->bucket_request, outC->stop_latch, &outC->one_direction);
    g_lu = outC->one_direction.lift_up;
    g_ld = outC->one_direction.lift_down;
    g_bu = outC->one_direction.bucket_up;
    g_bd = outC->one_direction.bucket_down;
  }

  // 6. Releases; 7. currents.
  const kcg_real lift_req = in->lift_request, bucket_req = in->bucket_request;
  if (state == 0) {
    const bool no_up_cmd = !(in->up_13 || in->up_14 || in->up_16 || in->up_18 || in->both_19);
    const bool no_down_cmd = !(in->down_15 || in->down_17 || in->both_19);
    TON_ValidatedFunctions(no_up_cmd, 500, &outC->up_idle_500);
    TON_ValidatedFunctions(no_down_cmd, 500, &outC->down_idle_500);
    // Idle: no command (for 500 ms) and no request that way; the latch holds while neither comes,
    // so that a mode just entered stays idle until something is commanded.
    const bool up_quiet = no_up_cmd && !(lift_req > 0.0f) && !(bucket_req > 0.0f);
    const bool down_quiet = no_down_cmd && !(lift_req < 0.0f) && !(bucket_req < 0.0f);
    // The delays run one after the other: when the last command ends, 500 ms pass and then another
    // 1000 ms, so up_idle returns after about 1500 ms. If there was only a request, the first
    // delay is already over and 1000 ms remain.
    TON_ValidatedFunctions(outC->up_idle_500.out && up_quiet, 1000, &outC->up_idle_1000);
    TON_ValidatedFunctions(outC->down_idle_500.out && down_quiet, 1000, &outC->down_idle_1000);
    // A command makes the quiet condition false, and the latch drops in that cycle unless the mode
    // was just entered.
    outC->up_idle = IdleLatch(entry, outC->up_idle, up_quiet, outC->up_idle_1000.out);
    outC->down_idle = IdleLatch(entry, outC->down_idle, down_quiet, outC->down_idle_1000.out);
    // For 500 ms after enable goes away both directions stay released, whatever the idle latches
    // say.
    OffDelay(in->enable, 500, &outC->enable_hold);
    const bool hold = outC->enable_hold.out;
    // The override bypasses the stop and the idle latch but not block: stopped with override gives
    // a release, and block takes it away.
    outC->up_release = ((!stopped && (hold || !outC->up_idle)) || in->override_releases) && !in->block;
    outC->down_release = ((!stopped && (hold || !outC->down_idle)) || in->override_releases) && !in->block;
    outC->lift_up_curr = lift_up;
    outC->lift_down_curr = lift_down;
    outC->bucket_up_curr = bucket_up;
    outC->bucket_down_curr = bucket_down;
  } else if (state == 1) {
    // Written as a negation so that a NaN request counts as neither up nor down; with a plain <= 0
    // it would count as movement and keep the release on.
    const bool not_up = !(lift_req > 0.0f);
    const bool not_down = !(lift_req < 0.0f);
    TON_ValidatedFunctions(not_up, 500, &outC->lift_not_up_500);
    TON_ValidatedFunctions(not_down, 500, &outC->lift_not_down_500);
    // Entering the mode gives one idle cycle even with the lever already out; in the next the
    // latch drops and the release comes. After the request ends it lasts another 500 ms.
    outC->lift_not_up = IdleLatch(entry, outC->lift_not_up, not_up, outC->lift_not_up_500.out);
    outC->lift_not_down = IdleLatch(entry, outC->lift_not_down, not_down, outC->lift_not_down_500.out);
    outC->up_release = !outC->lift_not_up && !in->block && !stopped;
    outC->down_release = !outC->lift_not_down && !in->block && !stopped;
    outC->lift_up_curr = safety_limit_current(lift_up, CREHLiftUpCurrMoveBegin + CRWBLiftUpCurrMaxDeltaMB);
    outC->lift_down_curr = safety_limit_current(lift_down, CREHLiftDnCurrMoveBegin + CRWBLiftDnCurrMaxDeltaMB);
    // Mode 1 moves the lift only, so the bucket gets no current at all.
    outC->bucket_up_curr = 0.0f;
    outC->bucket_down_curr = 0.0f;
  } else {
    // Lift and bucket share one release per sign, so a grant of either keeps it on.
    const bool no_pos = !(g_lu || g_bu);
    const bool no_neg = !(g_ld || g_bd);
    TON_ValidatedFunctions(no_pos, 500, &outC->no_positive_grant_500);
    TON_ValidatedFunctions(no_neg, 500, &outC->no_negative_grant_500);
    outC->no_positive_grant = IdleLatch(entry, outC->no_positive_grant, no_pos, outC->no_positive_grant_500.out);
    outC->no_negative_grant = IdleLatch(entry, outC->no_negative_grant, no_neg, outC->no_negative_grant_500.out);
    outC->up_release = !outC->no_positive_grant && !in->block && !stopped;
    outC->down_release = !outC->no_negative_grant && !in->block && !stopped;
    // The holds last 500 ms like the timers above, so the current limit of a movement does not
    // collapse while its release is still running out.
    OffDelay(g_lu, 500, &outC->hold_lift_up);
    OffDelay(g_ld, 500, &outC->hold_lift_down);
    OffDelay(g_bu, 500, &outC->hold_bucket_up);
    OffDelay(g_bd, 500, &outC->hold_bucket_down);
    const auto side = [](kcg_real current, bool granted, kcg_real move_begin, kcg_real delta) {
      // A side without a grant is limited to the valve minimum rather than set to 0.
      return safety_limit_current(current, granted ? move_begin + delta : CRWEValveCurrMin);
    };
    outC->lift_up_curr = side(lift_up, outC->hold_lift_up.out, CREHLiftUpCurrMoveBegin, CRWBLiftUpCurrMaxDeltaMB);
    outC->lift_down_curr =
        side(lift_down, outC->hold_lift_down.out, CREHLiftDnCurrMoveBegin, CRWBLiftDnCurrMaxDeltaMB);
    outC->bucket_up_curr =
        side(bucket_up, outC->hold_bucket_up.out, CREHBuckUpCurrMoveBegin, CRWBBuckUpCurrMaxDeltaMB);
    outC->bucket_down_curr =
        side(bucket_down, outC->hold_bucket_down.out, CREHBuckDnCurrMoveBegin, CRWBBuckDnCurrMaxDeltaMB);
  }

  // 8. Attention and stop.
  outC->selector_attention = sel.neither || sel.both || in->mode == 2 || !in->selector_enabled;
  outC->stopped = outC->stop_latch;

  // 9. Main-valve check, its fault stops in the next cycle.
  if (outC->check_enabled) {
    // Has to come after the releases and grants, because the check judges drift by the movement
    // allowed in this cycle.
    SafetyCheckMainValve_pkWorkingBasket(in->lift_stroke, in->tilt_stroke, in->f_percent, outC->up_release,
                                         outC->down_release, in->mode, in->angle_status, g_lu, g_ld, g_bu, g_bd,
                                         &outC->main_valve);
    outC->main_valve_fault = outC->main_valve.fault;
  } else {
    // Without this a fault found before the check was switched off would keep the stop condition
    // true in modes 1 and 2.
    outC->main_valve_fault = kcg_false;
  }

  // 10. Mode flags; the mode machine follows the present mode for the next cycle.
  outC->enable_out = state == 0 ? in->enable : kcg_false;
  outC->mode_0_active = state == 0;
  outC->mode_1_active = state == 1;
  outC->mode_2_active = state == 2;
  outC->mode_out_copy = outC->mode_out;
  outC->entry[state] = kcg_false;
  outC->restart = kcg_false;
  // A mode outside 0 to 2 leaves the machine where it is, which also keeps the index into entry in
  // range; the stop latch deals with it instead. The new mode's timers are restarted now, so its
  // first cycle begins clean.
  if (valid_mode && in->mode != state) {
    outC->mode_state = in->mode;
    ResetMode(in->mode, outC);
  }
}
