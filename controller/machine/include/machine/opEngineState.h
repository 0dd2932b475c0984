/* Engine state: idle detection, the oil pressure against a minimum that rises with the engine
 * speed, over-speed, fuel over-temperature, air filter restriction and the high-pressure signal,
 * each confirmed after its delay and reported with its machine message; the charge indication and
 * two combined status outputs. A value received with its error flag set counts as not available:
 * a flagged engine speed counts as 0 for idle and oil pressure, while the over-speed checks keep
 * the raw value. */
#ifndef CTL_MACHINE_OPENGINESTATE_H
#define CTL_MACHINE_OPENGINESTATE_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

/* A received engine value followed by its error flag (set: not available). The drive and the cab
 * display declare the same records; whichever header comes first defines them. */
#ifndef CTL_KCG_TAG_REAL_STATE
#define CTL_KCG_TAG_REAL_STATE
typedef struct {
  kcg_real value;
  kcg_bool error;
} kcg_tag_tRealState;
#endif
#ifndef CTL_KCG_TAG_BOOL_STATE
#define CTL_KCG_TAG_BOOL_STATE
typedef struct {
  kcg_bool value;
  kcg_bool error;
} kcg_tag_tBoolState;
#endif

/* Engine messages. */
#define MSG_ENGINE_HIGH_PRESSURE ((kcg_int)0x810000AEu)
#define MSG_ENGINE_OIL_PRESSURE ((kcg_int)0x6025)
#define MSG_ENGINE_OVER_SPEED_WARNING ((kcg_int)0x504F)
#define MSG_ENGINE_OVER_SPEED ((kcg_int)0x5033)
#define MSG_ENGINE_FUEL_OVER_TEMP ((kcg_int)0x6002)
#define MSG_ENGINE_AIR_FILTER ((kcg_int)0x6006)

enum {
  ENGINE_STATE_CHECKS = 6,
  ENGINE_RUNNING_60S_MS = 60000
};

/* The machine-variant table of the module: the machine type for which the status input 13 does
 * not count towards combined status 2. None unless a variant names one. */
typedef struct {
  kcg_bool used;
  kcg_int machine_type;
} kcg_tag_tMachineTypeEntry;
extern const kcg_tag_tMachineTypeEntry KTEngStateExcludedMachineType;

/* Minimum oil pressure at an engine speed (rpm). */
kcg_real MinOilPressure_EngineState(kcg_real speed);

/* enable and speed below CREngIdleSpeed and value below 0.8 and coolant temperature above
 * CREngIdleCoolWTemp and torque below CREngIdleTorque. */
kcg_bool opDetectIdle(kcg_bool enable, kcg_real speed, kcg_real torque, kcg_real coolant_temperature, kcg_real value);

typedef struct {
  kcg_bool idle;
  kcg_tag_tRealState copy_3;
  kcg_tag_tRealState copy_4;
  kcg_tag_tRealState copy_6;
  kcg_bool over_speed_warning;
  kcg_bool over_speed;
  kcg_bool spare;
  kcg_bool oil_pressure_low;
  kcg_bool fuel_over_temperature;
  kcg_bool air_filter_restricted;
  kcg_bool combined_status_1;
  kcg_bool combined_status_2;
  kcg_bool charge_indication;
  kcg_bool high_pressure_error;
  kcg_real value_3;
  kcg_real value_4;
  kcg_bool status_14;
  kcg_bool status_12;
  kcg_real value_3_scaled;
  kcg_real min_oil_pressure;
  /* contexts: the checks in the order high pressure, oil pressure, over-speed warning,
   * over-speed, fuel over-temperature, air filter */
  outC_TON_ValidatedFunctions check_timer[ENGINE_STATE_CHECKS];
  outC_msg_put_QTX_Lib check_message[ENGINE_STATE_CHECKS];
  outC_TON_ValidatedFunctions running_60s;
} outC_opEngineState;

void opEngineState_init(outC_opEngineState *outC);
void opEngineState_reset(outC_opEngineState *outC);
/* Inputs 8 and 19 are not used. */
void opEngineState(kcg_bool engine_running, const kcg_tag_tRealState *oil_pressure,
                   const kcg_tag_tRealState *value_3, const kcg_tag_tRealState *value_4,
                   const kcg_tag_tRealState *speed, const kcg_tag_tRealState *value_6,
                   const kcg_tag_tBoolState *status_bit, const kcg_tag_tRealState *unused_8,
                   const kcg_tag_tRealState *air_filter, const kcg_tag_tRealState *fuel_temperature,
                   const kcg_tag_tRealState *coolant_temperature, kcg_bool status_12, kcg_bool status_13,
                   kcg_bool status_14, kcg_bool status_15, kcg_bool supply_24v, kcg_real supply_voltage,
                   kcg_real high_pressure, kcg_int unused_19, kcg_bool idle_blocked, outC_opEngineState *outC);

CTL_EXTERN_C_END

#endif
