// ctlmodule's binding to the controller run-time: the tables kept by sc_app_init and the typed
// way to call a core slot.
#pragma once

#include <cstdint>

#include "ctl_rt/runtime_interface.h"

extern "C" {

extern ma_appif_core_t* sc_core;
extern ma_appif_app_t* sc_app;
extern ma_appif_os_t* sc_os;
extern ma_appif_ansic_t* sc_ansic;

extern const char* ma_app_app_version;
extern const char* ma_app_environment_version;
extern const char* ma_app_date_of_creation;
extern const char* ma_app_time_of_creation;

// Debug position; written only from outside the module.
extern uint32_t glob_POUID;
extern uint32_t glob_DEBUGID;

// The module's one entry point, called once by the run-time after loading. Each program defines
// it in the one unit that hands the frame its task roots (ctl::Bind): the module's own entry, the
// packages' tests' stand-in, the benchmark build's.
int32_t sc_app_init(uint32_t, uint32_t, ma_appif_core_t* core, ma_appif_app_t* app,
                    ma_appif_os_t* os, ma_appif_ansic_t* ansic);
void sc_app_get_debug_position(uint32_t unused, uint32_t* pou_id, uint32_t* debug_id);
uint32_t __cxx_catch_abort(uint32_t word);

}  // extern "C"

namespace ctl {

struct TaskRoots;  // ctl/task_frame.h

// The steps of sc_app_init with the program's task roots (UseTaskRoots): keeps the run-time's
// tables, fills the application table, registers the application's version and reports the
// binding; returns 0. The unit of a program that defines sc_app_init calls it with its own roots.
int32_t Bind(ma_appif_core_t* core, ma_appif_app_t* app, ma_appif_os_t* os, ma_appif_ansic_t* ansic,
             const TaskRoots& roots);

// Calls core slot N of the run-time with the slot's own signature; slots are named in
// ctl_rt::slot (ctl_rt/runtime_interface.h), e.g. CallCore<ctl_rt::slot::kMessagePut>(...).
template <int N, typename... Args>
inline auto CallCore(Args... args) {
  return ctl_rt::SlotOf<N>(sc_core)(args...);
}

}  // namespace ctl
