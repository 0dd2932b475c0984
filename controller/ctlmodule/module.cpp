// The module's entry: sc_app_init binds the frame to the run-time with the machine's task roots.
// The same unit names what the module offers by name although nothing inside it calls it.
#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "task_roots/task_roots.h"
#include "uds/flashing.h"

namespace {

const ctl::TaskRoots kRoots = {
    {QTXlink_SCADE0_QTXIntegration_Toplevel, QTXlink_SCADE0_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE1_QTXIntegration_Toplevel, QTXlink_SCADE1_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE2_QTXIntegration_Toplevel, QTXlink_SCADE2_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE3_QTXIntegration_Toplevel, QTXlink_SCADE3_reset_QTXIntegration_Toplevel},
    ctl_main_root_observables,
};

}  // namespace

// The UDS library's programming operators, which the module offers to control packages by name:
// the machine's root does not call them, so this table is what brings them into the module.
struct CtlModuleUdsOperators {
  decltype(&opLoadImgFile_UDS_Lib) load_image_file;
  decltype(&opGetModuleID_UDS_Lib) get_module_id;
  decltype(&opDownloadFile_UDS_Lib) download_file;
  decltype(&opUploadGearbStat_UDS_Lib) upload_gearbox_statistics;
};
extern "C" const CtlModuleUdsOperators ctlmodule_uds_operators = {
    opLoadImgFile_UDS_Lib,
    opGetModuleID_UDS_Lib,
    opDownloadFile_UDS_Lib,
    opUploadGearbStat_UDS_Lib,
};

extern "C" int32_t sc_app_init(uint32_t, uint32_t, ma_appif_core_t* core, ma_appif_app_t* app, ma_appif_os_t* os,
                               ma_appif_ansic_t* ansic) {
  return ctl::Bind(core, app, os, ansic, kRoots);
}
