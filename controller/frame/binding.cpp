// The binding that sc_app_init performs: the run-time's tables kept, the application table filled,
// the application's version registered. Each program's sc_app_init hands it its task roots.
#include "ctl/binding.h"

#include "ctl/task_frame.h"

extern "C" {

const char* ma_app_app_version = "00019";
const char* ma_app_environment_version = "06508";
const char* ma_app_date_of_creation = __DATE__;
const char* ma_app_time_of_creation = __TIME__;

uint32_t glob_POUID = 0;
uint32_t glob_DEBUGID = 0;

void sc_app_get_debug_position(uint32_t, uint32_t* pou_id, uint32_t* debug_id) {
  if (pou_id != nullptr) *pou_id = glob_POUID;
  if (debug_id != nullptr) *debug_id = glob_DEBUGID;
}

uint32_t __cxx_catch_abort(uint32_t word) { return word; }

}  // extern "C"

namespace ctl {

int32_t Bind(ma_appif_core_t* core, ma_appif_app_t* app, ma_appif_os_t* os, ma_appif_ansic_t* ansic,
             const TaskRoots& roots) {
  UseTaskRoots(roots);
  sc_core = core;
  sc_app = app;
  sc_os = os;
  sc_ansic = ansic;

  app->interface_version = 1;
  app->hardware_config = hardware_config;
  app->program_entry = ProgramEntry;
  app->read_sc_obj = read_SC_Obj;
  app->write_sc_obj = write_SC_Obj;
  app->object_directory = __obj__table;
  app->get_debug_position = sc_app_get_debug_position;

  // Neither answer is looked at: the run-time has nothing to refuse here.
  ctl::CallCore<ctl_rt::slot::kApplicationRegister>(ma_app_app_version, ma_app_environment_version,
                                                    ma_app_date_of_creation, ma_app_time_of_creation);
  ctl::CallCore<ctl_rt::slot::kBindingStart>(1);
  return 0;
}

}  // namespace ctl
