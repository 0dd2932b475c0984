// Park brake override: granted after 300 ms of request (or service mode 108) below 100 km/h, with
// the messages of the override, of a blocked request and of a missing switch.
#include "safety/pkSafetyParkBrake.h"

#include <cmath>

// Three on-delay timers each judge one situation, and each timer's output drives its own message
// through Put. The override is the output of the first timer, and any_message combines the three
// outputs at the end of the cycle. Init sets both outputs true, and reset touches only the timers
// and messages, so the first cycle replaces the starting values.
void opSPBOverride_init_pkSPBOverride(outC_opSPBOverride_pkSPBOverride *outC) {
  outC->override = kcg_true;
  outC->any_message = kcg_true;
  MsgPutRepeat_init_ValidatedFunctions(&outC->switch_missing_msg);
  TON_init_ValidatedFunctions(&outC->switch_missing_timer);
  MsgPutRepeat_init_ValidatedFunctions(&outC->blocked_msg);
  TON_init_ValidatedFunctions(&outC->blocked_timer);
  MsgPutRepeat_init_ValidatedFunctions(&outC->override_msg);
  TON_init_ValidatedFunctions(&outC->override_timer);
}

void opSPBOverride_reset_pkSPBOverride(outC_opSPBOverride_pkSPBOverride *outC) {
  MsgPutRepeat_reset_ValidatedFunctions(&outC->switch_missing_msg);
  TON_reset_ValidatedFunctions(&outC->switch_missing_timer);
  MsgPutRepeat_reset_ValidatedFunctions(&outC->blocked_msg);
  TON_reset_ValidatedFunctions(&outC->blocked_timer);
  MsgPutRepeat_reset_ValidatedFunctions(&outC->override_msg);
  TON_reset_ValidatedFunctions(&outC->override_timer);
}

namespace {

// Called in every cycle with the current state, false included, so that each message record also
// gets the end of its condition.
void Put(bool state, kcg_int code, outC_MsgPutRepeat_ValidatedFunctions *msg) {
  MsgPutRepeat_ValidatedFunctions(state, code, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                                  priority_10_error_QTX_Lib, 0.0f, 0.0f, kcg_true, msg);
}

}  // namespace

void opSPBOverride_pkSPBOverride(kcg_bool switch_present, kcg_bool request, kcg_bool blocked, kcg_bool condition,
                                 kcg_real travel_speed, kcg_int mode, outC_opSPBOverride_pkSPBOverride *outC) {
  // The magnitude covers both travel directions. A speed that is not a number compares false and
  // so counts as not slow.
  const bool slow = std::fabs(travel_speed) < 100.0f;
  // Mode 108 replaces the request and ignores the block, but not the speed term. Speed matters
  // only while condition is true: at 120 a request is refused with condition true and granted
  // after 300 ms with it false.
  TON_ValidatedFunctions(((!blocked && request) || mode == 108) && (slow || !condition), 300, &outC->override_timer);
  outC->override = outC->override_timer.out;
  Put(outC->override, SPB_OVERRIDE_MSG, &outC->override_msg);
  TON_ValidatedFunctions(blocked && !request, 1000, &outC->blocked_timer);
  Put(outC->blocked_timer.out, SPB_OVERRIDE_BLOCKED_MSG, &outC->blocked_msg);
  TON_ValidatedFunctions(!switch_present, 1000, &outC->switch_missing_timer);
  Put(outC->switch_missing_timer.out, SPB_SWITCH_MISSING_MSG, &outC->switch_missing_msg);
  outC->any_message = outC->override || outC->blocked_timer.out || outC->switch_missing_timer.out;
}
