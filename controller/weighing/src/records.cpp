/*
 * Starts the module and statistics records, each through its own init and reset functions.
 */
#include "weighing/records.h"

#include "operators/start.h"

namespace ctl_weighing {

void Start(Records& r) {
  ctl::StartRecord(&r.module, opWGHTModule_init, opWGHTModule_reset);
  ctl::StartRecord(&r.statistics, opWGHTStatistics_init, opWGHTStatistics_reset);
}

}  // namespace ctl_weighing
