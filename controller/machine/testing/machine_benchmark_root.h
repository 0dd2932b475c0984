// The machine functions' parts of the benchmark build's main root (machine_benchmark_root.cpp,
// cab_benchmark_root.cpp).
#pragma once

namespace ctl_bench {

// The send rates of the engine's groups the module's root does not send yet.
void MachineRootCycle();
void MachineRootReset();
// The cab functions the module's root does not run yet.
void CabRootCycle();
void CabRootReset();

}  // namespace ctl_bench
