// Five-character windows over the 13-character texts: a wider text scrolls one character per
// shift delay; a message code is shown for the show time, blanked, and shown again 800 ms later.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"

namespace {

// Moves a five-character window over text_b and shows the first five characters of text_a unmoved.
// A call first decides on a restart, from a changed text_b or a request left by the previous call.
// It then runs the stages as a chain, each handing its fired flag and position to the next, and
// finally works out the blanking and the next restart request. Timers, edges and the last text_b
// are kept in the context, so init must run before the first call.
constexpr kcg_int kBlankPhaseMs = 300;
constexpr kcg_int kRestartMs = 500;

void Spaces(kcg_tag_tEnumText *w, int n) {
  for (int i = 0; i < n; ++i) w[i] = DISP_CHAR_SPACE;
}

}  // namespace

extern "C" {

// An index outside the text gives DISP_CHAR_X: a window at position 9 shows characters 9 to 12,
// then an X. index is a copy, so the caller may pass the same variable's address as next.
void TextWindowLenght_privDisplayCAN_13(kcg_int index, const kcg_tag_tEnumText text[DISP_TEXT_LEN], kcg_int *next,
                                        kcg_tag_tEnumText *c) {
  *next = ctl_wrap_add(index, 1);
  *c = index >= 0 && index < DISP_TEXT_LEN ? text[index] : DISP_CHAR_X;
}

void TextWindowShift_init_privDisplayCAN_13_5(outC_TextWindowShift_privDisplayCAN_13_5 *outC) {
  outC->fired = kcg_false;
  outC->position = 0;
  Spaces(outC->window, DISP_WINDOW_LEN);
  TON_init_ValidatedFunctions(&outC->timer);
}

void TextWindowShift_reset_privDisplayCAN_13_5(outC_TextWindowShift_privDisplayCAN_13_5 *outC) {
  TON_reset_ValidatedFunctions(&outC->timer);
}

void TextWindowShift_privDisplayCAN_13_5(const kcg_tag_tTextWindowShift *stage, const kcg_tag_tEnumText text[DISP_TEXT_LEN],
                                         kcg_bool restart, kcg_int start, kcg_int delay,
                                         outC_TextWindowShift_privDisplayCAN_13_5 *outC) {
  kcg_int position;
  // A restart ignores the position handed over by the previous stage, so the whole chain returns
  // to start within one call.
  if (restart) {
    TON_reset_ValidatedFunctions(&outC->timer);
    position = start;
  } else {
    position = stage->position;
  }
  kcg_int index = position;
  for (kcg_tag_tEnumText &c : outC->window) TextWindowLenght_privDisplayCAN_13(index, text, &index, &c);
  TON_ValidatedFunctions(stage->running, delay, &outC->timer);
  outC->fired = outC->timer.out;
  // The window above still uses the old position; the step counts for the next stage only. Once
  // stages 0 to 2 have fired, stage 3 shows position 3.
  outC->position = outC->fired ? ctl_wrap_add(position, 1) : position;
}

void TextWindow_init_privDisplayCAN_13_5(outC_TextWindow_privDisplayCAN_13_5 *outC) {
  Spaces(outC->window_a, DISP_WINDOW_LEN);
  Spaces(outC->window_b, DISP_WINDOW_LEN);
  outC->blank_phase = kcg_false;
  outC->init = kcg_true;
  outC->restart = kcg_false;
  outC->phase2 = kcg_false;
  Spaces(outC->previous_text, DISP_TEXT_LEN);
  RisingEdge_init_digital(&outC->blank_edge);
  RisingEdge_init_digital(&outC->restart_edge);
  TON_init_ValidatedFunctions(&outC->end_timer);
  TON_init_ValidatedFunctions(&outC->blank_timer);
  TON_init_ValidatedFunctions(&outC->restart_timer);
  for (auto &s : outC->stage) TextWindowShift_init_privDisplayCAN_13_5(&s);
  OffDelay_init(&outC->hold);
}

void TextWindow_reset_privDisplayCAN_13_5(outC_TextWindow_privDisplayCAN_13_5 *outC) {
  // With init set, the next call compares text_b with spaces, so previous_text needs no clearing
  // and a non-blank text counts as changed.
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->blank_edge);
  RisingEdge_reset_digital(&outC->restart_edge);
  TON_reset_ValidatedFunctions(&outC->end_timer);
  TON_reset_ValidatedFunctions(&outC->blank_timer);
  TON_reset_ValidatedFunctions(&outC->restart_timer);
  for (auto &s : outC->stage) TextWindowShift_reset_privDisplayCAN_13_5(&s);
  OffDelay_reset(&outC->hold);
}

void TextWindow_privDisplayCAN_13_5(kcg_bool shift, kcg_tag_tDispTextMode mode, const kcg_tag_tEnumText text_a[DISP_TEXT_LEN],
                                    const kcg_tag_tEnumText text_b[DISP_TEXT_LEN], kcg_int width, kcg_int shift_delay,
                                    kcg_int show_time, outC_TextWindow_privDisplayCAN_13_5 *outC) {
  const kcg_int effective_width = width < DISP_TEXT_LEN ? width : DISP_TEXT_LEN;
  bool changed = false;
  for (int i = 0; i < DISP_TEXT_LEN; ++i) {
    const kcg_tag_tEnumText previous = outC->init ? DISP_CHAR_SPACE : outC->previous_text[i];
    // Only text_b is compared; a new text_a is shown without a restart.
    changed = changed || text_b[i] != previous;
  }
  const kcg_bool restart = changed || outC->restart;
  OffDelay(restart, show_time, &outC->hold);
  const kcg_bool hold = outC->hold.out;

  // Scrolling waits until hold has dropped, so the start of the text can be read first.
  kcg_tag_tTextWindowShift link = {static_cast<kcg_bool>(shift && !hold), 0};
  for (auto &s : outC->stage) {
    TextWindowShift_privDisplayCAN_13_5(&link, text_b, restart, 0, shift_delay, &s);
    link.running = s.fired;
    link.position = s.position;
  }
  // The end comes one shift delay after the final window. For width 9 that window starts at 4;
  // when stage 4 fires too, the position is 5 and 5 + 5 > 9.
  const kcg_bool end = outC->stage[TEXT_WINDOW_STAGES - 1].position + DISP_WINDOW_LEN > effective_width;
  TON_ValidatedFunctions(end, show_time, &outC->end_timer);

  const kcg_bool blank_request = (!shift && !hold) || outC->end_timer.out;
  RisingEdge_digital(blank_request, &outC->blank_edge);
  // A restart takes priority over a blank edge in the same call. Modes other than DISP_MODE_CODE
  // keep their text, but still go through the timers and restart.
  if (outC->init || restart) {
    outC->phase2 = kcg_false;
  } else if (outC->blank_edge.out && mode == DISP_MODE_CODE) {
    outC->phase2 = kcg_true;
  }

  if (CXErrCode2Lines && outC->phase2) {
    Spaces(outC->window_a, DISP_WINDOW_LEN);
  } else {
    for (int i = 0; i < DISP_WINDOW_LEN; ++i) outC->window_a[i] = text_a[i];
  }
  TON_ValidatedFunctions(blank_request, kBlankPhaseMs, &outC->blank_timer);
  outC->blank_phase = outC->blank_timer.out;

  if (outC->phase2) {
    Spaces(outC->window_b, DISP_WINDOW_LEN);
  } else {
    // The stage number equals the furthest offset it can show: width 13 uses stage 8, characters 8
    // to 12. A width below 5 makes last negative and fills the window with X.
    const kcg_int last = effective_width - DISP_WINDOW_LEN;
    for (int i = 0; i < DISP_WINDOW_LEN; ++i)
      outC->window_b[i] = last >= 0 && last < TEXT_WINDOW_STAGES ? outC->stage[last].window[i] : DISP_CHAR_X;
    if (end) outC->window_b[0] = DISP_CHAR_SPACE;
  }

  TON_ValidatedFunctions(outC->blank_phase, kRestartMs, &outC->restart_timer);
  RisingEdge_digital(outC->restart_timer.out, &outC->restart_edge);
  // The request is stored and acts in the next call, where it clears phase2 and rewinds the
  // stages.
  outC->restart = outC->restart_edge.out;
  for (int i = 0; i < DISP_TEXT_LEN; ++i) outC->previous_text[i] = text_b[i];
  outC->init = kcg_false;
}

}  // extern "C"
