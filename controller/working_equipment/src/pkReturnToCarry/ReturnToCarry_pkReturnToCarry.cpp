// Return-to-carry selection: a short key press toggles it, the release input's fall ends it, and
// without the angle sensor it stays off.
#include "working_equipment/pkReturnToCarry.h"

// Keeps the return-to-carry selection in a toggle and derives the output state and the LED from
// it. The short-press and falling-edge detectors run before the toggle because it uses their
// results of the same cycle. Reset restarts the three operators but leaves the outputs until the
// next call.
void ReturnToCarry_init_pkReturnToCarry(outC_ReturnToCarry_pkReturnToCarry *outC) {
  outC->on = outC->state = kcg_true;
  outC->led = 0;
  ToggleAdvanced_init_ValidatedFunctions(&outC->toggle);
  FallingEdge_init_digital(&outC->release_falling);
  ShortPress_init_pkReturnToCarry(&outC->key);
}

void ReturnToCarry_reset_pkReturnToCarry(outC_ReturnToCarry_pkReturnToCarry *outC) {
  ToggleAdvanced_reset_ValidatedFunctions(&outC->toggle);
  FallingEdge_reset_digital(&outC->release_falling);
  ShortPress_reset_pkReturnToCarry(&outC->key);
}

void ReturnToCarry_pkReturnToCarry(kcg_bool set, kcg_bool key, kcg_bool release, kcg_bool alternative_value,
                                   kcg_bool alternative_mode, kcg_bool angle_sensor,
                                   outC_ReturnToCarry_pkReturnToCarry *outC) {
  ShortPress_pkReturnToCarry(key, &outC->key);
  FallingEdge_digital(release, &outC->release_falling);
  ToggleAdvanced_ValidatedFunctions(outC->key.out, set, kcg_false, outC->release_falling.out, !angle_sensor,
                                    &outC->toggle);
  outC->on = outC->toggle.out;
  // The alternative value replaces everything, even the sensor condition, while the toggle runs on
  // underneath, so on and state can differ. Otherwise a high release holds the state on, and its
  // fall also clears the toggle, so a selection made by key ends with it.
  outC->state = alternative_mode ? alternative_value : ((release && angle_sensor) || outC->on);
  outC->led = KeybLED2Int_ValidatedFunctions(outC->state, outC->state, outC->state);
}
