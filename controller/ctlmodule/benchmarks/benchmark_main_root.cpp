// Main-task root of the module's benchmark build: the J1939 traffic, the UDS polling, the
// operator library, then the machine and cab functions, the climate and fan control, the cab
// display, the travel drive, the working equipment with the telescopic boom and its safety functions and the
// immobiliser's key-device connection.
// The machine's own root runs first of all; the parts here stand for the phases it does not run yet
// and drive the operators it shares at their worst. The machine data, the central greasing, the
// service access, the weighing module and the valve adjustment are the root's own here.
#include "benchmark_root.h"
#include "main_root.h"
#include "raw_io.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "platform/common_lib.h"

extern "C" {

void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {
  ctl_root::Reset();
  ctl_bench::OperatorRootReset();
  ctl_bench::WeighingRootReset();
  ctl_bench::J1939RootReset();
  ctl_bench::MachineRootReset();
  ctl_bench::UdsRootReset();
  ctl_bench::ClimateRootReset();
  ctl_bench::DisplayRootReset();
  ctl_bench::DriveRootReset();
  ctl_bench::HydroRootReset();
  ctl_bench::CabRootReset();
  ctl_bench::WorkingEquipmentRootReset();
  ctl_bench::AddEquipmentRootReset();
  ctl_bench::TeleRootReset();
  ctl_bench::EhRootReset();
  ctl_bench::ImmoRootReset();
  ctl_bench::SafetyRootReset();
  ctl_bench::AnalysisRootReset();
}

// The root's four safety answers a cycle: the keys it finds in the raw image are the safety layer's,
// picked by bytes of the image, so that every look-up finds its entry and reads the clock.
void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t key = safety_lib_tv_tab[(ctl_rt::LoadU8(lzs_io_buffer + i) + 3 * i) % SAFETY_LIB_ENTRIES].key;
    ctl_rt::StoreU32(lzs_io_buffer + ctl_root::kRawSafetyKeys + 4 * i, key);
  }
  ctl_root::Cycle();
  ctl_bench::J1939RootCycle();
  ctl_bench::UdsRootCycle();
  ctl_bench::OperatorRootCycle();
  ctl_bench::MachineRootCycle();
  ctl_bench::WeighingRootCycle();  // the weighing operators on the lift plant
  ctl_bench::ClimateRootCycle();
  ctl_bench::DisplayRootCycle();
  ctl_bench::DriveRootCycle();
  ctl_bench::HydroRootCycle();
  ctl_bench::CabRootCycle();
  ctl_bench::WorkingEquipmentRootCycle();
  ctl_bench::AddEquipmentRootCycle();
  ctl_bench::TeleRootCycle();
  ctl_bench::EhRootCycle();
  ctl_bench::ImmoRootCycle();
  ctl_bench::SafetyRootCycle();
  ctl_bench::AnalysisRootCycle();
}

}  // extern "C"
