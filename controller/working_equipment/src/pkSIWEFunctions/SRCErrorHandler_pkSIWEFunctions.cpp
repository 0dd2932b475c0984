// Error handlers of four axes at once; the states pass through.
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

// Runs one JoystickErrorHandler per axis, each with its own latch and timer, so a fault on one
// axis does not stop the others.
void SRCErrorHandler_init_pkSIWEFunctions(outC_SRCErrorHandler_pkSIWEFunctions *outC) {
  for (int k = 0; k < SRC_AXES; ++k) {
    outC->value[k] = 0.0f;
    outC->state[k] = 0;
    JoystickErrorHandler_init_pkSIWEFunctions(&outC->axis[k]);
  }
}

void SRCErrorHandler_reset_pkSIWEFunctions(outC_SRCErrorHandler_pkSIWEFunctions *outC) {
  for (auto &a : outC->axis) JoystickErrorHandler_reset_pkSIWEFunctions(&a);
}

void SRCErrorHandler_pkSIWEFunctions(const kcg_real value[SRC_AXES], const kcg_int state[SRC_AXES],
                                     outC_SRCErrorHandler_pkSIWEFunctions *outC) {
  // The state may already read 0 while the value is still held at 0, since the handler waits for
  // the neutral time.
  for (int k = 0; k < SRC_AXES; ++k) outC->state[k] = state[k];
  for (int k = SRC_AXES - 1; k >= 0; --k) {
    JoystickErrorHandler_pkSIWEFunctions(state[k], value[k], &outC->axis[k]);
    outC->value[k] = outC->axis[k].out;
  }
}
