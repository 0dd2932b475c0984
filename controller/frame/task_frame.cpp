// ProgramEntry and the four task bodies, over the task roots the program handed over.
#include "ctl/task_frame.h"

#include "ctl/binding.h"
#include "task_roots/task_roots.h"

extern "C" {
uint8_t bAlwaysTRUE = 1;
}

namespace {

// The program's task roots (ctl::UseTaskRoots); the run-time reaches ProgramEntry and the task
// bodies only through the binding, which hands them over first.
const ctl::TaskRoots* g_roots = nullptr;

struct TaskSetup {
  int32_t index;
  const char* name;
  const char* description;
  int32_t period;
  int32_t priority;
  ma_task_body_fn body;
};

const TaskSetup kMain = {0, "SCADE0", "SCADE0 top level", 15, 31, SCADE0_toplevel};
const TaskSetup kInit = {1, "SCADE1", "SCADE1 top level", 0, 31, SCADE1_toplevel};
const TaskSetup kEvent = {2, "SCADE2", "SCADE2 top level", 0, 30, SCADE2_toplevel};
const TaskSetup kSlow = {3, "SCADE3", "SCADE3 top level", 200, 29, SCADE3_toplevel};

// Start-up faults: critical application messages of the small-system class.
void PutStartFault(uint32_t code, uint32_t value1, uint32_t value2) {
  ctl::CallCore<ctl_rt::slot::kMessagePut>(code, 0x40000000u, 0x0A000000u, 0xD000u, 0u, value1, value2);
}

// Creates a task and installs its body; false (after reporting it) when the body is refused.
bool StartTask(const TaskSetup& t, const uint8_t* trigger) {
  // The creation's answer is not looked at; a task the run-time did not create refuses its body.
  ctl::CallCore<ctl_rt::slot::kTaskCreate>(t.index, t.name, 0, t.period, trigger, t.priority);
  const int32_t status = ctl::CallCore<ctl_rt::slot::kTaskBodyInstall>(t.index, t.description, t.body);
  if (status != 0) {
    PutStartFault(ctl::kStartBodyRefused, static_cast<uint32_t>(t.index), static_cast<uint32_t>(status));
    return false;
  }
  return true;
}

}  // namespace

namespace ctl {

void UseTaskRoots(const TaskRoots& roots) {
  g_roots = &roots;
  observables_use_main_root(roots.main_observables);
}

}  // namespace ctl

extern "C" {

void ProgramEntry(void) {
  g_roots->main.reset();
  g_roots->init.reset();
  g_roots->event.reset();
  g_roots->slow.reset();
  observables_init();

  if (!StartTask(kMain, nullptr)) return;
  if (!StartTask(kInit, &bAlwaysTRUE)) return;
  void* trigger = nullptr;
  uint32_t word = 0;
  const int32_t found = ctl::CallCore<ctl_rt::slot::kVariableFind>("MXTriggerEventTask", &trigger, &word);
  if (found != 0) {
    PutStartFault(ctl::kStartTriggerMissing, 2u, static_cast<uint32_t>(found));
    return;
  }
  if (!StartTask(kEvent, static_cast<const uint8_t*>(trigger))) return;
  if (!StartTask(kSlow, nullptr)) return;

  qtx_lib_init();
  safety_lib_init();
  j1939_lib_init();
  common_lib_init();
  security_lib_init();
}

void SCADE0_toplevel(void) {
  ctl::CopyParameterImage();
  g_roots->main.run();
}

void SCADE1_toplevel(void) { g_roots->init.run(); }
void SCADE2_toplevel(void) { g_roots->event.run(); }
void SCADE3_toplevel(void) { g_roots->slow.run(); }

}  // extern "C"
