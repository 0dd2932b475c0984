/* Engine message handlers: the engine's fuel economy, DM1 lamps, shutdown and SCR service
 * information 2 groups as supervised, scaled and (for service) forceable values. The root passes
 * the fields the J1939 receive contexts hold, their received flag and the run-time's millisecond
 * clock. A group not received for longer than its time-out parameter sets the handler's time-out
 * output; the values are then computed from what the receive context still holds. */
#ifndef CTL_MACHINE_PRIVECU_H
#define CTL_MACHINE_PRIVECU_H

#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* ---- fuel economy (0xFEF2) ---- */

typedef struct {
  kcg_real fuel_rate; /* L/h */
  kcg_bool timeout;
  kcg_bool init;
  kcg_int last_reception; /* ms */
} outC_opFuelEconomyHandler_privECU;
void opFuelEconomyHandler_init_privECU(outC_opFuelEconomyHandler_privECU *outC);
void opFuelEconomyHandler_reset_privECU(outC_opFuelEconomyHandler_privECU *outC);
void opFuelEconomyHandler_privECU(kcg_int fuel_rate, kcg_int now_ms, kcg_bool received,
                                  outC_opFuelEconomyHandler_privECU *outC);

/* ---- DM1 lamps ---- */

typedef struct {
  kcg_bool lamp;
  kcg_bool init;
  kcg_bool previous_on_phase;
  outC_TON_ValidatedFunctions on_phase;
  outC_TON_ValidatedFunctions lit_end;
} outC_opDM1Flash_privECU;
void opDM1Flash_init_privECU(outC_opDM1Flash_privECU *outC);
void opDM1Flash_reset_privECU(outC_opDM1Flash_privECU *outC);
/* Flash status 0 slow (dark and lit phases of twice the half period), 1 fast (the half period),
 * anything else steady; a flashing lamp starts dark. */
void opDM1Flash_privECU(kcg_bool requested, kcg_int flash_status, kcg_int half_period,
                        outC_opDM1Flash_privECU *outC);

/* Lamp and flash fields in the order protect, amber warning, red stop, malfunction indicator. */
enum { DM1_PROTECT = 0, DM1_AMBER = 1, DM1_RED_STOP = 2, DM1_MALFUNCTION = 3 };

typedef struct {
  kcg_bool timeout;
  kcg_bool stop_lamp;
  kcg_bool warning_lamp;
  kcg_int lamp_status[4];
  kcg_int flash_status[4];
  kcg_bool init;
  kcg_int last_reception;
  outC_opDM1Flash_privECU warning_flash;
  outC_opDM1Flash_privECU stop_flash;
} outC_opDM1Handler_privECU;
void opDM1Handler_init_privECU(outC_opDM1Handler_privECU *outC);
void opDM1Handler_reset_privECU(outC_opDM1Handler_privECU *outC);
void opDM1Handler_privECU(kcg_int protect_lamp, kcg_int amber_lamp, kcg_int red_stop_lamp,
                          kcg_int malfunction_lamp, kcg_int now_ms, kcg_bool received, kcg_int protect_flash,
                          kcg_int amber_flash, kcg_int red_stop_flash, kcg_int malfunction_flash,
                          outC_opDM1Handler_privECU *outC);

/* ---- engine shutdown (0xFEE4) ---- */

typedef struct {
  kcg_bool wait_to_start;
  kcg_bool timeout;
  kcg_bool init;
  kcg_int last_reception;
} outC_opTBHandlerHandler_privECU;
void opTBHandlerHandler_init_privECU(outC_opTBHandlerHandler_privECU *outC);
void opTBHandlerHandler_reset_privECU(outC_opTBHandlerHandler_privECU *outC);
void opTBHandlerHandler_privECU(kcg_int byte_4, kcg_int now_ms, kcg_bool received,
                                outC_opTBHandlerHandler_privECU *outC);

/* ---- aftertreatment SCR service information 2 (0xFCBD) ---- */

typedef struct {
  kcg_real trip_fluid;
  kcg_real total_fluid;
  kcg_bool timeout;
  kcg_bool init;
  kcg_int last_reception;
} outC_opATDSCRServiceInfo2_privECU;
void opATDSCRServiceInfo2_init_privECU(outC_opATDSCRServiceInfo2_privECU *outC);
void opATDSCRServiceInfo2_reset_privECU(outC_opATDSCRServiceInfo2_privECU *outC);
void opATDSCRServiceInfo2_privECU(kcg_int trip_fluid, kcg_int total_fluid, kcg_int now_ms, kcg_bool received,
                                  outC_opATDSCRServiceInfo2_privECU *outC);

CTL_EXTERN_C_END

#endif
