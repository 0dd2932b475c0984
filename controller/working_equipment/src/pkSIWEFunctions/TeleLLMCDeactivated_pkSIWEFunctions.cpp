// Deactivation of the load-moment control by the operator in an overload, the blocking outputs of
// the load-moment control, and the blocking while the load-moment sensing is faulty.
#include <cmath>

#include "platform/qtx_messages.h"
#include "working_equipment/pkSIWEFunctionsTele.h"

void TeleLLMCDeactivated_init_pkSIWEFunctions(outC_TeleLLMCDeactivated_pkSIWEFunctions *outC) {
  outC->deactivated = outC->lift_block_low = outC->lift_block_high = kcg_false;
  outC->overload_block = outC->limit_reached = kcg_false;
  outC->state = 0;
  outC->init_normal = outC->init_fault = kcg_true;
  outC->latch = outC->fault_latch = kcg_false;
  MsgPutRepeat_IntInt_init_ValidatedFunctions(&outC->message);
  RisingEdge_init_digital(&outC->key_rise);
  FallingEdge_init_digital(&outC->key_fall);
}

void TeleLLMCDeactivated_reset_pkSIWEFunctions(outC_TeleLLMCDeactivated_pkSIWEFunctions *outC) {
  outC->init_normal = outC->init_fault = kcg_true;
  MsgPutRepeat_IntInt_reset_ValidatedFunctions(&outC->message);
  RisingEdge_reset_digital(&outC->key_rise);
  FallingEdge_reset_digital(&outC->key_fall);
}

void TeleLLMCDeactivated_pkSIWEFunctions(kcg_real load_moment, kcg_bool key, kcg_bool indicator, kcg_real boom_angle,
                                         kcg_int error, kcg_real lift_request, kcg_real tele_request, kcg_real,
                                         outC_TeleLLMCDeactivated_pkSIWEFunctions *outC) {
  const kcg_bool rest = std::fabs(lift_request) < 10.0f && std::fabs(tele_request) < 10.0f;
  // A load moment that is not a finite number cannot be judged: the sensing counts as faulty.
  if (error == 0 && std::isfinite(load_moment)) {
    const kcg_real lm = load_moment;
    outC->state = indicator ? -1 : 0;
    RisingEdge_digital(key && rest, &outC->key_rise);
    FallingEdge_digital(key, &outC->key_fall);
    if (outC->init_normal) {
      outC->latch = kcg_false;
    } else {
      outC->latch = (outC->latch || (outC->key_rise.out && lm >= 95.0f)) && !(outC->key_fall.out || lm < 50.0f);
    }
    outC->init_normal = kcg_false;
    outC->deactivated = outC->latch;
    outC->limit_reached = outC->latch || (lm >= 105.0f && !(boom_angle <= 35.0f && indicator));
    outC->overload_block = !outC->latch && lm >= 100.0f;
    outC->lift_block_high = outC->overload_block && !indicator && boom_angle > 35.0f;
    outC->lift_block_low = outC->overload_block && !indicator && boom_angle <= 35.0f;
  } else {
    outC->state = 101;
    outC->deactivated = key;
    outC->limit_reached = key;
    // Blocked until both levers are at rest with the telescope retracted or the key held.
    if (outC->init_fault) {
      outC->fault_latch = kcg_false;
    } else {
      outC->fault_latch = (outC->fault_latch || (!indicator && !key)) && !(rest && (indicator || key));
    }
    outC->init_fault = kcg_false;
    outC->overload_block = outC->lift_block_high = outC->lift_block_low = outC->fault_latch;
  }
  MsgPutRepeat_IntInt_ValidatedFunctions(outC->deactivated, TELE_LMC_DEACTIVATED_MSG, group_applicat_QTX_Lib,
                                         subgroup_applicat_machine_QTX_Lib, priority_04_info_QTX_Lib, 0, 0, kcg_true,
                                         &outC->message);
}
