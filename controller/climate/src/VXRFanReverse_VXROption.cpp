// The VXR option module's hold on the fan: code 1 blocks the reversal (a running one ends first),
// 3000 drives the fan at full speed, 3001 (with the release flag) takes the current away; neither
// override cuts into a running reversal.
#include "climate/opFanControl.h"

extern "C" {

void VXRFanReverse_VXROption(kcg_bool fitted, kcg_bool release, kcg_int code, kcg_bool reversing, kcg_real current,
                             kcg_bool *enabled, kcg_bool *report, kcg_bool *override_on, kcg_real *override_current) {
  const bool active = code == FAN_VXR_FULL_SPEED || code == FAN_VXR_BLOCK || (code == FAN_VXR_STOP && release);
  if (active) {
    *enabled = code == FAN_VXR_BLOCK && !reversing ? kcg_false : fitted;
    *report = reversing;
    *override_on = (code == FAN_VXR_FULL_SPEED || code == FAN_VXR_STOP) && !reversing;
    *override_current = code == FAN_VXR_FULL_SPEED ? current : 0.0f;
  } else {
    *enabled = fitted;
    *report = kcg_false;
    *override_on = kcg_false;
    *override_current = 0.0f;
  }
}

}  // extern "C"
