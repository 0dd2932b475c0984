// One cycle when the FNR lever leaves neutral.
#include "safety/pkSafetyParkBrake.h"

// Both travel directions, -1 and 1, become one boolean for a rising-edge detector whose state is
// the caller's record, so a change straight from 1 to -1 gives no new pulse.
void opCheckFNRSwitched_init_pkSafetyParkBrake_pkSPB_priv(outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC) {
  RisingEdge_init_digital(outC);
}

void opCheckFNRSwitched_reset_pkSafetyParkBrake_pkSPB_priv(outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC) {
  RisingEdge_reset_digital(outC);
}

void opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv(kcg_int direction,
                                                     outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv *outC) {
  RisingEdge_digital(direction == -1 || direction == 1, outC);
}
