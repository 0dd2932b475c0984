/*
 * Readies the valve adjustment's record for its first cycle through its init and reset functions.
 */
#include "operators/start.h"
#include "safety/valve_adjustment_records.h"

namespace ctl_valve_adjustment {

void Start(Records& r) {
  ctl::StartRecord(&r.adjust, ValveAdjust_init_pkSafetyFunctions, ValveAdjust_reset_pkSafetyFunctions);
}

}  // namespace ctl_valve_adjustment
