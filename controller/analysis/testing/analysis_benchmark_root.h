// The analysis part of the benchmark build's main root and the package's own benchmark
// (analysis_benchmark_root.cpp).
#pragma once

namespace ctl_bench {

// Both drive analyses, the DEF step, the regeneration records and the code lock (the package's own
// benchmark: the module's root runs a drive analysis, the regeneration records and the code lock
// itself).
void AnalysisRootCycle();
void AnalysisRootReset();
// The DEF step alone on its retained remainder, the dosing rate moving with `n` (the module's root
// does not run the after-treatment bookkeeping yet).
void DefStepCycle(int n);

}  // namespace ctl_bench
