// The operator library's part of the benchmark build's main root (operator_benchmark_root.cpp).
#pragma once

namespace ctl_bench {

// The operator library in a machine's numbers, inputs moving so that timers run out,
// messages come and go and calibrations write correction values.
void OperatorRootCycle();
void OperatorRootReset();

}  // namespace ctl_bench
