// Guard of one joystick axis: after a fault the axis gives 0 until the operator has held it at
// exactly 0 for 250 ms with the fault gone.
#include <cmath>

#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

namespace {
constexpr kcg_int kNeutralMs = 250;
}

void JoystickErrorHandler_init_pkSIWEFunctions(outC_JoystickErrorHandler_pkSIWEFunctions *outC) {
  outC->out = 0.0f;
  outC->init = outC->fault_latch = kcg_true;
  TON_init_ValidatedFunctions(&outC->neutral);
}

void JoystickErrorHandler_reset_pkSIWEFunctions(outC_JoystickErrorHandler_pkSIWEFunctions *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->neutral);
}

void JoystickErrorHandler_pkSIWEFunctions(kcg_int state, kcg_real value,
                                          outC_JoystickErrorHandler_pkSIWEFunctions *outC) {
  const bool fault = state != 0 || !std::isfinite(value);
  TON_ValidatedFunctions(value == 0.0f && !fault, kNeutralMs, &outC->neutral);
  // After reset the latch starts clear, so a fault present from the start holds the axis at once.
  const kcg_bool latch = outC->init ? kcg_false : outC->fault_latch;
  outC->init = kcg_false;
  outC->fault_latch = (latch && !outC->neutral.out) || fault;
  outC->out = outC->fault_latch ? 0.0f : value;
}
