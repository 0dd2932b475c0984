// The J1939 part of the benchmark build's main root (j1939_benchmark_root.cpp).
#pragma once

namespace ctl_bench {

// The J1939 reader with every receiver on the engine line, and each transmit layout.
void J1939RootCycle();
void J1939RootReset();

}  // namespace ctl_bench
