// The valve adjustment's operator record as a root keeps it: one list, made ready by one Start().
// The machine's root, the valve adjustment's benchmark root and the tests hold this, so that a new
// adjustment operator joins them all through this struct.
#pragma once

#include "safety/valve_adjustment.h"

namespace ctl_valve_adjustment {

struct Records {
  // the lift and bucket valve sides' move-begin currents, step by step
  outC_ValveAdjust_pkSafetyFunctions adjust;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_valve_adjustment
