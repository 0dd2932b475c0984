// The module's entry after binding, its four task bodies, and what they call.
#pragma once

#include <cstddef>
#include <cstdint>

struct observable_slot;  // one slot of the observables table (task_roots/task_roots.h)

extern "C" {

// Called once by the run-time after sc_app_init.
void ProgramEntry(void);

// One call per activation of the main, initialisation, event and slow task.
void SCADE0_toplevel(void);
void SCADE1_toplevel(void);
void SCADE2_toplevel(void);
void SCADE3_toplevel(void);

// Trigger of the initialisation task: 1 from load, never changed.
extern uint8_t bAlwaysTRUE;

// Task roots and their resets: the machine's main root (controller/ctlmodule/root) and the roots
// of the other three tasks (controller/task_roots). The frame calls them through the program's
// table of task roots (ctl::TaskRoots below), never by name.
void QTXlink_SCADE0_QTXIntegration_Toplevel(void);
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void);
void QTXlink_SCADE1_QTXIntegration_Toplevel(void);
void QTXlink_SCADE1_reset_QTXIntegration_Toplevel(void);
void QTXlink_SCADE2_QTXIntegration_Toplevel(void);
void QTXlink_SCADE2_reset_QTXIntegration_Toplevel(void);
void QTXlink_SCADE3_QTXIntegration_Toplevel(void);
void QTXlink_SCADE3_reset_QTXIntegration_Toplevel(void);

// Observables table.
void observables_init(void);
int32_t hardware_config(void* can_modul_conf, void* can_line_conf, void* max_struct);
int32_t read_SC_Obj(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size,
                    void* destination);
int32_t write_SC_Obj(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size,
                     const void* source);
extern const uintptr_t __obj__table[];

// Library start-up, in the order ProgramEntry runs them.
void qtx_lib_init(void);
void safety_lib_init(void);
void j1939_lib_init(void);
void common_lib_init(void);
void security_lib_init(void);

}  // extern "C"

namespace ctl {

// One task's root operator and its reset.
struct TaskRoot {
  void (*run)(void);
  void (*reset)(void);
};

// What the frame starts and calls, handed over by the one unit of a program that defines its
// sc_app_init: the module's own (the machine's main root), the packages' tests' (a main root that
// does nothing) or the benchmark build's (the machine's root with parts beside it).
struct TaskRoots {
  TaskRoot main, init, event, slow;
  // The main root's share of the observables table (numbers 1 to 1,602): each field's slot and its
  // context's extent (ctl_main_root_observables, task_roots/task_roots.h).
  void (*main_observables)(observable_slot* fields, const void** context, size_t* context_size);
};

// The task roots that ProgramEntry and the task bodies call from now on; their main root's share
// joins the observables table. Bind hands them over; a program that reads the observables table
// without binding a run-time (a package's test) hands them over before.
void UseTaskRoots(const TaskRoots& roots);

// Start-up message codes.
constexpr uint32_t kStartBodyRefused = 0x4A000093;
constexpr uint32_t kStartTriggerMissing = 0x4A000094;

// Copies the parameter image from run-time memory into the parameter globals.
void CopyParameterImage();

}  // namespace ctl
