// FNR latch: closed from the start until cleared, set again by its set or condition.
#include "safety/pkSafetyParkBrake.h"

// The first cycle after init or reset sets the latch whatever the inputs are, so a clear in that
// cycle has no effect.
void opSPBCloseFNRLocked_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->latch = kcg_true;
  outC->init = kcg_true;
}

void opSPBCloseFNRLocked_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->init = kcg_true;
}

void opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv(kcg_bool set, kcg_bool condition, kcg_bool clear,
                                                      kcg_bool condition_inhibit,
                                                      outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv *outC) {
  if (outC->init) {
    outC->latch = kcg_true;
    outC->init = kcg_false;
  } else {
    // Setting wins over clearing when both arrive in one cycle. The inhibit masks only the
    // condition, not set.
    outC->latch = (outC->latch && !clear) || set || (condition && !condition_inhibit);
  }
}
