// Main-task root of the module's benchmark build: the J1939 traffic, the operator library, then
// the machine functions.
// It replaces the stand-in root of the module; the machine's own root is built elsewhere.
#include "benchmark_root.h"
#include "ctl/task_frame.h"

extern "C" {

void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {
  ctl_bench::OperatorRootReset();
  ctl_bench::J1939RootReset();
  ctl_bench::MachineRootReset();
  ctl_bench::CabRootReset();
}

void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {
  ctl_bench::J1939RootCycle();
  ctl_bench::OperatorRootCycle();
  ctl_bench::MachineRootCycle();
  ctl_bench::CabRootCycle();
}

}  // extern "C"
