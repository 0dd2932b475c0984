// The text functions of the display: selection, conversion to text, windows, backlight key, the
// two-character field and the indicator flags; a field test puts fixed contents on both fields.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"

namespace {

// Turns the operator's selection into the contents of the display fields. The selected value is
// converted to two 13-character texts, and the window operator cuts these down to the five
// characters shown. text_b and window_b feed the main text, text_a and window_a the second line.
// Backlight, indicator flags and the two-character field are then derived from the inputs and the
// selected mode. Selection, conversion and window must run in this order, as each uses the results
// of the one before.
constexpr kcg_real kBacklightStep = 10.0f;
constexpr kcg_real kBacklightMax = 100.0f;

}  // namespace

extern "C" {

void opDisplayFunctions_init_privDisplayCAN(outC_opDisplayFunctions_privDisplayCAN *outC) {
  BlankASCIIM_privDisplayCAN(&outC->two);
  BlankASCIIR_privDisplayCAN(&outC->main_text);
  BlankASCIIR_privDisplayCAN(&outC->second_line);
  outC->page = 0;
  outC->country_at = outC->country_us = outC->mode2 = outC->mode1 = outC->mode3 = kcg_false;
  outC->backlight = 0.0f;
  outC->blank_phase = kcg_false;
  outC->shift = kcg_false;
  FallingEdge_init_digital(&outC->backlight_edge);
  TextWindow_init_privDisplayCAN_13_5(&outC->window);
  opGetDisplayTextRight_init_privDisplayCAN(&outC->selection);
}

// The outputs are left alone, since the next call writes all of them; only the edge, window and
// selection carry state between calls.
void opDisplayFunctions_reset_privDisplayCAN(outC_opDisplayFunctions_privDisplayCAN *outC) {
  FallingEdge_reset_digital(&outC->backlight_edge);
  TextWindow_reset_privDisplayCAN_13_5(&outC->window);
  opGetDisplayTextRight_reset_privDisplayCAN(&outC->selection);
}

void opDisplayFunctions_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_bool backlight_key,
                                       kcg_int engine_speed, kcg_int hours, kcg_int first_char, kcg_bool marker_x,
                                       kcg_bool marker_star, kcg_bool numeric_two, kcg_int two_value, kcg_bool watched,
                                       kcg_real backlight, kcg_bool value_request, kcg_bool blank_request,
                                       kcg_int value, kcg_int date_element, kcg_bool code_request, kcg_int code,
                                       kcg_int watched_a, kcg_int watched_b, kcg_real speed, kcg_bool ride_mode,
                                       kcg_bool ride_gate, outC_opDisplayFunctions_privDisplayCAN *outC) {
  outC_opGetDisplayTextRight_privDisplayCAN &sel = outC->selection;
  opGetDisplayTextRight_privDisplayCAN(initial_page, page_key, backlight_key, engine_speed, hours, watched,
                                       value_request, blank_request, value, date_element, code_request, code,
                                       watched_a, watched_b, ride_mode, ride_gate, &sel);
  outC->page = sel.page;
  kcg_bool wide = kcg_false;
  kcg_tag_tEnumText text_b[DISP_TEXT_LEN], text_a[DISP_TEXT_LEN];
  opConvTotEnumTextRight_privDisplayCAN(sel.value, sel.code_large, sel.text_mode, sel.unit, speed, &wide, text_b,
                                        text_a);

  outC->shift = sel.full_width || wide || CXTestMoncanDoShift;
  // The width follows the text: a wide code is the letter M and eight hexadecimal digits, so 9
  // characters, while a code without wide is M and four digits, so 5. full_width takes precedence
  // over wide.
  const kcg_int width = sel.full_width ? 13 : (wide ? 9 : 5);
  TextWindow_privDisplayCAN_13_5(outC->shift, sel.text_mode, text_a, text_b, width, CDTextShiftDelay,
                                 CDErrCodeShowTime, &outC->window);
  // The second line is filled before the field test, so the test contents never replace it.
  outC->second_line.value = 0;
  outC->second_line.base = 0;
  for (int i = 0; i < DISP_WINDOW_LEN; ++i) outC->second_line.text[i] = outC->window.window_a[i];
  outC->second_line.mode = DISP_FIELD_TEXT;
  outC->blank_phase = outC->window.blank_phase;

  // Each release of the key raises the backlight a step; above full it starts again at the minimum.
  FallingEdge_digital(backlight_key, &outC->backlight_edge);
  // The step is added only in the call that sees the release. No level is stored here, so the
  // caller has to feed the result back as backlight for it to last. While a value is being edited,
  // the release is still consumed by the edge but changes nothing.
  const kcg_real level = outC->backlight_edge.out && sel.text_mode != DISP_MODE_EDITED_VALUE
                             ? backlight + kBacklightStep
                             : backlight;
  // The limits also apply without a key press. From 90 a step gives 100, which is allowed; from 95
  // it gives 105 and so the minimum, not 100.
  outC->backlight = level < CRMoncanBacklightMin || level > kBacklightMax ? CRMoncanBacklightMin : level;

  // With two-line codes the second line holds the first four digits of the code instead of the
  // speed, so both country flags go off. They also stay off when both country parameters are set.
  const bool line_two_free = !CXErrCode2Lines || sel.text_mode != DISP_MODE_CODE;
  outC->country_at = CXCountryAT && line_two_free && !CXCountryUS;
  outC->country_us = CXCountryUS && line_two_free && !CXCountryAT;
  outC->mode1 = sel.text_mode == DISP_MODE_ENGINE_SPEED;
  outC->mode2 = sel.text_mode == DISP_MODE_HOURS;
  outC->mode3 = sel.text_mode == DISP_MODE_BLANK_PAGE;

  // The test returns early, after the window, backlight and flags have been updated. An output
  // added below the return would not be written during a test.
  if (CXTestMoncanEnable) {
    const kcg_int field = CDTestMoncanUse == 0   ? DISP_FIELD_BLANK
                          : CDTestMoncanUse == 1 ? DISP_FIELD_NUMERIC
                          : CDTestMoncanUse == 2 ? DISP_FIELD_TEXT
                                                 : DISP_FIELD_BLANK;
    // Digits are their own code and letters count on from A = 10, so T is 29, E is 14 and X is 33.
    static const kcg_tag_tEnumText kText1[5] = {29, 14, 33, 29, 1};  // "TEXT1"
    outC->main_text.value = CDTestMoncanInt;
    outC->main_text.base = CDTestMoncanBase;
    for (int i = 0; i < 5; ++i) outC->main_text.text[i] = kText1[i];
    outC->main_text.mode = field;
    outC->two.value = CDTestMoncanInt;
    outC->two.base = CDTestMoncanBase;
    outC->two.text[0] = outC->two.text[1] = DISP_CHAR_A;
    outC->two.mode = field;
    return;
  }
  outC->main_text.value = 0;
  outC->main_text.base = 0;
  for (int i = 0; i < DISP_WINDOW_LEN; ++i) outC->main_text.text[i] = outC->window.window_b[i];
  outC->main_text.mode = DISP_FIELD_TEXT;
  outC->two.value = two_value;
  outC->two.base = 10;
  // Values 0 to 15 appear as one hexadecimal digit, 12 as C; anything else gives a space.
  outC->two.text[0] = HexToEnumText_privDisplayCAN(first_char);
  // The star needs both markers; marker_star alone leaves a space.
  outC->two.text[1] = marker_star && marker_x ? DISP_CHAR_STAR : (marker_x ? DISP_CHAR_X : DISP_CHAR_SPACE);
  // Number and characters are both filled in on every call, and the mode tells which of them
  // applies.
  outC->two.mode = numeric_two ? DISP_FIELD_NUMERIC : DISP_FIELD_TEXT;
}

}  // extern "C"
