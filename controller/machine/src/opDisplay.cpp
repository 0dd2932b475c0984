// Display settings and page selection.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/opDisplay.h"
#include "operators/numeric.h"

extern "C" {

// The position in this table is the button's index in outC->button and in pressed, which is read
// through the DISPLAY_BTN_ constants. Reordering the keys without those constants would attach
// them to other settings.
const kcg_int KTDisplayButtons_opDisplay[DISPLAY_BUTTONS] = {3400, 3401, 3201, 3200, 3221, 3220, 3211, 3210,
                                                            3242, 3241, 3240, 3232, 3231, 3230, 3270, 3271,
                                                            200,  201,  202,  203,  204,  205,  9400, 9401};

}  // extern "C"

namespace {


// Two-way selection: the on button, else the off button, else the stored value as 0 or 1.
kcg_int TwoWay(bool on, bool off, kcg_int stored) {
  if (on) return 1;
  if (off) return 0;
  // A stored 7 becomes 1 and a stored -1 becomes 0, so the result is 0 or 1 whatever was stored.
  return stored > 0 ? 1 : 0;
}

// With several buttons at once the highest choice wins. With none, a stored value outside the
// range is pulled to its nearer end, for example 5 to 2.
kcg_int ThreeWay(bool two, bool one, bool zero, kcg_int stored) {
  if (two) return 2;
  if (one) return 1;
  if (zero) return 0;
  return ctl_clamp_int(stored, 0, 2);
}

}  // namespace

extern "C" {

// Steps forward first, then back, and wraps within 1 to pages. With 4 pages, 4 forward gives 5 and
// so 1, while 1 back gives 0 and so 4. Both together cancel out. The limits also apply without a
// press: a stored 9 shows page 1 and a stored 0 shows page 4.
kcg_int PageSelect_opDisplay(kcg_int stored, kcg_bool forward, kcg_bool back, kcg_int pages) {
  // In 64 bits: a stored page at the int range's end must not wrap to the other end.
  int64_t v = forward ? static_cast<int64_t>(stored) + 1 : stored;
  if (v > pages) v = 1;
  int64_t w = back ? v - 1 : v;
  if (w <= 0) w = pages;
  if (w >= pages) return pages;
  return static_cast<kcg_int>(w > 1 ? w : 1);
}

void opDisplay_init(outC_opDisplay *outC) {
  outC->value = 0;
  outC->cam_backward = outC->switch_a = outC->switch_b = outC->indication = kcg_true;
  outC->selection_a = outC->selection_b = outC->selection_c = 0;
  outC->three_way_a = outC->three_way_b = outC->cycle = 0;
  for (kcg_int &page : outC->page) page = 0;
  outC->time_1_h = outC->time_2_h = outC->value_plus_10 = 0.0f;
  outC->page_count = outC->page_count_copy = outC->page_count_3 = outC->page_count_4 = 0;
  outC->key = 0;
  for (outC_DispButton_Display &b : outC->button) DispButton_init_Display(&b);
  DispButtonwithHold_init_Display(&outC->value_up);
  DispButtonwithHold_init_Display(&outC->value_down);
}

// Only the button detectors carry state from cycle to cycle. The settings arrive as arguments in
// each call, so there is nothing else to restart.
void opDisplay_reset(outC_opDisplay *outC) {
  for (outC_DispButton_Display &b : outC->button) DispButton_reset_Display(&b);
  DispButtonwithHold_reset_Display(&outC->value_up);
  DispButtonwithHold_reset_Display(&outC->value_down);
}

// Each setting is worked out from its stored_ argument and the buttons pressed in this cycle. A
// change lasts only if the caller passes the output back as the stored value in the next call.
void opDisplay(kcg_int stored_value, kcg_bool stored_cam_backward, kcg_bool stored_switch_a, kcg_int stored_a,
               kcg_int stored_b, kcg_int stored_c, kcg_int stored_three_a, kcg_int stored_three_b,
               kcg_bool stored_switch_b, kcg_int stored_cycle, kcg_int stored_page_1, kcg_int stored_page_2,
               kcg_int stored_page_3, kcg_int stored_page_4, kcg_int time_1_s, kcg_int time_2_s,
               kcg_bool indication_1, kcg_real value, kcg_bool indication_2, kcg_int pressed_key,
               kcg_bool suppress_high_keys, kcg_bool further_page, outC_opDisplay *outC) {
  bool pressed[DISPLAY_BUTTONS];
  for (int i = 0; i < DISPLAY_BUTTONS; ++i) {
    DispButton_Display(pressed_key, KTDisplayButtons_opDisplay[i], &outC->button[i]);
    pressed[i] = outC->button[i].out != 0;
  }
  DispButtonwithHold_Display(pressed_key, DISPLAY_KEY_VALUE_UP, DISPLAY_REPEAT_MS, &outC->value_up);
  DispButtonwithHold_Display(pressed_key, DISPLAY_KEY_VALUE_DOWN, DISPLAY_REPEAT_MS, &outC->value_down);

  // The adjustable value has no limits of its own: it wraps like every int sum of the controller.
  kcg_int v = stored_value;
  // Up and down in the same cycle cancel each other.
  if (outC->value_up.out) v = ctl_wrap_add(v, 5);
  if (outC->value_down.out) v = ctl_wrap_sub(v, 5);
  outC->value = v;

  // Backward switching exists only with the camera's selection enabled.
  outC->cam_backward = CXCam1BackwSwitchSel && ((stored_cam_backward != 0) != pressed[DISPLAY_BTN_CAM_BACKWARD]);
  // Comparing two truth values with != toggles: a press inverts the stored switch, no press keeps
  // it.
  outC->switch_a = (stored_switch_a != 0) != pressed[DISPLAY_BTN_SWITCH_A];
  outC->selection_a = TwoWay(pressed[DISPLAY_BTN_A_ON], pressed[DISPLAY_BTN_A_OFF], stored_a);
  outC->selection_b = TwoWay(pressed[DISPLAY_BTN_B_ON], pressed[DISPLAY_BTN_B_OFF], stored_b);
  outC->selection_c = TwoWay(pressed[DISPLAY_BTN_C_ON], pressed[DISPLAY_BTN_C_OFF], stored_c);
  outC->three_way_a =
      ThreeWay(pressed[DISPLAY_BTN_3A_2], pressed[DISPLAY_BTN_3A_1], pressed[DISPLAY_BTN_3A_0], stored_three_a);
  outC->three_way_b =
      ThreeWay(pressed[DISPLAY_BTN_3B_2], pressed[DISPLAY_BTN_3B_1], pressed[DISPLAY_BTN_3B_0], stored_three_b);
  outC->switch_b = (stored_switch_b != 0) != pressed[DISPLAY_BTN_SWITCH_B];
  kcg_int cycle = pressed[DISPLAY_BTN_CYCLE] ? ctl_wrap_add(stored_cycle, 1) : stored_cycle;
  // A press at 3 gives 4 and starts over at 0. The clamp below then only has to catch negative
  // stored values.
  if (cycle > 3) cycle = 0;
  outC->cycle = ctl_clamp_int(cycle, 0, 3);

  // Three pages are fixed and each enabled option adds one, so n runs from 3 to 7. If an option is
  // switched off, PageSelect_opDisplay moves a stored page beyond the new count to page 1.
  const kcg_int n = 3 + (CXMDistanceEnable ? 1 : 0) + (CXWEDisplayGeoPosition ? 1 : 0) +
                    (CXTirePressMonEnable ? 1 : 0) + (further_page ? 1 : 0);
  outC->page_count = outC->page_count_copy = n;
  outC->page_count_3 = CXCam1Enable ? n + 1 : n;
  outC->page_count_4 = 4;
  const kcg_int stored_page[4] = {stored_page_1, stored_page_2, stored_page_3, stored_page_4};
  const kcg_int pages[4] = {n, n, outC->page_count_3, outC->page_count_4};
  for (int s = 0; s < 4; ++s) {
    // Relies on the page buttons lying in forward and back pairs, two indices apart: s = 2 reads
    // the forward button at DISPLAY_BTN_PAGE1_FWD + 4.
    outC->page[s] = PageSelect_opDisplay(stored_page[s], pressed[DISPLAY_BTN_PAGE1_FWD + 2 * s],
                                         pressed[DISPLAY_BTN_PAGE1_BACK + 2 * s], pages[s]);
  }

  // Seconds to hours: 5400 gives 1.5.
  outC->time_1_h = static_cast<kcg_real>(time_1_s) / 3600.0f;
  outC->time_2_h = static_cast<kcg_real>(time_2_s) / 3600.0f;
  outC->indication = indication_1 || indication_2;
  // Ten percent more, not ten units: 50 gives about 55.
  outC->value_plus_10 = value * 1.1f;
  // Keys from 20000 up are blanked only in this output. The buttons above have already been
  // evaluated with the key as pressed.
  outC->key = (suppress_high_keys && pressed_key >= 20000) ? 0 : pressed_key;
}

}  // extern "C"
