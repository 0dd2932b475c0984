// The event task's weighing limits (force spread and lift-speed spread), which it reads from cells
// of its own, written now and again at every power-up of the root player.
#pragma once

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "root_player.h"

namespace weighing_test {

inline void SetWeighingLimits(machine_testing::RootPlayer& p, float force_spread, float speed_spread) {
  p.OnPowerUp([force_spread, speed_spread](ctl_host::HostRuntime& rt) {
    rt.Memory().WriteReal(ctl_host::Area::D, 1, ctl::kWeighingForceSpreadLimitCell.cell, force_spread);
    rt.Memory().WriteReal(ctl_host::Area::D, 1, ctl::kWeighingSpeedSpreadLimitCell.cell, speed_spread);
  });
}

}  // namespace weighing_test
