// The climate package's operator records as a root keeps them: one list, made ready by one Start().
#pragma once

#include "climate/opAirCond.h"
#include "climate/opFanControl.h"

namespace ctl_climate {

struct Records {
  outC_opFanControl fan;  // the cooling fan and its reversal
  outC_opAirCond air;     // the cab's climate control
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_climate
