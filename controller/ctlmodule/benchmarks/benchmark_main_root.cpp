// The entry of the module's benchmark build: sc_app_init binds the frame with a main root of its
// own, the machine's root (the same library the module carries) first of all, then parts for what
// it does not run yet: the J1939 traffic with every receiver and the transmit layouts the
// root does not send, the UDS polling, the operator library, the send rates of the engine's other
// groups, the cab functions without operators in the root (display settings, drive-range mode, the
// clock setting, the particulate-filter flags) and the DEF step of the after-treatment bookkeeping.
// What the root runs itself (the travel drive with the clutch and engine-status frames, the engine
// state, the park brake's check, state, lock and override, the service brake valves, the working
// equipment with opEH, the telescope and its safety, the joystick fixing and automatic functions,
// the weighing, the valve adjustment, the basket and current safety, the climate control and the
// fan, the cab functions, the drive analysis, the regeneration records and the code lock, the cab
// display, the immobiliser's key-device link, the machine data, the greasing and the service
// access) is measured on the root only: ctlmodule_cycle_benchmark's BM_MainRootWorstCase.
#include "analysis_benchmark_root.h"
#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "j1939_benchmark_root.h"
#include "machine_benchmark_root.h"
#include "main_root.h"
#include "operator_benchmark_root.h"
#include "platform/common_lib.h"
#include "raw_io.h"
#include "task_roots/task_roots.h"
#include "uds_benchmark_root.h"

namespace {

int g_def_cycle = 0;  // the DEF step's rate repeats every 100 cycles

void MainRootReset() {
  ctl_root::Reset();
  ctl_bench::OperatorRootReset();
  ctl_bench::J1939RootReset();
  ctl_bench::MachineRootReset();
  ctl_bench::UdsRootReset();
  ctl_bench::CabRootReset();
  // The J1939 part's receivers took every link over; the root's own service access keeps its
  // request receiver, so that the requests reach the root's write and read commands.
  opSARcvMsg_reset_privSA(&Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel.sa.receive);
  g_def_cycle = 0;
}

// The root's four safety answers a cycle: the keys it finds in the raw image are the safety layer's,
// picked by bytes of the image, so that every look-up finds its entry and reads the clock.
void MainRootCycle() {
  for (int i = 0; i < 4; ++i) {
    const uint32_t key = safety_lib_tv_tab[(ctl_rt::LoadU8(lzs_io_buffer + i) + 3 * i) % SAFETY_LIB_ENTRIES].key;
    ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawSafetyKeys + 4 * i, key);
  }
  ctl_root::Cycle();
  ctl_bench::J1939RootCycle();
  ctl_bench::UdsRootCycle();
  ctl_bench::OperatorRootCycle();
  ctl_bench::MachineRootCycle();
  ctl_bench::CabRootCycle();
  ctl_bench::DefStepCycle(g_def_cycle);
  g_def_cycle = (g_def_cycle + 1) % 100;
}

// The machine's root with the parts beside it; its context and its share of the observables are the
// machine's root's.
const ctl::TaskRoots kRoots = {
    {MainRootCycle, MainRootReset},
    {QTXlink_SCADE1_QTXIntegration_Toplevel, QTXlink_SCADE1_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE2_QTXIntegration_Toplevel, QTXlink_SCADE2_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE3_QTXIntegration_Toplevel, QTXlink_SCADE3_reset_QTXIntegration_Toplevel},
    ctl_main_root_observables,
};

}  // namespace

extern "C" int32_t sc_app_init(uint32_t, uint32_t, ma_appif_core_t* core, ma_appif_app_t* app, ma_appif_os_t* os,
                               ma_appif_ansic_t* ansic) {
  return ctl::Bind(core, app, os, ansic, kRoots);
}
