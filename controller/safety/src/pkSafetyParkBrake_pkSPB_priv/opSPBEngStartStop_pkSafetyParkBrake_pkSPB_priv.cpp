// One cycle when the engine stops after a start that was not inhibited.
#include "safety/pkSafetyParkBrake.h"

// A latch remembers that the engine was started without the inhibit, and the falling edge of the
// running signal gives the pulse only if that latch was set. The first cycle clears the latch,
// dropping the true value from init.
void opSPBEngStartStop_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->out = kcg_true;
  outC->init = kcg_true;
  outC->latch = kcg_true;
  FallingEdge_init_digital(&outC->falling);
  RisingEdge_init_digital(&outC->rising);
}

void opSPBEngStartStop_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->falling);
  RisingEdge_reset_digital(&outC->rising);
}

void opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv(kcg_bool engine_running, kcg_bool start_inhibit,
                                                    outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv *outC) {
  RisingEdge_digital(engine_running, &outC->rising);
  FallingEdge_digital(engine_running, &outC->falling);
  // The latch falls in the same cycle as engine_running, so its value from before the update is
  // kept for the output.
  bool previous = outC->latch;
  if (outC->init) {
    previous = false;
    outC->latch = kcg_false;
    outC->init = kcg_false;
  } else {
    outC->latch = (outC->latch || (!start_inhibit && outC->rising.out)) && engine_running;
  }
  outC->out = previous && outC->falling.out;
}
