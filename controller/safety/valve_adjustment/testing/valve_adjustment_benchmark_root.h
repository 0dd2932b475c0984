// The valve adjustment's benchmark root (valve_adjustment_benchmark_root.cpp): the package's own
// tests; the module's root runs the adjustment itself.
#pragma once

namespace ctl_bench {

// The valve adjustment's runs on the working-equipment plant.
void ValveAdjustRootCycle();
void ValveAdjustRootReset();

}  // namespace ctl_bench
