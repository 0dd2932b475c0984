/* Cab climate control: turns the climate keyboard's keys and the display's soft keys into mode
 * requests for the climate unit (start-up, basic control and display control, each with its own
 * substates), keeps the fan step, temperature step and air-distribution selections, and computes
 * the set values for the unit and the LED patterns of the keyboard. The caller stores the
 * operator's mode, steps and selections and feeds them back as inputs 1 to 9. */
#ifndef CTL_CLIMATE_OPAIRCOND_H
#define CTL_CLIMATE_OPAIRCOND_H

#include "climate/pkHelpAirCond.h"
#include "operators/display_editors.h"

/* One record and one step function carry the whole control: inputs arrive as plain values, while
   outputs, state memories and the memories of the embedded operators live in outC_opAirCond. Init
   and then reset prepare the record before the first step. In the first cycle the fed-back inputs
   come from stored values, afterwards from the record's own outputs of the previous cycle. The
   record must therefore persist unchanged between cycles, and each controlled unit needs its own. */
CTL_EXTERN_C_BEGIN

/* Display soft-key codes. */
enum {
  /* The four temperature and fan codes lie 20000 above the 15xx range, for example 1500 + 20000 =
     21500. Their detectors in the record are the with-hold type, whereas defrost, A/C, auto and
     distribution use the plain button type. */
  AIRCOND_KEY_TEMP_UP = 21500,
  AIRCOND_KEY_TEMP_DOWN = 21501,
  AIRCOND_KEY_FAN_UP = 21502,
  AIRCOND_KEY_FAN_DOWN = 21503,
  AIRCOND_KEY_DEFROST = 1504,
  AIRCOND_KEY_TOGGLE4 = 1505,
  AIRCOND_KEY_AC = 1506,
  AIRCOND_KEY_AUTO = 1507,
  AIRCOND_KEY_DIST1 = 1508,
  AIRCOND_KEY_DIST2 = 1509,
  AIRCOND_KEY_DIST3 = 1510,
  AIRCOND_TOGGLE4_HOLD_MS = 7000,
  AIRCOND_REPEAT_MS = 300,
  AIRCOND_AUX_STEP_MS = 3000,
  AIRCOND_MODE_STARTUP = 126
};

/* Control states. */
enum { AIRCOND_BASIC = 0, AIRCOND_DISPLAY = 1, AIRCOND_STARTUP = 2 };
/* The dispatcher substate of both control states. */
enum { AIRCOND_DISPATCH = 4 };

typedef struct {
  kcg_int mode_request;
  kcg_int previous_mode;
  kcg_bool ac_toggle;
  /* The fan helpers know steps 0 to 6 and treat others differently: for step 9 FanSpeedSet returns
     speed 0, while FanSpeed2LED clamps to 6 and lights both groups fully (7 and 7). */
  kcg_int fan_step;
  kcg_int temp_step;
  kcg_bool dist[3];
  kcg_bool toggle4;
  kcg_bool engine_running;
  kcg_bool condenser_fan;
  kcg_bool dust_filter_fan;
  kcg_bool spare_bool_1;
  kcg_bool standard_unit;
  kcg_bool toggle4_standard;
  kcg_bool spare_bool_2;
  kcg_bool condenser_fan_fitted;
  kcg_bool spare_bool_3;
  kcg_bool condenser_fan_standard;
  kcg_real temp_set;
  kcg_real fan_speed_set;
  kcg_real scr_reference;
  kcg_real spare_real_1;
  /* CalcFlapSetValues yields 0 or 100 per flap on the standard unit. On a Konvekta unit selections
     1 and 3 together give 50, 0, 0, since only the first channel is driven. */
  kcg_real dist_set[3];
  kcg_real spare_real_2;
  kcg_real toggle4_set;
  kcg_int forced_mode;
  kcg_int spare_int_1;
  kcg_int spare_int_2;
  kcg_bool power_dry;
  kcg_int flap_leds[3];
  kcg_int mode_leds[4];
  kcg_int temp_leds[2];
  /* FanSpeed2LED fills the first group before the second: step 2 gives 6 and 0, step 4 gives 7 and
     4. */
  kcg_int fan_leds[2];
  kcg_bool toggle4_key_lamp;
  kcg_real outside_temp;
  kcg_bool display_active;
  kcg_bool ac_indicator;
  kcg_bool not_defrost;
  kcg_bool display_running;
  kcg_bool auto_lamp;
  kcg_bool konvekta_feedback;
  kcg_real temp_display;
  kcg_bool temp_at_min;
  kcg_bool temp_at_max;
  kcg_int fan_led_step;
  kcg_bool dist_lamps[3];
  kcg_bool toggle4_lamp;
  kcg_bool defrost_lamp;
  kcg_bool any_key;
  kcg_real outside_filtered;
  kcg_bool outside_valid;
  kcg_real pass_through;
  kcg_bool aux_heater_standard;
  kcg_bool switch_enabled;
  /* memories */
  kcg_bool init;
  kcg_bool entry_1;
  kcg_bool entry_0;
  kcg_bool defrost_latch;
  kcg_bool aux_pulse_previous;
  kcg_int sub_0;
  kcg_int sub_1;
  kcg_int next_state;
  kcg_bool next_entry;
  kcg_bool waiting_outside;
  kcg_bool outside_not_zero;
  /* embedded operators */
  outC__ACOffDelay_pkHelpAirCond condenser_delay;
  outC_ErrorHandling_pkHelpAirCond errors;
  outC_PT1FilterInit_pkHelpAirCond outside_filter;
  outC_HandleMode_pkHelpAirCond handle_mode;
  outC_DispButtonwithOn1_Display toggle4_held;
  outC_DispButton1_Display defrost_key;
  outC_ModeFeedbLEDs_pkHelpAirCond mode_feedback;
  outC_CalcFlapFeedbValues_pkHelpAirCond flap_feedback;
  outC__ACOnDelay_pkHelpAirCond aux_pulses;
  outC_RisingEdge_digital defrost_heat_edge;
  outC_DispButton1_Display toggle4_key;
  outC_DispButton1_Display ac_key;
  outC_DispButtonwithHold1_Display temp_up_key;
  outC_DispButtonwithHold1_Display temp_down_key;
  outC_DispButton1_Display auto_key;
  outC_DispButton1_Display dist3_key;
  outC_DispButton1_Display dist2_key;
  outC_DispButton1_Display dist1_key;
  outC_DispButtonwithHold1_Display fan_down_key;
  outC_DispButtonwithHold1_Display fan_up_key;
  /* Its latch drops as soon as the heater stops, the enable goes away or the maximum is reached.
     It cannot set in the first cycle after reset, even if the temperature is already low. */
  outC_AuxiliaryHeatProt_pkHelpAirCond aux_protection;
  outC_ModeSelect_pkHelpAirCond mode_select;
} outC_opAirCond;

void opAirCond_init(outC_opAirCond *outC);
void opAirCond_reset(outC_opAirCond *outC);
/* Many neighbouring inputs share a type, so a swapped argument still compiles. Note that the
   keyboard inputs run kb_dist_1, kb_dist_3, kb_dist_2, unlike the fed-back selections. Pass
   CXACSysKonvekta as konvekta: the flap helpers choose the Konvekta path only when both the
   parameter and their selector are true. */
void opAirCond(
    /* 1..9: fed back */
    kcg_int mode_request, kcg_int previous_mode, kcg_bool ac_toggle, kcg_int fan_step, kcg_int temp_step,
    kcg_bool dist_1, kcg_bool dist_2, kcg_bool dist_3, kcg_bool toggle4,
    /* 10..19 */
    kcg_bool module_fault, kcg_bool toggle4_status_1, kcg_bool compressor_running, kcg_bool unused_13,
    kcg_bool availability_2, kcg_bool ac_force, kcg_bool aux_heater_running, kcg_bool toggle4_status_2,
    kcg_bool unused_18, kcg_bool door_open,
    /* 20..31 */
    kcg_real pass_through, kcg_real actual_fan_speed, kcg_real outside_temp, kcg_real unused_23, kcg_real unused_24,
    kcg_real aux_watch_temp, kcg_real flap_1, kcg_real flap_2, kcg_real flap_3, kcg_real unused_29,
    kcg_real toggle4_flap, kcg_int unit_mode,
    /* 32..42: keyboard */
    kcg_bool kb_temp_up, kcg_bool kb_temp_down, kcg_bool kb_fan_up, kcg_bool kb_fan_down, kcg_bool kb_defrost,
    kcg_bool kb_toggle4, kcg_bool kb_ac, kcg_bool kb_auto, kcg_bool kb_dist_1, kcg_bool kb_dist_3,
    kcg_bool kb_dist_2,
    /* 43..56 */
    kcg_bool engine_running, kcg_real scr_reference, kcg_bool scr_defrosting, kcg_int display_key,
    kcg_bool display_switch_key, kcg_bool display_at_start, kcg_bool extra_ac_force, kcg_bool aux_protection_enabled,
    kcg_real aux_protection_threshold, kcg_bool konvekta, kcg_real scr_threshold, kcg_real scr_ramp_low,
    kcg_real scr_ramp_high, kcg_real scr_share_low, outC_opAirCond *outC);

CTL_EXTERN_C_END

#endif
