/* Central greasing: the pump waits a pause that depends on the chosen mode and the grease level,
 * then lubricates for a fixed time (time mode) or until the pump's tact sensor has given a number
 * of pulses (pulse mode). The driver picks the mode with three display buttons or by holding the
 * grease key and starts a lubrication with a short press or a display button. The operator
 * supervises the level and the tact sensor, raises its messages and drives the three mode lamps.
 *
 * The counters are not kept here: the root feeds each stored counter in every cycle and stores
 * the output back in retain memory, so they survive a power cycle. */
#ifndef CTL_MACHINE_OPCENTRALGREASE_H
#define CTL_MACHINE_OPCENTRALGREASE_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

/* Display key codes of the greasing buttons. */
enum {
  CENTRAL_GREASE_KEY_START = 5900,
  CENTRAL_GREASE_KEY_MODE1 = 5901,
  CENTRAL_GREASE_KEY_MODE2 = 5902,
  CENTRAL_GREASE_KEY_MODE3 = 5903
};

/* Message codes. */
#define CENTRAL_GREASE_MSG_LEVEL_OK_AGAIN 0x2084
#define CENTRAL_GREASE_MSG_LEVEL_LOW 0x204B
#define CENTRAL_GREASE_MSG_CYCLE_LIMIT 0x2085
#define CENTRAL_GREASE_MSG_TACT_ERROR 0x2017

/* Fixed pauses in s: modes 1 and 3 in pulse mode, and any mode while the level is low. */
enum { CENTRAL_GREASE_PAUSE_MODE1 = 2700, CENTRAL_GREASE_PAUSE_MODE3 = 1200, CENTRAL_GREASE_PAUSE_LOW = 3600 };

/* States of the three machines. */
enum { CENTRAL_GREASE_NOT_FITTED = 0, CENTRAL_GREASE_FITTED = 1 };
enum { CENTRAL_GREASE_OPERATION = 0, CENTRAL_GREASE_FAULT = 1 };
enum { CENTRAL_GREASE_PAUSE = 0, CENTRAL_GREASE_LUBRICATING = 1 };

typedef struct {
  /* outputs */
  kcg_int mode;
  kcg_int remaining_pulses;
  kcg_int completed;
  kcg_int manual;
  kcg_int countdown;
  kcg_int pump_on_s;
  kcg_int fault_s;
  kcg_bool lubricating;
  kcg_int low_lubrications;
  kcg_int low_level_s;
  kcg_int total_low_level_s;
  kcg_bool level_ok;
  kcg_bool pump;
  kcg_bool lamp1;
  kcg_bool lamp2;
  kcg_bool lamp3;
  kcg_bool fitted;
  kcg_int cycle_time_min;
  kcg_int pulses_at_start;
  kcg_int countdown_work;
  kcg_bool pump_copy;
  kcg_bool level_latch;
  kcg_bool error;
  kcg_bool button1_enabled;
  kcg_bool button2_enabled;
  kcg_bool button3_enabled;
  kcg_bool key_copy;
  kcg_real low_level_h;
  kcg_real total_low_level_h;
  /* memories */
  kcg_real pause_ms;
  kcg_real low_level_ms;
  kcg_real pump_on_ms;
  kcg_real fault_ms;
  kcg_int cycle_time;
  kcg_int previous_pause;
  kcg_bool fault_level_latch;
  kcg_int previous_tact;
  kcg_bool previous_auto_start;
  kcg_bool short_press_latch;
  kcg_bool previous_hold;
  kcg_real previous_low_level_h;
  kcg_int fitted_state;
  kcg_bool fitted_entry;
  kcg_int fitted_sub_state;
  kcg_bool operation_entry;
  kcg_int operation_sub_state;
  kcg_bool lubricating_entry;
  kcg_bool fault_entry;
  kcg_bool init;
  /* embedded contexts */
  outC_msg_put_QTX_Lib level_ok_again_message;
  outC_RisingEdge_digital healthy_edge;
  outC_msg_put_IntInt_QTX_Lib level_low_message;
  outC_msg_put_IntInt_QTX_Lib cycle_limit_message;
  outC_msg_put_IntInt_QTX_Lib tact_error_message;
  outC_TON_ValidatedFunctions level_set_timer;
  outC_TON_ValidatedFunctions level_clear_timer;
  outC_TON_ValidatedFunctions hold_timer;
  outC_TON_ValidatedFunctions time_mode_timer;
  outC_TON_ValidatedFunctions tact_error_timer;
  outC_TON_ValidatedFunctions level_low_timer;
  outC_TON_ValidatedFunctions fault_level_set_timer;
  outC_TON_ValidatedFunctions fault_level_clear_timer;
  outC_sysTimer0_5 lamp_blink;
  outC_sysTimer0_5 fault_blink;
  outC_FallingEdge_digital key_release;
  outC_FallingEdge_digital tact_edge;
  outC_RisingEdge_digital key_press;
  outC_OnOffDelay_ValidatedFunctions tact_filter;
  outC_DispButton_Display start_button;
  outC_DispButton_Display mode1_button;
  outC_DispButton_Display mode2_button;
  outC_DispButton_Display mode3_button;
} outC_opCentralGrease;

void opCentralGrease_init(outC_opCentralGrease *outC);
void opCentralGrease_reset(outC_opCentralGrease *outC);
/* Inputs 1 to 7 and 9 to 12 are the stored counters of the last cycle; input 13 an external fault
 * (the root passes false); 14 and 15 block the pause counting, 16 allows it (machine running), 22
 * forces it (continuous test); 17 the level switch (true: level OK); 18 the tact sensor (0/1, or a
 * running pulse count); 19 the grease key; 20 the display key code; 21 the value the messages
 * carry (operating hours). */
void opCentralGrease(kcg_int stored_mode, kcg_int stored_remaining, kcg_int stored_completed, kcg_int stored_manual,
                     kcg_int stored_countdown, kcg_int stored_pump_on_s, kcg_int stored_fault_s,
                     kcg_bool external_start, kcg_int stored_low_lubrications, kcg_int stored_low_level_s,
                     kcg_int stored_total_low_level_s, kcg_bool stored_level_ok, kcg_bool external_fault,
                     kcg_bool count_blocked, kcg_bool count_blocked_2, kcg_bool count_allowed, kcg_bool level_switch,
                     kcg_int tact, kcg_bool grease_key, kcg_int pressed_key, kcg_int message_value,
                     kcg_bool count_forced, outC_opCentralGrease *outC);

CTL_EXTERN_C_END

#endif
