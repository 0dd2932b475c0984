// Park brake under remote control: a release request while remote control has been active for
// 100 ms opens it until the request ends or is cancelled.
#include "safety/pkSafetyParkBrake.h"

// An on-delay on remote control and an edge on the release request together set a latch, from
// which the open and close outputs are formed. The first cycle after init or reset clears the
// latch, so a request edge in that cycle is not used.
void opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->open = kcg_true;
  outC->close = kcg_true;
  outC->remote_ended = kcg_true;
  outC->init = kcg_true;
  outC->latch = kcg_true;
  FallingEdge_init_digital(&outC->remote_edge);
  RisingEdge_init_digital(&outC->request_edge);
  TON_init_ValidatedFunctions(&outC->remote_timer);
}

void opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->remote_edge);
  RisingEdge_reset_digital(&outC->request_edge);
  TON_reset_ValidatedFunctions(&outC->remote_timer);
}

void opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv(kcg_bool remote_active, kcg_bool release_request,
                                                   kcg_bool release_cancel,
                                                   outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv *outC) {
  TON_ValidatedFunctions(remote_active, 100, &outC->remote_timer);
  RisingEdge_digital(release_request, &outC->request_edge);
  FallingEdge_digital(remote_active, &outC->remote_edge);
  if (outC->init) {
    outC->latch = kcg_false;
    outC->init = kcg_false;
  } else {
    // The request must rise while the timer is already through: one that rises 60 ms after remote
    // control starts and stays on does not open the brake, and has to be given again. A new edge
    // wins over a cancel in the same cycle.
    outC->latch = (outC->latch && !(release_cancel || !release_request)) ||
                  (outC->request_edge.out && outC->remote_timer.out);
  }
  // Under remote control exactly one of open and close is true; without it both are false.
  outC->open = outC->latch && remote_active;
  outC->close = !outC->latch && remote_active;
  outC->remote_ended = outC->remote_edge.out;
}
