// When the park brake must close: a close request, mode 1, a failed source (held 500 ms after it
// recovers), a delayed code at standstill, or a stalled or stopped engine at standstill.
#include "safety/pkSafetyParkBrake.h"

#include <cmath>

void opSPBLockCond_init_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC) {
  outC->out = kcg_true;
  TON_init_ValidatedFunctions(&outC->engine_timer);
  TOFF_init_ValidatedFunctions(&outC->code_b_timer);
  TON_init_ValidatedFunctions(&outC->code_a_timer);
}

void opSPBLockCond_reset_pkSafetyParkBrake_pkSPB_priv(outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC) {
  TON_reset_ValidatedFunctions(&outC->engine_timer);
  TOFF_reset_ValidatedFunctions(&outC->code_b_timer);
  TON_reset_ValidatedFunctions(&outC->code_a_timer);
}

void opSPBLockCond_pkSafetyParkBrake_pkSPB_priv(kcg_real travel_speed, kcg_bool engine_running,
                                                kcg_real engine_speed, kcg_int code_a, kcg_int code_b, kcg_int mode,
                                                kcg_bool close_request, kcg_bool standstill_request, kcg_bool request,
                                                kcg_bool inhibit,
                                                outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv *outC) {
  // A speed that is not a number is a failed source, which closes the brake like code B.
  const bool failed = !std::isfinite(travel_speed) || !std::isfinite(engine_speed);
  TON_ValidatedFunctions(code_a != 0, 500, &outC->code_a_timer);
  TOFF_ValidatedFunctions(code_b != 0 || failed, 500, &outC->code_b_timer);
  TON_ValidatedFunctions(engine_speed < 450.0f, 1000, &outC->engine_timer);
  const bool standstill = std::fabs(travel_speed) < 0.8f;
  const bool a = outC->code_a_timer.out;
  const bool b = outC->code_b_timer.out;
  const bool e = outC->engine_timer.out;
  outC->out = close_request || mode == 1 || b || (standstill && a) ||
              (!inhibit && ((standstill_request && standstill) || request || ((e || !engine_running) && standstill)));
}
