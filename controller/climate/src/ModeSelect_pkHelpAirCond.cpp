// Display-control selection: the driver switches between basic and display control with a key;
// once the unit has given neither of its two signals for 6 s, display control is withdrawn until
// the next reset.
#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"

extern "C" {

void ModeSelect_init_pkHelpAirCond(outC_ModeSelect_pkHelpAirCond *outC) {
  outC->request = kcg_true;
  outC->force_copy = kcg_true;
  outC->switch_enabled = kcg_true;
  outC->init = kcg_true;
  outC->available = kcg_true;
  outC->selection = kcg_true;
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  RisingEdge_init_digital(&outC->switch_edge);
  _ACOnDelay_init_pkHelpAirCond(&outC->loss);
}

void ModeSelect_reset_pkHelpAirCond(outC_ModeSelect_pkHelpAirCond *outC) {
  outC->init = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  RisingEdge_reset_digital(&outC->switch_edge);
  _ACOnDelay_reset_pkHelpAirCond(&outC->loss);
}

void ModeSelect_pkHelpAirCond(kcg_bool module_fault, kcg_bool availability_2, kcg_bool switch_key,
                              kcg_bool start_selection, kcg_bool force, outC_ModeSelect_pkHelpAirCond *outC) {
  const bool enabled = CXACDspModeSwitchEna != 0;
  outC->force_copy = force;
  outC->switch_enabled = enabled;
  // Either signal being set counts as a sign of life, module_fault included; the delay counts
  // while both are clear and starts again from 0 once one returns.
  _ACOnDelay_pkHelpAirCond(!module_fault && !availability_2, AIRCOND_DISPLAY_LOSS_MS, &outC->loss);
  const bool loss = outC->loss.out != 0;
  RisingEdge_digital(switch_key, &outC->switch_edge);
  bool previous;
  if (outC->init) {
    outC->init = kcg_false;
    outC->available = kcg_true;
    previous = start_selection != 0;
  } else {
    // A latch: a returning signal clears loss but not this, so available stays false until init is
    // set again.
    outC->available = outC->available && !loss;
    previous = outC->selection != 0;
  }
  // The inequality works as a toggle: with switching enabled, a key edge turns a set selection off
  // and a cleared one on; otherwise previous passes through.
  outC->selection = previous != (enabled && outC->switch_edge.out);
  // Tied to loss, not to available: the message condition ends when a signal returns, although
  // display control stays withdrawn.
  msg_put_IntInt_QTX_Lib(outC->selection && loss, AIRCOND_MSG_DISPLAY_CONTROL_LOST, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, 0, 0, &outC->message);
  outC->request = outC->selection && outC->available;
}

}  // extern "C"
