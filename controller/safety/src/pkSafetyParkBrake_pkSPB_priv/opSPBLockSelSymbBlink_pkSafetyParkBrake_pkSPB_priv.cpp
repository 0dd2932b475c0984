// The lock-selection symbol shows for 1 s after the lock is selected.
#include "safety/pkSafetyParkBrake.h"

// The edge of trigger and selection together lasts one cycle, and the off-delay stretches it to
// the display time.
void opSPBLockSelSymbBlink_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->out = kcg_true;
  TOFF_init_ValidatedFunctions(&outC->hold);
  RisingEdge_init_digital(&outC->edge);
}

void opSPBLockSelSymbBlink_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC) {
  TOFF_reset_ValidatedFunctions(&outC->hold);
  RisingEdge_reset_digital(&outC->edge);
}

void opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv(kcg_bool selection, kcg_bool trigger,
                                                        outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv *outC) {
  // Either input may come last: the edge arises once both are true.
  RisingEdge_digital(trigger && selection, &outC->edge);
  TOFF_ValidatedFunctions(outC->edge.out, 1000, &outC->hold);
  // Losing the selection hides the symbol at once, even with hold time left.
  outC->out = outC->hold.out && selection;
}
