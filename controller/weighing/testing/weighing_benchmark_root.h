// The weighing's benchmark roots (weighing_benchmark_root.cpp, wght_module_benchmark_root.cpp): the
// package's own benchmark; the module's root runs the weighing module itself.
#pragma once

#include "weighing/wght_module.h"

namespace ctl_bench {

// The weighing operators on the lift plant.
void WeighingRootCycle();
void WeighingRootReset();
// The weighing module in its internal branch on the lift plant, and the inputs it was last called
// with.
void WGHTModuleRootCycle();
void WGHTModuleRootReset();
const wght_module_in_t* WGHTModuleRootInputs();

}  // namespace ctl_bench
