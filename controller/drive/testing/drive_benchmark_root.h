// The travel drive's benchmark roots (drive_benchmark_root.cpp): the package's own benchmark; the
// module's root runs the travel drive itself.
#pragma once

namespace ctl_bench {

// The travel drive on its plant.
void DriveRootCycle();
void DriveRootReset();
// The hydraulic motor, pump and drive range on the hydrostatic plant.
void HydroRootCycle();
void HydroRootReset();

}  // namespace ctl_bench
