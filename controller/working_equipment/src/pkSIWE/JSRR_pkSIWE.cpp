// Alternative joystick of the working equipment: CAN axes with the joystick's status byte, its two
// buttons, and the hydraulic mini-joystick.
#include "ctl/parameters.h"
#include "working_equipment/pkSIWE.h"

namespace {
constexpr kcg_int kErrorDelayMs = 250;
constexpr kcg_int kReleaseMs = 500;
}  // namespace

void JSRR_init_pkSIWE(outC_JSRR_pkSIWE *outC) {
  outC->x_request = outC->y_request = 0.0f;
  outC->x_status = outC->y_status = 0;
  outC->mini_request_1 = outC->mini_request_2 = 0.0f;
  outC->mini_status_1 = outC->mini_status_2 = 0;
  outC->first_button = outC->second_button = kcg_false;
  outC->mini_value_a = outC->mini_value_b = 0.0f;
  JSHyMini_init_pkSIWE(&outC->mini);
  JSRRCANAxes_init_pkSIWEFunctions(&outC->axes);
}

// Only the nested blocks are reset; the published requests, statuses and buttons keep their last
// values until the next cycle call writes them.
void JSRR_reset_pkSIWE(outC_JSRR_pkSIWE *outC) {
  JSHyMini_reset_pkSIWE(&outC->mini);
  JSRRCANAxes_reset_pkSIWEFunctions(&outC->axes);
}

void JSRR_pkSIWE(kcg_real x_raw, kcg_real y_raw, kcg_int status_byte, kcg_real mini_1, kcg_real mini_2,
                 kcg_real mini_3, kcg_real mini_4, kcg_bool button_1, kcg_bool button_2, kcg_bool evaluate_axes,
                 kcg_bool available, kcg_int variant, outC_JSRR_pkSIWE *outC) {
  const uint32_t status = static_cast<uint32_t>(status_byte) & 0xFFu;
  const uint32_t upper = status >> 4;
  // An upper nibble of 9 or more marks the whole status byte as invalid: 0x94 gives 9 and is
  // rejected, 0x84 gives 8 and passes. An invalid byte blocks both buttons and puts both axes in
  // error.
  const bool invalid = upper >= 9;
  const bool valid = !invalid && available;

  const kcg_bool b1 = button_1 && valid;
  const kcg_bool b2 = button_2 && valid;
  // The two buttons keep their order only with both circuit options off and variant 50 or 150;
  // every other combination crosses them.
  if (!CXContrlCirc3Enable && !CXContrlCirc4Enable && (variant == 50 || variant == 150)) {
    outC->first_button = b1;
    outC->second_button = b2;
  } else {
    outC->first_button = b2;
    outC->second_button = b1;
  }

  // The mini-joystick depends on availability alone, not on the status byte, because that byte
  // only describes the CAN joystick.
  JSHyMini_pkSIWE(mini_1, mini_2, mini_3, mini_4, 0.0f, (CXTeleEnable || CXContrlCirc3Enable) && available,
                  (CXTeleEnable || CXContrlCirc4Enable) && available, kcg_false, kErrorDelayMs, kReleaseMs,
                  &outC->mini);
  outC->mini_request_1 = outC->mini.request_1;
  outC->mini_status_1 = outC->mini.status_1;
  outC->mini_request_2 = outC->mini.request_2;
  outC->mini_status_2 = outC->mini.status_2;
  outC->mini_value_a = outC->mini.value_6;
  outC->mini_value_b = outC->mini.value_5;

  if (evaluate_axes) {
    // Bits 2 and 3 report an x error, bits 0 and 1 a y error. A status of 0x14 therefore faults x
    // and leaves y usable.
    const kcg_bool x_error = (status & 0x4u) || (status & 0x8u) || invalid;
    const kcg_bool y_error = (status & 0x1u) || (status & 0x2u) || invalid;
    JSRRCANAxes_pkSIWEFunctions(x_raw, x_error, y_raw, y_error, kErrorDelayMs, kReleaseMs, &outC->axes);
    outC->x_request = outC->axes.x_request;
    outC->x_status = outC->axes.x_status;
    outC->y_request = outC->axes.y_request;
    outC->y_status = outC->axes.y_status;
  } else {
    // The axes block is not called here, so its internal state stays as the last evaluated cycle
    // left it. The status tells this zero request apart from a lever at rest.
    outC->x_request = outC->y_request = 0.0f;
    outC->x_status = outC->y_status = JS_STATUS_NOT_EVALUATED;
  }
}
