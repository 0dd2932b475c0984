// The safety functions' benchmark root (safety_benchmark_root.cpp): the package's own benchmark;
// the module's root runs them itself.
#pragma once

namespace ctl_bench {

// Park brake, service brake, basket, current safety.
void SafetyRootCycle();
void SafetyRootReset();

}  // namespace ctl_bench
