// A key released within a second of its press: the off-delay of the press edge still runs when the
// key falls.
#include "working_equipment/pkReturnToCarry.h"

namespace {
constexpr kcg_int kShortPressMs = 1000;
}

void ShortPress_init_pkReturnToCarry(outC_ShortPress_pkReturnToCarry *outC) {
  outC->out = kcg_false;
  OffDelay_init(&outC->window);
  RisingEdge_init_digital(&outC->rising);
  FallingEdge_init_digital(&outC->falling);
}

void ShortPress_reset_pkReturnToCarry(outC_ShortPress_pkReturnToCarry *outC) {
  OffDelay_reset(&outC->window);
  RisingEdge_reset_digital(&outC->rising);
  FallingEdge_reset_digital(&outC->falling);
}

void ShortPress_pkReturnToCarry(kcg_bool key, outC_ShortPress_pkReturnToCarry *outC) {
  RisingEdge_digital(key, &outC->rising);
  OffDelay(outC->rising.out, kShortPressMs, &outC->window);
  FallingEdge_digital(key, &outC->falling);
  outC->out = outC->window.out && outC->falling.out;
}
