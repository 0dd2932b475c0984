// The slow task: the fault-message stack for the display and the own DM1, and the supply voltage.
#include "cells.h"
#include "ctl/task_frame.h"
#include "platform/common_lib.h"
#include "task_roots/task_roots.h"

extern "C" {

// The observables table keeps addresses of fields inside this object, so its results stay readable
// by number between activations.
Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel;

void Application_Cyclic_reset(outC_Application_Cyclic *outC) { opCheckMsgStack_reset_pkShFMsgStack(&outC->stack); }

// Passes its inputs to the stack check in another order than it receives them, so a change to
// either signature must be matched by position.
void Application_Cyclic(kcg_int a, kcg_int b, kcg_bool c, kcg_bool first_input, kcg_bool second_input, kcg_bool f,
                        kcg_bool g, kcg_int can_line, kcg_bool i, outC_Application_Cyclic *outC) {
  outC->first_input = first_input;
  outC->second_input = second_input;
  // This copy is what observables entry 1637 points at.
  outC->second_input_copy = second_input;
  opCheckMsgStack_pkShFMsgStack(first_input, second_input, c, f, a, b, g, can_line, i, SLOW_SPN_FMI_MODE,
                                &outC->stack);
  const outC_opCheckMsgStack_pkShFMsgStack& s = outC->stack;
  // The copies must follow the stack check, or the root would publish the results of the
  // activation before.
  outC->stack_out_1 = s.shown;
  outC->stack_out_2 = s.code;
  outC->stack_out_3 = s.open_messages;
  outC->stack_out_4 = s.position;
  outC->stack_out_5 = s.new_message;
  outC->stack_out_6 = s.display_mode;
  outC->stack_out_7 = s.display_word_1;
  outC->stack_out_8 = s.display_word_2;
  // Both identification values are dropped here, since the initialisation task publishes them;
  // only the voltage is kept.
  kcg_int boot_ident = 0, boot_ident_index = 0;
  ReadSWVersion_pkInitFunctions(&boot_ident, &boot_ident_index, &outC->supply_voltage);
}

void QTXlink_SCADE3_reset_QTXIntegration_Toplevel(void) {
  Application_Cyclic_reset(&Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.cyclic);
}

void QTXlink_SCADE3_QTXIntegration_Toplevel(void) {
  using ctl_roots::D;
  using ctl_roots::X;
  outC_Application_Cyclic& r = Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.cyclic;
  // The two inputs from X/0/115 and X/0/116 come back unchanged through r and are written to
  // X/0/111 and X/0/113 below.
  Application_Cyclic(D(3, 180).Int(), D(0, 171).Int(), kcg_false, X(0, 115).Bool(), X(0, 116).Bool(),
                     X(0, 118).Bool(), ctl_roots::At(ctl::kOwnSystemAcknowledgeCell).Bool(), D(1, 705).Int(),
                     ctl_roots::At(ctl::kOwnDm1EnableCell).Bool(), &r);
  D(0, 7).Set(r.supply_voltage);
  D(3, 184).Set(r.stack_out_8);
  D(3, 183).Set(r.stack_out_7);
  D(3, 186).Set(r.stack_out_6);
  D(3, 185).Set(r.stack_out_3);
  D(3, 164).Set(r.stack_out_4);
  X(0, 111).Set(r.first_input);
  X(0, 113).Set(r.second_input);
  X(0, 114).Set(r.stack_out_5);
  X(0, 112).Set(r.stack_out_1);
  // Comes from the code recomputed in this activation, so a value a diagnostic tool wrote to entry
  // 1611 beforehand does not reach this cell.
  D(0, 172).Set(r.stack_out_2);
}

}  // extern "C"
