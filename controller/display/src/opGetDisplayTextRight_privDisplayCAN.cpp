// What the text field shows: a message code, an edited value, a changed value for 5 s, the
// ride-control mode for 5 s after it changes, otherwise the page chosen with the page key.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"

namespace {

constexpr kcg_int kChangeShowMs = 5000;
// Unit letter of the date and time element: none, Y, M, D, H, M, S.
constexpr kcg_tag_tEnumText kUnits[7] = {DISP_CHAR_SPACE, 34, 22, 13, 17, 22, 28};

}  // namespace

extern "C" {

void opGetDisplayTextRight_init_privDisplayCAN(outC_opGetDisplayTextRight_privDisplayCAN *outC) {
  outC->page = 0;
  outC->value = 0;
  outC->code_large = kcg_false;
  outC->text_mode = DISP_MODE_BLANK;
  outC->unit = DISP_CHAR_SPACE;
  outC->full_width = kcg_false;
  outC->selection = 0;
  outC->change_b = kcg_false;
  outC->watched_b = 0;
  // Makes the next call replace the page and the four previous values, so the ones stored here are
  // never compared.
  outC->init = kcg_true;
  outC->previous_b = 0;
  outC->previous_ride_mode = kcg_false;
  outC->previous_a = 0;
  outC->previous_watched = kcg_false;
  OffDelay_init(&outC->ride_text);
  OffDelay_init(&outC->change_a_delay);
  OffDelay_init(&outC->change_b_delay);
  RisingEdge_init_digital(&outC->blank_edge);
  FallingEdge_init_digital(&outC->key_edge);
}

void opGetDisplayTextRight_reset_privDisplayCAN(outC_opGetDisplayTextRight_privDisplayCAN *outC) {
  // The page and the outputs keep their last values until the next call, which starts again from
  // initial_page.
  outC->init = kcg_true;
  OffDelay_reset(&outC->ride_text);
  OffDelay_reset(&outC->change_a_delay);
  OffDelay_reset(&outC->change_b_delay);
  RisingEdge_reset_digital(&outC->blank_edge);
  FallingEdge_reset_digital(&outC->key_edge);
}

void opGetDisplayTextRight_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_bool /*backlight_key*/,
                                          kcg_int engine_speed, kcg_int hours, kcg_bool watched, kcg_bool value_request,
                                          kcg_bool blank_request, kcg_int value, kcg_int date_element,
                                          kcg_bool code_request, kcg_int code, kcg_int watched_a, kcg_int watched_b,
                                          kcg_bool ride_mode, kcg_bool ride_gate,
                                          outC_opGetDisplayTextRight_privDisplayCAN *outC) {
  kcg_int page;
  if (outC->init) {
    page = initial_page;
    // The watched values start as unchanged, so neither shows at start. The two flags start as
    // false instead: one that is already true in the first cycle, with ride_gate set, counts as a
    // change and brings up the ride-control text.
    outC->previous_a = watched_a;
    outC->previous_b = watched_b;
    outC->previous_watched = kcg_false;
    outC->previous_ride_mode = kcg_false;
  } else {
    page = outC->page;
  }
  outC->watched_b = watched_b;
  // The comparison holds for one cycle per change; the delay stretches it to the 5 s.
  OffDelay(watched_b != outC->previous_b, kChangeShowMs, &outC->change_b_delay);
  outC->change_b = outC->change_b_delay.out;
  outC->unit = date_element >= 0 && date_element <= 6 ? kUnits[date_element] : DISP_CHAR_SPACE;

  FallingEdge_digital(page_key, &outC->key_edge);
  // The page steps when the key is released, but not while a code or an edited value fills the
  // field.
  if (outC->key_edge.out && !code_request && !value_request) page = ctl_wrap_add(page, 1);
  const bool module_display = CDDisplayType == 0 || CDDisplayType == 1 || CDDisplayType == 4;
  RisingEdge_digital(blank_request && module_display, &outC->blank_edge);
  // Tested after the key, so the request wins if both come in one cycle. It acts on its edge only:
  // while it stays on, the key still leads from 4 to 5, which the range check turns into 2. The
  // same check turns an initial_page of 1 into 2 and holds the page at 2 with CDDisplayType 5.
  if (outC->blank_edge.out) {
    page = 4;
  } else if (!(CDDisplayType != 5 && page >= 2 && page <= 4)) {
    page = 2;
  }

  OffDelay(watched_a != outC->previous_a, kChangeShowMs, &outC->change_a_delay);
  OffDelay(ride_gate && (watched != outC->previous_watched || ride_mode != outC->previous_ride_mode), kChangeShowMs,
           &outC->ride_text);

  kcg_int selection;
  // The first condition that holds wins, while the delays of the others run on unseen. page is 2
  // to 4 here, so it cannot collide with a special selection.
  if (code_request) {
    selection = 1;
  } else if (value_request) {
    selection = 5;
  } else if (outC->change_a_delay.out) {
    selection = 8;
  } else if (outC->change_b) {
    selection = 9;
  } else if (outC->ride_text.out) {
    selection = 6;
  } else {
    selection = page;
  }
  outC->selection = selection;
  switch (selection) {
    case 1: outC->value = code; outC->text_mode = DISP_MODE_CODE; break;
    case 2: outC->value = engine_speed; outC->text_mode = DISP_MODE_ENGINE_SPEED; break;
    case 3: outC->value = hours; outC->text_mode = DISP_MODE_HOURS; break;
    case 4: outC->value = 0; outC->text_mode = DISP_MODE_BLANK_PAGE; break;
    case 5: outC->value = value; outC->text_mode = DISP_MODE_EDITED_VALUE; break;
    case 6: outC->value = ride_mode ? 1 : 0; outC->text_mode = DISP_MODE_RIDE_CONTROL; break;
    case 8: outC->value = watched_a; outC->text_mode = DISP_MODE_DIGIT; break;
    case 9: outC->value = watched_b; outC->text_mode = DISP_MODE_CHANGED_VALUE; break;
    default: outC->value = 0; outC->text_mode = DISP_MODE_BLANK; break;
  }
  // Four hex digits hold 0 to 65535 (FFFF); 65536 or a negative code needs more.
  outC->code_large = selection == 1 && (code < 0 || code > 65535);
  outC->full_width = kcg_false;

  outC->page = page;
  // Stored after the comparisons, or no change would be seen. The flags are stored even with
  // ride_gate off, so a change made then does not show late when the gate opens.
  outC->previous_a = watched_a;
  outC->previous_b = watched_b;
  outC->previous_watched = watched;
  outC->previous_ride_mode = ride_mode;
  outC->init = kcg_false;
}

}  // extern "C"
