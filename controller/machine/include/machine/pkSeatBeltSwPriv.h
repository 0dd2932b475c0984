/* Driver activity and seat-belt supervision of the cab. */
#ifndef CTL_MACHINE_PKSEATBELTSWPRIV_H
#define CTL_MACHINE_PKSEATBELTSWPRIV_H

#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* The driver operates the machine in this cycle: pedal or an operator request beyond 10 (requests
 * by magnitude), or a changed selection. */
typedef struct {
  kcg_bool active;
  kcg_bool pedal_above;
  kcg_bool init;
  kcg_int previous_selection;
} outC_opDetectDriverActivity;
void opDetectDriverActivity_init(outC_opDetectDriverActivity *outC);
void opDetectDriverActivity_reset(outC_opDetectDriverActivity *outC);
/* The last input is not used. */
void opDetectDriverActivity(kcg_real pedal, kcg_int selection, kcg_real request_1, kcg_real request_2,
                            kcg_real request_3, kcg_bool unused, outC_opDetectDriverActivity *outC);

/* The seat-belt warning: the belt open for more than 1 s while the engine runs or the machine
 * moves (above 4 km/h, until below 2 km/h). */
typedef struct {
  kcg_bool warning;
  kcg_bool unbelted_moving;
  outC_RisingHysteresis_pwlinear_real moving;
  outC_TON_ValidatedFunctions open_timer;
} outC_SeatBeltSwPriv_pkSeatBeltSwPriv;
void SeatBeltSwPriv_init_pkSeatBeltSwPriv(outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC);
void SeatBeltSwPriv_reset_pkSeatBeltSwPriv(outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC);
void SeatBeltSwPriv_pkSeatBeltSwPriv(kcg_bool belt_fastened, kcg_real speed_kmh, kcg_bool engine_running,
                                     outC_SeatBeltSwPriv_pkSeatBeltSwPriv *outC);

CTL_EXTERN_C_END

#endif
