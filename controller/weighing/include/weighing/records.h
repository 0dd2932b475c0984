// The payload weighing's operator records as a root keeps them: one list, made ready by one
// Start(). The machine's root, the weighing benchmarks and the tests hold these, so that a new
// weighing operator joins them all through this struct.
#pragma once

#include "weighing/weighing_operators.h"
#include "weighing/wght_module.h"

namespace ctl_weighing {

struct Records {
  // the weighing module of the working-equipment phase, and the loading statistics
  outC_opWGHTModule module;
  outC_opWGHTStatistics statistics;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_weighing
