// Main-task root of the module's benchmark build: the J1939 traffic, the UDS polling, the
// operator library, then the machine and cab functions, the climate and fan control, the cab
// display, the travel drive, the working equipment with the telescopic boom and its safety functions, the immobiliser's
// key-device connection and the valve adjustment.
// It replaces the stand-in root of the module; the machine's own root is built elsewhere.
#include "benchmark_root.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "platform/common_lib.h"

extern "C" {

void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {
  ctl_bench::OperatorRootReset();
  ctl_bench::WeighingRootReset();
  ctl_bench::WGHTModuleRootReset();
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
  ctl_bench::ValveAdjustRootReset();
  ctl_bench::SafetyRootReset();
  ctl_bench::MachineDataRootReset();
  ctl_bench::GreasingRootReset();
  ctl_bench::ServiceAccessRootReset();
  ctl_bench::AnalysisRootReset();
}

// As the machine's root does: four safety answers a cycle. The keys are the safety layer's, picked
// by bytes of the raw input image, so that every look-up finds its entry and reads the clock.
volatile kcg_int g_bench_safety_answers[4];

void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {
  for (int i = 0; i < 4; ++i) {
    const uint32_t key = safety_lib_tv_tab[(ctl_rt::LoadU8(lzs_io_buffer + i) + 3 * i) % SAFETY_LIB_ENTRIES].key;
    g_bench_safety_answers[i] = SafetyCheck_safety_lib(static_cast<kcg_int>(key));
  }
  ctl_bench::J1939RootCycle();
  ctl_bench::UdsRootCycle();
  ctl_bench::OperatorRootCycle();
  ctl_bench::MachineRootCycle();
  ctl_bench::WeighingRootCycle();  // the weighing operators on the lift plant
  ctl_bench::WGHTModuleRootCycle();  // the weighing module with its internal cycle on the plant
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
  ctl_bench::ValveAdjustRootCycle();
  ctl_bench::SafetyRootCycle();
  ctl_bench::MachineDataRootCycle();
  ctl_bench::GreasingRootCycle();
  ctl_bench::ServiceAccessRootCycle();
  ctl_bench::AnalysisRootCycle();
}

}  // extern "C"
