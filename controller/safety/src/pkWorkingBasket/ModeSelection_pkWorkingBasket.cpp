// Selector switch of the basket modes: positions held 200 ms, the mode information events and the
// selector error while it is in neither or both positions.
#include "safety/pkWorkingBasket.h"

void ModeSelection_init_pkWorkingBasket(outC_ModeSelection_pkWorkingBasket *outC) {
  outC->select_mode_1 = kcg_true;
  outC->select_mode_0 = kcg_true;
  outC->neither = kcg_true;
  outC->both = kcg_true;
  outC->init = kcg_true;
  outC->previous_mode = 0;
  for (auto &t : outC->timers) TON_init_ValidatedFunctions(&t);
  for (auto &m : outC->mode_events) msg_put_IntInt_init_QTX_Lib(&m);
  MsgPutRepeat_IntInt_init_ValidatedFunctions(&outC->selector_msg);
}

// previous_mode is left alone, as init suppresses the mode events in the next cycle.
void ModeSelection_reset_pkWorkingBasket(outC_ModeSelection_pkWorkingBasket *outC) {
  outC->init = kcg_true;
  for (auto &t : outC->timers) TON_reset_ValidatedFunctions(&t);
  for (auto &m : outC->mode_events) msg_put_IntInt_reset_QTX_Lib(&m);
  MsgPutRepeat_IntInt_reset_ValidatedFunctions(&outC->selector_msg);
}

void ModeSelection_pkWorkingBasket(kcg_bool position_a, kcg_bool position_b, kcg_bool enabled, kcg_int mode,
                                   outC_ModeSelection_pkWorkingBasket *outC) {
  // At most one of the four conditions is true, and none without enabled. Their order is that of
  // the timers read below: b alone selects mode 1, a alone mode 0, then neither and both. A
  // position passed through in less than 200 ms has no effect.
  const bool conditions[4] = {position_b && !position_a && enabled, position_a && !position_b && enabled,
                              !position_a && !position_b && enabled, position_a && position_b && enabled};
  for (int i = 0; i < 4; ++i) TON_ValidatedFunctions(conditions[i], 200, &outC->timers[i]);
  outC->select_mode_1 = outC->timers[0].out;
  outC->select_mode_0 = outC->timers[1].out;
  outC->neither = outC->timers[2].out;
  outC->both = outC->timers[3].out;
  static const kcg_int kModeMessages[3] = {WB_MODE0_MSG, WB_MODE1_MSG, WB_MODE2_MSG};
  // Without the init check, a start in mode 1 would count as a change from the stored 0 and raise
  // an event.
  const bool changed = !outC->init && mode != outC->previous_mode;
  // The call is made for all three messages in each cycle, since a message is cleared by calling
  // it with a false condition. A mode outside 0 to 2 raises none.
  for (int m = 0; m < 3; ++m) {
    // An event: raised in the cycle the mode becomes m, cleared in the next one.
    msg_put_IntInt_QTX_Lib(changed && mode == m, kModeMessages[m], group_applicat_QTX_Lib,
                           subgroup_applicat_machine_QTX_Lib, priority_04_info_QTX_Lib, 0, 0, &outC->mode_events[m]);
  }
  // The value tells the two selector errors apart: 1 for both positions, 0 for neither.
  const kcg_int value = outC->both ? 1 : 0;
  MsgPutRepeat_IntInt_ValidatedFunctions(outC->neither || outC->both, WB_SELECTOR_MSG, group_applicat_QTX_Lib,
                                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, value, value,
                                         kcg_true, &outC->selector_msg);
  // Stored only after the events, which compare against the mode of the cycle before.
  outC->previous_mode = mode;
  outC->init = kcg_false;
}
