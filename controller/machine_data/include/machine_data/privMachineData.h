/* Machine data for the cab display and the telematics unit: the operating-time counters with the
 * operating state the telematics unit reports, the fuel tank content from the level sensor, the
 * GPS position, the remote-access permission, a database script trigger and the start information
 * message with the engine hours.
 *
 * The counters are not kept here: each is a pair of a real millisecond remainder and an int seconds
 * count that the caller stores in retain memory and passes back every cycle. A fed-back pair whose
 * remainder is not a number, or lies outside 0 .. 1000 ms, or whose seconds are negative, reads as
 * 0: one second is carried per cycle, so a corrupt remainder would otherwise freeze the counter or
 * make it run many times too fast for hours. */
#ifndef CTL_MACHINE_DATA_PRIVMACHINEDATA_H
#define CTL_MACHINE_DATA_PRIVMACHINEDATA_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

enum {
  OPTIME_PAIRS = 6,
  OPTIME_TRIP_RESET_KEY = 3300,
  MACHINE_DATA_SCRIPT = 1
};

/* Operating state codes reported to the telematics unit (32-bit values as they are). */
#define OPSTATE_START_UP ((kcg_int)0x93000002u)
#define OPSTATE_WAITING ((kcg_int)0x9300005Cu)
#define OPSTATE_ENGINE_OFF ((kcg_int)0x93000060u)
#define OPSTATE_WORKING ((kcg_int)0x93000004u)
#define OPSTATE_IDLE ((kcg_int)0x93000003u)

/* Messages: remote access requested; start information with the engine hours. */
#define MSG_REMOTE_ACCESS ((kcg_int)0x8700A113u)
#define MSG_START_INFO ((kcg_int)0x8500A36Fu)

/* One operating-time counter: milliseconds not yet carried, and whole seconds. */
typedef struct {
  kcg_real ms;
  kcg_int s;
} kcg_tag_tOpTimePair_privMachineData;

/* A pair as it may be used: 0 when its remainder or seconds are out of their domain. */
kcg_tag_tOpTimePair_privMachineData OpTimePairSane_privMachineData(kcg_real ms, kcg_int s);

/* ---- tank curves ---- */

typedef struct {
  const kcg_real *x; /* percent of the level sensor, ascending */
  const kcg_real *y; /* litres */
  kcg_int points;
} kcg_tag_tTankCurve_privMachineData;

/* The curve of a tank type for the sensor kind (second kind: the X2 table); points 0 for a type
 * without a table. */
kcg_tag_tTankCurve_privMachineData TankCurve_privMachineData(kcg_int tank_type, kcg_bool second_kind);

/* ---- fuel ---- */

typedef struct {
  kcg_bool display_enabled;
  kcg_real volume;
  kcg_bool tank_full;
  kcg_real percent;
  kcg_real capacity;
  outC_RisingHysteresis_pwlinear_real full;
} outC_FuelCapacity_privMachineData;

void FuelCapacity_init_privMachineData(outC_FuelCapacity_privMachineData *outC);
void FuelCapacity_reset_privMachineData(outC_FuelCapacity_privMachineData *outC);
void FuelCapacity_privMachineData(kcg_bool second_kind, kcg_real level, outC_FuelCapacity_privMachineData *outC);

/* ---- operating state and times ---- */

typedef struct {
  kcg_int code;
  kcg_bool engine_off;
  kcg_bool idle;
  kcg_bool working;
  kcg_bool changed;
  kcg_bool init;
  kcg_int state; /* 0 start-up, 1 start-up (second wait), 3 waiting for the engine, 2 running */
  kcg_bool entry; /* set in the cycle a state is entered */
  outC_TON_ValidatedFunctions idle_timer;
  outC_TON_ValidatedFunctions start_timer;
  outC_TON_ValidatedFunctions second_timer;
  outC_TON_ValidatedFunctions wait_timer;
} outC_CalcPekraOpState_privMachineData_MachineState;

void CalcPekraOpState_init_privMachineData_MachineState(outC_CalcPekraOpState_privMachineData_MachineState *outC);
void CalcPekraOpState_reset_privMachineData_MachineState(outC_CalcPekraOpState_privMachineData_MachineState *outC);
void CalcPekraOpState_privMachineData_MachineState(kcg_bool engine_running, kcg_bool idle_request,
                                                   outC_CalcPekraOpState_privMachineData_MachineState *outC);

typedef struct {
  kcg_real duration; /* s */
  outC_RisingEdge_digital start;
  outC_Counter_pwlinear_real counter;
} outC_opHelpTimer_privMachineData;

void opHelpTimer_init_privMachineData(outC_opHelpTimer_privMachineData *outC);
void opHelpTimer_reset_privMachineData(outC_opHelpTimer_privMachineData *outC);
void opHelpTimer_privMachineData(kcg_bool in, outC_opHelpTimer_privMachineData *outC);

typedef struct {
  kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS];
  kcg_int engine_hours_rounded;
  kcg_real engine_hours;
  kcg_int op_state_code;
  kcg_bool op_state_changed;
  kcg_bool reset_edge;
  kcg_int engine_seconds;
  kcg_int engine_hours_rounded_copy;
  kcg_int trip_seconds;
  kcg_real idle_duration;
  kcg_real working_duration;
  outC_RisingEdge_digital reset;
  outC_DispButton_Display trip_key;
  outC_CalcPekraOpState_privMachineData_MachineState op_state;
  outC_opHelpTimer_privMachineData idle_timer;
  outC_opHelpTimer_privMachineData working_timer;
} outC_OperationTimes2_privMachineData_MachineState;

void OperationTimes2_init_privMachineData_MachineState(outC_OperationTimes2_privMachineData_MachineState *outC);
void OperationTimes2_reset_privMachineData_MachineState(outC_OperationTimes2_privMachineData_MachineState *outC);
/* pairs: the six stored counters, 1 to 6 (engine running, engine off, idle, not counted, working,
 * trip). */
void OperationTimes2_privMachineData_MachineState(const kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS],
                                                  kcg_bool reset, kcg_bool engine_running, kcg_bool idle_request,
                                                  kcg_int pressed_key,
                                                  outC_OperationTimes2_privMachineData_MachineState *outC);

/* ---- start information and GPS ---- */

typedef struct {
  kcg_bool sent;
  kcg_bool first;
  outC_msg_put_IntInt_QTX_Lib message;
} outC_opCreateStartInfoMsg_privMachineData;

void opCreateStartInfoMsg_init_privMachineData(outC_opCreateStartInfoMsg_privMachineData *outC);
void opCreateStartInfoMsg_reset_privMachineData(outC_opCreateStartInfoMsg_privMachineData *outC);
void opCreateStartInfoMsg_privMachineData(kcg_bool trigger, kcg_int value_1, kcg_real value_2,
                                          outC_opCreateStartInfoMsg_privMachineData *outC);

/* The position from the run-time; not valid: the previous parts stay. The counter counts the
 * valid fixes whose first part changed. */
void opHandleGPSData_privMachineData(kcg_bool unused, kcg_int previous_part_2, kcg_int previous_part_3,
                                     kcg_int previous_part_4, kcg_int previous_part_1, kcg_int previous_counter,
                                     kcg_bool *valid, kcg_int *part_2, kcg_int *part_3, kcg_int *part_4,
                                     kcg_int *part_1, kcg_int *counter);

/* ---- machine data ---- */

typedef struct {
  kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS];
  kcg_int engine_hours_rounded;
  kcg_real engine_hours;
  kcg_bool gps_valid;
  kcg_int gps_part_2;
  kcg_int gps_part_3;
  kcg_int gps_part_4;
  kcg_int gps_part_1;
  kcg_int gps_counter;
  kcg_int op_state_code;
  kcg_bool op_state_changed;
  kcg_bool counter_reset_edge;
  kcg_int engine_seconds;
  kcg_int engine_hours_rounded_copy;
  kcg_int trip_seconds;
  kcg_bool remote_access;
  kcg_bool script_busy;
  kcg_bool pass_through;
  kcg_bool start_info_sent;
  kcg_int fuel_percent_int;
  kcg_real fuel_percent;
  kcg_bool fuel_reserve_1;
  kcg_bool fuel_reserve_2;
  kcg_bool fuel_display_enabled;
  kcg_real fuel_volume;
  kcg_bool tank_full;
  kcg_real fuel_percent_2;
  kcg_real tank_capacity;
  kcg_bool script_error;
  kcg_int script_result;
  /* contexts */
  outC_FuelCapacity_privMachineData fuel;
  outC_OperationTimes2_privMachineData_MachineState times;
  outC_opCreateStartInfoMsg_privMachineData start_info;
  outC_msg_put_EdgeIntInt_QTX_Lib remote_message;
  outC_RisingEdge_digital script_start;
  outC_DatabaseScript_QTX_Lib script;
} outC_opMachineData;

void opMachineData_init(outC_opMachineData *outC);
void opMachineData_reset(outC_opMachineData *outC);
/* Input 14 is not used; the fed-back position parts come in the order 4, 2, 3, 1. */
void opMachineData(kcg_bool second_kind_sensor, kcg_real ms_1, kcg_int s_1, kcg_real ms_2, kcg_int s_2, kcg_real ms_3,
                   kcg_int s_3, kcg_real ms_4, kcg_int s_4, kcg_real ms_5, kcg_int s_5, kcg_real ms_6, kcg_int s_6,
                   kcg_bool unused_14, kcg_int part_4, kcg_int part_2, kcg_int part_3, kcg_int part_1,
                   kcg_int gps_counter, kcg_bool counter_reset, kcg_bool engine_running, kcg_bool machine_idle,
                   kcg_int pressed_key, kcg_bool remote_access_request, kcg_bool script_start, kcg_bool pass_through,
                   kcg_real fuel_level, outC_opMachineData *outC);

/* ---- stored counters ---- */

/* The start-up check of the six stored pairs: each pair (its remainder as a real cell, its seconds
 * as an int cell of the D area's retain bank) is one record; a pair whose copies disagree is
 * refused whole (0, rewritten, one message) while the others stay. Returns the refused pairs. */
kcg_int OpTimeRecordsCheck_privMachineData(const kcg_int ms_cells[OPTIME_PAIRS], const kcg_int s_cells[OPTIME_PAIRS]);

CTL_EXTERN_C_END

#endif
