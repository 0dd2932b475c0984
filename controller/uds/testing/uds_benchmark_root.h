// The UDS part of the benchmark build's main root (uds_benchmark_root.cpp).
#pragma once

namespace ctl_bench {

// Polling of the transmission control unit's diagnostic variables, one step per cycle.
void UdsRootCycle();
void UdsRootReset();

}  // namespace ctl_bench
