// The module's entry after binding, its four task bodies, and what they call.
#pragma once

#include <cstdint>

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

// Task roots and their resets.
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

// Start-up message codes.
constexpr uint32_t kStartBodyRefused = 0x4A000093;
constexpr uint32_t kStartTriggerMissing = 0x4A000094;

// Copies the parameter image from run-time memory into the parameter globals.
void CopyParameterImage();

}  // namespace ctl
