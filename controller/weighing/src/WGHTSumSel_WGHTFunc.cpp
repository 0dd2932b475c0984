// The five sum memories: selection, the running total's changes into the selected memory, the
// sum-memory button (short press: next memory; 750 ms: reset the selected one; 5 s: reset all),
// the reset button and key, trucks, targets and the entered count; and the background statistics.
#include "weighing/wght_module.h"
#include "weighing_common.h"

namespace {

// Each call works on a copy of the caller's stored memories and leaves the result in
// outC->memories, which has to be fed back for sums to build up. Button timing and reset requests
// come first, then the selection, then the booking, so a change arriving together with a new
// selection goes to the newly selected memory. Amounts are differences from the running values
// saved in the previous call; the first call after init or reset only records them. The background
// statistics are a separate calculation that keeps no state.
constexpr kcg_int kPartialKey = 0x1905;
constexpr kcg_int kNextKey = 0x1906;
constexpr kcg_int kCountKey = 0x1931;
constexpr kcg_int kTargetKey = 0x1932;
constexpr kcg_int kFirstSelectKey = 0x1933;
constexpr kcg_int kResetKey = 0x6727;
constexpr kcg_int kTargetMax = 99999999;
constexpr kcg_int kTruckMin = 3000, kTruckMax = 80000;

}  // namespace

extern "C" {

// A truck counts when a sum between 3000 and 80000, both included, becomes exactly 0 within one
// call. With 12000 before and 0 after, a count of 4 becomes 5; 2999 before or 10 after leaves it
// at 4.
kcg_int WGHTAddNrTrucks_WGHTFunc(kcg_int count, kcg_int sum_before, kcg_int sum_after) {
  return sum_before >= kTruckMin && sum_before <= kTruckMax && sum_after == 0 ? WghtSatAdd(count, 1) : count;
}

// Works on a copy, so s and r may be the same record. The first pair takes every added weight, the
// second only those added in state 7; both carries run even without an addition.
void WGHTStatBGAddSum_WGHTFunc(const wght_background_t *s, kcg_int state_code, kcg_int weight, kcg_bool add,
                               wght_background_t *r) {
  wght_background_t n = *s;
  kcg_int k1 = s->kilograms_1;
  if (add) {
    n.count_1 = WghtSatAdd(s->count_1, 1);
    k1 = WghtSatAdd(k1, weight);
  }
  wght_ops::CarryKilograms(k1, &n.tonnes_1, &n.kilograms_1);
  kcg_int k2 = s->kilograms_2;
  if (add && state_code == 7) {
    n.count_2 = WghtSatAdd(s->count_2, 1);
    k2 = WghtSatAdd(k2, weight);
  }
  wght_ops::CarryKilograms(k2, &n.tonnes_2, &n.kilograms_2);
  *r = n;
}

void WGHTSumSel_init_WGHTFunc(outC_WGHTSumSel_WGHTFunc *outC) {
  *outC = outC_WGHTSumSel_WGHTFunc{};
  outC->init = kcg_true;
  DispButton_init_Display(&outC->partial_key);
  DispButton_init_Display(&outC->next_key);
  DispButton_init_Display(&outC->count_key);
  DispButton_init_Display(&outC->target_key);
  for (auto &k : outC->select_keys) DispButton_init_Display(&k);
  DispButtonwithOn_init_Display(&outC->reset_key);
  TON_init_ValidatedFunctions(&outC->reset_button_timer);
  RisingEdge_init_digital(&outC->reset_button_edge);
  TON_init_ValidatedFunctions(&outC->held_750);
  TON_init_ValidatedFunctions(&outC->held_5s);
  FallingEdge_init_digital(&outC->release_750);
  FallingEdge_init_digital(&outC->release_5s);
  FallingEdge_init_digital(&outC->release);
}

void WGHTSumSel_reset_WGHTFunc(outC_WGHTSumSel_WGHTFunc *outC) {
  // Values saved by earlier calls stay in place; init makes the next call ignore them.
  outC->init = kcg_true;
  DispButton_reset_Display(&outC->partial_key);
  DispButton_reset_Display(&outC->next_key);
  DispButton_reset_Display(&outC->count_key);
  DispButton_reset_Display(&outC->target_key);
  for (auto &k : outC->select_keys) DispButton_reset_Display(&k);
  DispButtonwithOn_reset_Display(&outC->reset_key);
  TON_reset_ValidatedFunctions(&outC->reset_button_timer);
  RisingEdge_reset_digital(&outC->reset_button_edge);
  TON_reset_ValidatedFunctions(&outC->held_750);
  TON_reset_ValidatedFunctions(&outC->held_5s);
  FallingEdge_reset_digital(&outC->release_750);
  FallingEdge_reset_digital(&outC->release_5s);
  FallingEdge_reset_digital(&outC->release);
}

void WGHTSumSel_WGHTFunc(const wght_sum_memories_t *in, kcg_int running_total, kcg_int running_count,
                         kcg_int state_code, kcg_bool selection_blocked, kcg_bool resets_blocked, kcg_int key,
                         kcg_int entered, kcg_bool button, kcg_bool reset_button, outC_WGHTSumSel_WGHTFunc *outC) {
  const bool first = outC->init != 0;

  // Button timing.
  TON_ValidatedFunctions(button, 750, &outC->held_750);
  TON_ValidatedFunctions(button, 5000, &outC->held_5s);
  const bool held_750 = outC->held_750.out != 0, held_5s = outC->held_5s.out != 0;
  // Hold stage in bits: 1 while pressed, 3 after 750 ms, 7 after 5 s.
  outC->button_code = 4 * held_5s + 2 * held_750 + (button ? 1 : 0);
  FallingEdge_digital(held_750, &outC->release_750);
  FallingEdge_digital(held_5s, &outC->release_5s);
  FallingEdge_digital(button, &outC->release);
  // This button acts on release. After 200 ms only the button itself falls, a short press; after 1
  // s held_750 falls too and asks for a reset; after 6 s held_5s falls as well, and reset_all is
  // tested before the single reset below.
  const bool short_press = outC->release.out && !outC->release_750.out && !outC->release_5s.out;
  const bool reset_all = outC->release_5s.out && !resets_blocked;

  // Reset request.
  TON_ValidatedFunctions(reset_button, 750, &outC->reset_button_timer);
  // Unlike the sum-memory button, this one acts while still held, once per press.
  RisingEdge_digital(outC->reset_button_timer.out, &outC->reset_button_edge);
  DispButtonwithOn_Display(key, kResetKey, 750, &outC->reset_key);
  const bool negative = !first && outC->previous_selected_sum < 0;
  const bool reset = !resets_blocked && (negative || reset_all || outC->reset_button_edge.out ||
                                         outC->reset_key.out || outC->release_750.out);

  // Selection: a select key takes effect one cycle after its press.
  DispButton_Display(key, kNextKey, &outC->next_key);
  kcg_int selected;
  // The saved digit is the memory number: 0x1933 is decimal 6451 and gives 1, 0x1937 is 6455 and
  // gives 5. New key codes would have to keep this last decimal digit.
  if (outC->select_key_pressed && !first) {
    selected = outC->previous_key_digit;
  } else if (!selection_blocked && state_code != 5 && (short_press || outC->next_key.out)) {
    selected = in->selected >= 5 ? 1 : in->selected + 1;
  } else {
    selected = in->selected;
  }
  // Keeps the index below inside the arrays when the stored selection is out of range; a stored 0
  // becomes 1.
  selected = ctl_clamp_int(selected, 1, WGHT_MEMORIES);
  const int i = selected - 1;

  // Changes of the running values go into the selected memory.
  const kcg_int d_total = first ? 0 : WghtSatSub(running_total, outC->previous_total);
  const kcg_int d_count = first ? 0 : WghtSatSub(running_count, outC->previous_count);
  wght_sum_memories_t m = *in;
  m.selected = selected;
  // A reset cycle drops its own change: previous_total is still updated at the end, so the amount
  // is not booked later.
  if (reset_all) {
    for (int k = 0; k < WGHT_MEMORIES; ++k) m.sums[k] = m.counts[k] = 0;
  } else if (reset) {
    m.sums[i] = 0;
    m.counts[i] = 0;
  } else {
    m.sums[i] = WghtSatAdd(in->sums[i], d_total);
    m.counts[i] = WghtSatAdd(in->counts[i], d_count);
  }

  // Trucks: a memory that held a truck's load and is now empty.
  m.trucks = in->trucks;
  // Every memory is compared before and after, so one reset of all memories can add several
  // trucks.
  for (int k = 0; k < WGHT_MEMORIES; ++k) m.trucks = WGHTAddNrTrucks_WGHTFunc(m.trucks, in->sums[k], m.sums[k]);

  // Targets: the target key or a select key writes the entered value into the memory selected now.
  DispButton_Display(key, kTargetKey, &outC->target_key);
  bool select_key = false;
  for (int k = 0; k < WGHT_MEMORIES; ++k) {
    DispButton_Display(key, kFirstSelectKey + k, &outC->select_keys[k]);
    select_key = select_key || outC->select_keys[k].out;
  }
  if (outC->target_key.out || select_key) m.targets[i] = ctl_clamp_int(entered, 0, kTargetMax);

  // Partial-sum switch and partial sums.
  DispButton_Display(key, kPartialKey, &outC->partial_key);
  // A toggle counts in the same cycle. Changes arriving while the switch is off are not added
  // later, but a reset clears the partial sum in either position.
  m.partial_switch = outC->partial_key.out ? !in->partial_switch : in->partial_switch;
  if (reset_all) {
    for (auto &p : m.partials) p = 0;
  } else if (reset) {
    m.partials[i] = 0;
  } else if (m.partial_switch) {
    m.partials[i] = WghtSatAdd(in->partials[i], d_total);
  }

  DispButton_Display(key, kCountKey, &outC->count_key);
  m.entered_count = ctl_clamp_int(outC->count_key.out ? entered : in->entered_count, 1, 20);

  // In state 5 a short press does not step the selection and is reported here instead.
  outC->short_press_weighed = short_press && state_code == 5;
  outC->memories = m;
  outC->selected_sum = m.sums[i];
  outC->selected_partial = m.partials[i];
  outC->selected_count = m.counts[i];
  outC->selected_target = m.targets[i];
  outC->reset_request = reset;
  outC->previous_total = running_total;
  outC->previous_count = running_count;
  outC->previous_selected_sum = m.sums[i];
  outC->select_key_pressed = select_key;
  outC->previous_key_digit = key % 10;
  outC->init = kcg_false;
}

}  // extern "C"
