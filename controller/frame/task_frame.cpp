// ProgramEntry and the four task bodies.
#include "ctl/task_frame.h"

#include "ctl/binding.h"

extern "C" {
uint8_t bAlwaysTRUE = 1;
}

namespace {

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

extern "C" {

void ProgramEntry(void) {
  QTXlink_SCADE0_reset_QTXIntegration_Toplevel();
  QTXlink_SCADE1_reset_QTXIntegration_Toplevel();
  QTXlink_SCADE2_reset_QTXIntegration_Toplevel();
  QTXlink_SCADE3_reset_QTXIntegration_Toplevel();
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
  QTXlink_SCADE0_QTXIntegration_Toplevel();
}

void SCADE1_toplevel(void) { QTXlink_SCADE1_QTXIntegration_Toplevel(); }
void SCADE2_toplevel(void) { QTXlink_SCADE2_QTXIntegration_Toplevel(); }
void SCADE3_toplevel(void) { QTXlink_SCADE3_QTXIntegration_Toplevel(); }

}  // extern "C"
