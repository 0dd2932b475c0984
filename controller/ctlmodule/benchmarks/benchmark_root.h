#pragma once
// The parts of the benchmark build's main root (benchmark code; the machine's real root comes
// with the main control cycle).

namespace ctl_bench {

// The operator library in a machine's numbers, inputs moving so that timers run out,
// messages come and go and calibrations write correction values.
void OperatorRootCycle();
void OperatorRootReset();

// The J1939 reader with every receiver on the engine line, and each transmit layout.
void J1939RootCycle();
void J1939RootReset();

// The machine functions (controller/machine) in a machine's numbers.
void MachineRootCycle();
void MachineRootReset();

// The cab functions (controller/machine) in a machine's numbers.
void CabRootCycle();
void CabRootReset();

}  // namespace ctl_bench
