// One step of the valve adjustment: hold the start current while the equipment settles, then ramp
// towards the end current and store the current at which the position first moved.
#include <cmath>

#include "safety/valve_adjustment.h"

namespace {

// A step entered afresh shows nothing of its last run.
void Clear(outC_ValveAdj_pkSWELib *outC) {
  outC->current = outC->reference = 0.0f;
  outC->moved = outC->end_no_movement = outC->write_failed = kcg_false;
  outC->write_result = 0;
  outC->init = kcg_true;
}

}  // namespace

void ValveAdj_init_pkSWELib(outC_ValveAdj_pkSWELib *outC) {
  Clear(outC);
  RisingEdge_init_digital(&outC->moved_edge);
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  TON_init_ValidatedFunctions(&outC->end_timer);
  RampSimple_init_ValidatedFunctions(&outC->ramp);
  TON_init_ValidatedFunctions(&outC->settle_timer);
}

void ValveAdj_reset_pkSWELib(outC_ValveAdj_pkSWELib *outC) {
  Clear(outC);
  RisingEdge_reset_digital(&outC->moved_edge);
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  TON_reset_ValidatedFunctions(&outC->end_timer);
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
  TON_reset_ValidatedFunctions(&outC->settle_timer);
}

void ValveAdj_pkSWELib(kcg_real position, kcg_real start_current, kcg_real end_current, kcg_real step_per_second,
                       kcg_real subtracted, kcg_real position_difference, kcg_int correction_value,
                       kcg_int message_code, outC_ValveAdj_pkSWELib *outC) {
  TON_ValidatedFunctions(kcg_true, 1000, &outC->settle_timer);
  const kcg_bool settled = outC->settle_timer.out;
  if (!settled || outC->init) outC->reference = position;
  const kcg_real target = settled ? end_current : start_current;
  RampSimple_ValidatedFunctions(target, 1000, 1000, step_per_second, &outC->ramp);
  outC->current = outC->ramp.out;
  TON_ValidatedFunctions(outC->current == end_current, 2000, &outC->end_timer);
  outC->end_no_movement = outC->end_timer.out;
  outC->moved = std::fabs(position - outC->reference) >= position_difference;
  RisingEdge_digital(outC->moved, &outC->moved_edge);
  if (outC->moved_edge.out && !outC->write_failed) {
    const kcg_int result = CorrWrite_Real_QTX_Lib(correction_value, outC->current - subtracted, kcg_true);
    // The run-time answers 0 for a stored value; anything above it means the value was not kept.
    if (result > 0) {
      outC->write_failed = kcg_true;
      outC->write_result = result;
    }
  }
  msg_put_IntInt_QTX_Lib(outC->end_no_movement || outC->write_failed, message_code, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, outC->write_result, 0,
                         &outC->message);
  outC->init = kcg_false;
}
