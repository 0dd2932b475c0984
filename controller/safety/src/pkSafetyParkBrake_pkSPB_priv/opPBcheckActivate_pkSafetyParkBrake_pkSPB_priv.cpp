// Due date of one direction's park brake check: a display request held for 5 s or a passed check
// starts a new interval, the service flag makes the check due at once.
#include "safety/pkSafetyParkBrake.h"

#include <cstdint>

#include "ctl/parameters.h"

void opPBcheckActivate_init_pkSafetyParkBrake_pkSPB_priv(outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->due = kcg_true;
  outC->stamp = 0;
  RisingEdge_init_digital(&outC->activate_edge);
  RisingEdge_init_digital(&outC->stamp_edge);
  TON_init_ValidatedFunctions(&outC->stamp_timer);
}

void opPBcheckActivate_reset_pkSafetyParkBrake_pkSPB_priv(outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC) {
  RisingEdge_reset_digital(&outC->activate_edge);
  RisingEdge_reset_digital(&outC->stamp_edge);
  TON_reset_ValidatedFunctions(&outC->stamp_timer);
}

void opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv(kcg_bool passed, kcg_int stored_stamp, kcg_int now,
                                                    kcg_bool stamp_request,
                                                    outC_opPBcheckActivate_pkSafetyParkBrake_pkSPB_priv *outC) {
  TON_ValidatedFunctions(stamp_request, 5000, &outC->stamp_timer);
  RisingEdge_digital(outC->stamp_timer.out, &outC->stamp_edge);
  RisingEdge_digital(MXSPBCheckActivate, &outC->activate_edge);
  kcg_int candidate = stored_stamp;
  if (outC->activate_edge.out) {
    candidate = 0;
  } else if (outC->stamp_edge.out || passed) {
    candidate = now;
  }
  // The retained stamp comes back from memory: one outside 0 ... now is renewed.
  if (candidate > now) candidate = now;
  if (candidate < 0) candidate = 0;
  outC->stamp = candidate;
  // Differences in 64 bits: a wrapped or corrupted stamp never turns an overdue check into a
  // far-off one.
  const int64_t age = static_cast<int64_t>(now) - static_cast<int64_t>(stored_stamp);
  outC->due = age > static_cast<int64_t>(CDSPBCheckInterval) * 60;
}
