/* Cab buzzer: one continuous alarm that sounds until it is acknowledged, and five requests for
 * fixed beep patterns. A started pattern always plays to its end; a request that stays plays it
 * again. A correction value silences the buzzer while everything else keeps running. */
#ifndef CTL_MACHINE_OPBUZZER_H
#define CTL_MACHINE_OPBUZZER_H

#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum { BUZZER_IDLE = 0, BUZZER_BEEP_ON = 1, BUZZER_BEEP_OFF = 2 };

/* A beep pattern: on time and off time in ms, number of beeps. */
typedef struct {
  kcg_int on_ms;
  kcg_int off_ms;
  kcg_int beeps;
} BuzzerPattern_opBuzzer;

/* The patterns of requests 2 to 6 (index 0 is request 2). */
extern const BuzzerPattern_opBuzzer KTBuzzerPatterns_opBuzzer[5];

typedef struct {
  kcg_bool buzzer;
  kcg_real level;
  kcg_bool alarm_input;
  kcg_bool alarm_sounding;
  kcg_bool on_time_initialised;
  kcg_bool off_time_initialised;
  kcg_bool beeps_initialised;
  kcg_bool init;
  kcg_int on_ms;
  kcg_int off_ms;
  kcg_int beeps;
  kcg_int state;
  kcg_bool last_timer_out;
  kcg_int beep_count;
  kcg_bool pattern_active;
  kcg_bool acknowledged;
  outC_TON_ValidatedFunctions on_phase;
  outC_TON_ValidatedFunctions off_phase;
} outC_opBuzzer;

void opBuzzer_init(outC_opBuzzer *outC);
void opBuzzer_reset(outC_opBuzzer *outC);
/* alarm: continuous alarm; request_2 .. request_6: pattern requests; acknowledge: ends the alarm
 * until it drops and rises again. */
void opBuzzer(kcg_bool alarm, kcg_bool request_2, kcg_bool request_3, kcg_bool request_4, kcg_bool request_5,
              kcg_bool request_6, kcg_bool acknowledge, outC_opBuzzer *outC);

CTL_EXTERN_C_END

#endif
