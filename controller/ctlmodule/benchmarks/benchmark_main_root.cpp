// Main-task root of the module's benchmark build: the J1939 traffic, the operator library, then
// the machine functions.
// It replaces the stand-in root of the module; the machine's own root is built elsewhere.
#include "benchmark_root.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "platform/common_lib.h"

extern "C" {

void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {
  ctl_bench::OperatorRootReset();
  ctl_bench::J1939RootReset();
  ctl_bench::MachineRootReset();
}

// As the machine's root does: four safety answers a cycle, keyed from the raw input image.
volatile kcg_int g_bench_safety_answers[4];

void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {
  for (int i = 0; i < 4; ++i) g_bench_safety_answers[i] = SafetyCheck_safety_lib(ctl_rt::LoadS32(lzs_io_buffer + 4 * i));
  ctl_bench::J1939RootCycle();
  ctl_bench::OperatorRootCycle();
  ctl_bench::MachineRootCycle();
}

}  // extern "C"
