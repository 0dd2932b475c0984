/* Operators of the climate package: display-control selection, mode request arbitration, the
 * climate CAN-module fault message, the auxiliary-heat protection, the SCR-defrost heating limit,
 * fan step conversions, a first-order filter, the air-distribution feedback and set values, the
 * keyboard LED patterns of the modes and two delays. The Konvekta unit is told apart from the
 * standard unit by the correction value CXACSysKonvekta. */
#ifndef CTL_CLIMATE_PKHELPAIRCOND_H
#define CTL_CLIMATE_PKHELPAIRCOND_H

#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum {
  AIRCOND_FAN_STEPS = 7,
  AIRCOND_MSG_DISPLAY_CONTROL_LOST = (kcg_int)0x8500A195,
  AIRCOND_MSG_MODULE_FAULT = 0xA006,
  AIRCOND_DISPLAY_LOSS_MS = 6000,
  AIRCOND_MODULE_FAULT_MS = 4000,
  AIRCOND_BLINK_MS = 500
};

/* ---- delays ---- */

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_int elapsed;
} outC__ACOnDelay_pkHelpAirCond;
typedef outC__ACOnDelay_pkHelpAirCond outC__ACOffDelay_pkHelpAirCond;

void _ACOnDelay_init_pkHelpAirCond(outC__ACOnDelay_pkHelpAirCond *outC);
void _ACOnDelay_reset_pkHelpAirCond(outC__ACOnDelay_pkHelpAirCond *outC);
/* False in the first cycle after reset; then true once in has been true for longer than delay. */
void _ACOnDelay_pkHelpAirCond(kcg_bool in, kcg_int delay, outC__ACOnDelay_pkHelpAirCond *outC);
void _ACOffDelay_init_pkHelpAirCond(outC__ACOffDelay_pkHelpAirCond *outC);
void _ACOffDelay_reset_pkHelpAirCond(outC__ACOffDelay_pkHelpAirCond *outC);
/* False in the first cycle after reset; then in, held for delay after in fell. */
void _ACOffDelay_pkHelpAirCond(kcg_bool in, kcg_int delay, outC__ACOffDelay_pkHelpAirCond *outC);

/* ---- display control and modes ---- */

typedef struct {
  kcg_bool request;        /* display control requested */
  kcg_bool force_copy;     /* the force input */
  kcg_bool switch_enabled; /* CXACDspModeSwitchEna */
  kcg_bool init;
  kcg_bool available; /* cleared for good by a loss of both unit signals */
  kcg_bool selection;
  outC_msg_put_IntInt_QTX_Lib message;
  outC_RisingEdge_digital switch_edge;
  outC__ACOnDelay_pkHelpAirCond loss;
} outC_ModeSelect_pkHelpAirCond;
void ModeSelect_init_pkHelpAirCond(outC_ModeSelect_pkHelpAirCond *outC);
void ModeSelect_reset_pkHelpAirCond(outC_ModeSelect_pkHelpAirCond *outC);
void ModeSelect_pkHelpAirCond(kcg_bool module_fault, kcg_bool availability_2, kcg_bool switch_key,
                              kcg_bool start_selection, kcg_bool force, outC_ModeSelect_pkHelpAirCond *outC);

typedef struct {
  kcg_int mode_request;
  kcg_int previous_mode;
  kcg_int forced_mode;
  kcg_bool init;
  kcg_int last_current;
} outC_HandleMode_pkHelpAirCond;
void HandleMode_init_pkHelpAirCond(outC_HandleMode_pkHelpAirCond *outC);
void HandleMode_reset_pkHelpAirCond(outC_HandleMode_pkHelpAirCond *outC);
/* b[0..11] are b1..b12: requests off, 1, 2, 3, 7, 4, 8, 5, 9, 126 in that priority, then heat
 * demand (forced 2) and door override (forced 0). */
void HandleMode_pkHelpAirCond(kcg_int current_mode, kcg_int previous_mode, const kcg_bool b[12],
                              outC_HandleMode_pkHelpAirCond *outC);

typedef struct {
  outC_msg_put_IntInt_QTX_Lib message;
  outC__ACOnDelay_pkHelpAirCond delay;
} outC_ErrorHandling_pkHelpAirCond;
void ErrorHandling_init_pkHelpAirCond(outC_ErrorHandling_pkHelpAirCond *outC);
void ErrorHandling_reset_pkHelpAirCond(outC_ErrorHandling_pkHelpAirCond *outC);
void ErrorHandling_pkHelpAirCond(kcg_bool module_fault, outC_ErrorHandling_pkHelpAirCond *outC);

/* ---- heating ---- */

typedef struct {
  kcg_bool latch;
  kcg_bool heating;
  kcg_bool heater_on;
  kcg_bool init;
} outC_AuxiliaryHeatProt_pkHelpAirCond;
void AuxiliaryHeatProt_init_pkHelpAirCond(outC_AuxiliaryHeatProt_pkHelpAirCond *outC);
void AuxiliaryHeatProt_reset_pkHelpAirCond(outC_AuxiliaryHeatProt_pkHelpAirCond *outC);
void AuxiliaryHeatProt_pkHelpAirCond(kcg_real temperature, kcg_bool heater_on, kcg_bool at_maximum, kcg_bool enabled,
                                     kcg_real threshold, outC_AuxiliaryHeatProt_pkHelpAirCond *outC);

void SCRisDefrosting_pkHelpAirCond(kcg_bool defrosting, kcg_real x, kcg_real threshold, kcg_real x0, kcg_real x1,
                                   kcg_real y0, kcg_bool *demand, kcg_real *limit);

/* ---- fan ---- */

kcg_int FanSpeedIs_pkHelpAirCond(kcg_real speed, const kcg_real table[AIRCOND_FAN_STEPS]);
kcg_real FanSpeedSet_pkHelpAirCond(kcg_int on, kcg_int step, const kcg_real table[AIRCOND_FAN_STEPS]);
void FanSpeed2LED_pkHelpAirCond(kcg_int step, kcg_int *led_1, kcg_int *led_2);

/* ---- filter ---- */

typedef struct {
  kcg_real y;
  kcg_bool init;
} outC_PT1FilterInit_pkHelpAirCond;
void PT1FilterInit_init_pkHelpAirCond(outC_PT1FilterInit_pkHelpAirCond *outC);
void PT1FilterInit_reset_pkHelpAirCond(outC_PT1FilterInit_pkHelpAirCond *outC);
void PT1FilterInit_pkHelpAirCond(kcg_real u, kcg_real start, kcg_real gain, kcg_real time_ms,
                                 outC_PT1FilterInit_pkHelpAirCond *outC);

/* ---- air distribution and LEDs ---- */

typedef struct {
  kcg_int pattern;
  kcg_bool flag;
  outC_RisingHysteresis_pwlinear_real led[3];
  outC_RisingHysteresis_pwlinear_real half;
} outC_FlapValue2LED_pkHelpAirCond;
void FlapValue2LED_init_pkHelpAirCond(outC_FlapValue2LED_pkHelpAirCond *outC);
void FlapValue2LED_reset_pkHelpAirCond(outC_FlapValue2LED_pkHelpAirCond *outC);
void FlapValue2LED_pkHelpAirCond(kcg_real v, outC_FlapValue2LED_pkHelpAirCond *outC);

typedef struct {
  kcg_bool konvekta;
  kcg_int pattern_1;
  kcg_bool flag_1;
  kcg_int pattern_2;
  kcg_bool flag_2;
  kcg_int pattern_3;
  kcg_bool flag_3;
  kcg_real channel[3];
  outC_FlapValue2LED_pkHelpAirCond leds[3];
} outC_CalcFlapFeedbValues_pkHelpAirCond;
void CalcFlapFeedbValues_init_pkHelpAirCond(outC_CalcFlapFeedbValues_pkHelpAirCond *outC);
void CalcFlapFeedbValues_reset_pkHelpAirCond(outC_CalcFlapFeedbValues_pkHelpAirCond *outC);
void CalcFlapFeedbValues_pkHelpAirCond(kcg_bool selector, kcg_real p1, kcg_real p2, kcg_real p3,
                                       outC_CalcFlapFeedbValues_pkHelpAirCond *outC);

void CalcFlapSetValues_pkHelpAirCond(kcg_bool selector, kcg_bool a, kcg_bool b, kcg_bool c, kcg_real *o1,
                                     kcg_real *o2, kcg_real *o3);

kcg_int _ACKeybAllLED2Int_pkHelpAirCond(kcg_bool on);

typedef struct {
  kcg_int led_1;
  kcg_int led_2;
  kcg_int led_3;
  kcg_int led_4;
  kcg_bool key_lamp;
  kcg_bool toggle4_status;
  kcg_bool automatic;
  kcg_bool defrost;
  kcg_bool blinking;
  kcg_bool init;
  kcg_bool blink_state;
  outC__ACOnDelay_pkHelpAirCond blink_on;
  outC__ACOnDelay_pkHelpAirCond blink_off;
  outC_FlapValue2LED_pkHelpAirCond flap;
} outC_ModeFeedbLEDs_pkHelpAirCond;
void ModeFeedbLEDs_init_pkHelpAirCond(outC_ModeFeedbLEDs_pkHelpAirCond *outC);
void ModeFeedbLEDs_reset_pkHelpAirCond(outC_ModeFeedbLEDs_pkHelpAirCond *outC);
void ModeFeedbLEDs_pkHelpAirCond(kcg_int mode, kcg_bool status_1, kcg_real flap_value, kcg_bool status_2,
                                 kcg_bool force, kcg_bool key, kcg_bool key_pulse, kcg_bool auto_key,
                                 outC_ModeFeedbLEDs_pkHelpAirCond *outC);

CTL_EXTERN_C_END

#endif
