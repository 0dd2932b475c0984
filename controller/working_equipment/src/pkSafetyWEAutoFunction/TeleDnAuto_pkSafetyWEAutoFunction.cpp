// Automatic telescope retraction before a return to carry: ends on the retracted indicator switch
// (2 s), after 15 s, on a stop, on a positive request above 10 %, or when the operator moves the
// joystick again after letting go of it.
#include <cmath>

#include "ctl/parameters.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"

namespace {
constexpr kcg_int kRetractedMs = 2000;
constexpr kcg_int kTimeoutMs = 15000;
constexpr kcg_real kRest = 10.0f;
}  // namespace

void TeleDnAuto_init_pkSafetyWEAutoFunction(outC_TeleDnAuto_pkSafetyWEAutoFunction *outC) {
  outC->active = outC->abort = outC->init = outC->rest = kcg_true;
  TON_init_ValidatedFunctions(&outC->timeout);
  TON_init_ValidatedFunctions(&outC->retracted);
}

void TeleDnAuto_reset_pkSafetyWEAutoFunction(outC_TeleDnAuto_pkSafetyWEAutoFunction *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->timeout);
  TON_reset_ValidatedFunctions(&outC->retracted);
}

void TeleDnAuto_pkSafetyWEAutoFunction(kcg_bool start, kcg_bool indicator_switch, kcg_real request,
                                       kcg_int error_state, kcg_bool stop, kcg_bool fault_1, kcg_bool fault_2,
                                       kcg_int stop_state, outC_TeleDnAuto_pkSafetyWEAutoFunction *outC) {
  const bool first = outC->init;
  const kcg_bool p = first ? kcg_false : outC->active;
  const kcg_real magnitude = std::fabs(request);
  outC->rest = first ? kcg_false : ((outC->rest || (p && magnitude < kRest)) && p);
  outC->abort = (p && (error_state != 0 || fault_1 || fault_2)) || (outC->rest && magnitude > kRest);
  TON_ValidatedFunctions(indicator_switch, kRetractedMs, &outC->retracted);
  TON_ValidatedFunctions(p, kTimeoutMs, &outC->timeout);
  if (first) {
    outC->init = kcg_false;
    outC->active = kcg_false;
  } else {
    outC->active = (p || (start && CXWETeleRetToCarry_TeleDnEna)) &&
                   !(stop || request > kRest || outC->retracted.out || outC->timeout.out || outC->abort ||
                     stop_state != 0);
  }
}
