/*
 * Hands each climate record to StartRecord with its own init and reset functions.
 */
#include "climate/records.h"

#include "operators/start.h"

namespace ctl_climate {

void Start(Records& r) {
  using ctl::StartRecord;
  StartRecord(&r.fan, opFanControl_init, opFanControl_reset);
  StartRecord(&r.air, opAirCond_init, opAirCond_reset);
}

}  // namespace ctl_climate
