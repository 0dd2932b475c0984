// Seat-belt warning.
#include "machine/pkSeatBeltSwPriv.h"
#include "operators/numeric.h"

extern "C" {

void SeatBeltSwPriv_init_pkSeatBeltSwPriv(outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC) {
  // Both outputs read true until the first cycle computes them; reset leaves them as they are.
  outC->warning = outC->unbelted_moving = kcg_true;
  RisingHysteresis_init_pwlinear_real(&outC->moving);
  TON_init_ValidatedFunctions(&outC->open_timer);
}

void SeatBeltSwPriv_reset_pkSeatBeltSwPriv(outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC) {
  RisingHysteresis_reset_pwlinear_real(&outC->moving);
  TON_reset_ValidatedFunctions(&outC->open_timer);
}

void SeatBeltSwPriv_pkSeatBeltSwPriv(kcg_bool belt_fastened, kcg_real speed_kmh, kcg_bool engine_running,
                                     outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC) {
  // Timed in every cycle, even parked with the engine off, so a belt already open for over 1 s
  // warns as soon as the engine runs.
  TON_ValidatedFunctions(!belt_fastened, 1000, &outC->open_timer);
  const bool unbelted = outC->open_timer.out != 0;
  // The magnitude makes reverse travel count too. At 3 km/h the previous state holds: moving after
  // 5 km/h, not moving after standstill.
  RisingHysteresis_pwlinear_real(4.0f, ctl_abs_real(speed_kmh), 2.0f, kcg_false, &outC->moving);
  const bool moving = outC->moving.out != 0;
  outC->unbelted_moving = moving && unbelted;
  outC->warning = unbelted && (engine_running || moving);
}

}  // extern "C"
