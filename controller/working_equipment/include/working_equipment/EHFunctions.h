/* Functions of the electro-hydraulic working equipment: the inverse valve characteristic, the
 * current compensations of the telescopic machine's lift, the joystick request filter, the
 * bucket's end-position damping with the bucket speed-table inversion, the lift automatic and
 * lift-down filter, the current limits, and the impulse generator, moving average and
 * mechanical-stop check. */
#ifndef CTL_WORKING_EQUIPMENT_EHFUNCTIONS_H
#define CTL_WORKING_EQUIPMENT_EHFUNCTIONS_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "platform/qtx_values.h"
#include "working_equipment/we_common.h"

CTL_EXTERN_C_BEGIN

/* Request in percent of a valve current (inverse of ValveCurve_pkValveControl). */
kcg_real ValveCurveInvers_EHFunctions(kcg_real current, kcg_real curr_min, kcg_real curr_move_begin,
                                      kcg_real curr_max, kcg_real bend);

CTL_EXTERN_C_END

#endif
