// Cab buzzer.
#include "ctl/parameters.h"
#include "machine/opBuzzer.h"

extern "C" {

// Row i belongs to request_(i + 2): requests[] in opBuzzer has the same order, and its index picks
// the row.
const BuzzerPattern_opBuzzer KTBuzzerPatterns_opBuzzer[5] = {
    {1000, 9000, 1}, {60, 60, 3}, {60, 60, 2}, {1000, 0, 1}, {60, 0, 1}};

void opBuzzer_init(outC_opBuzzer *outC) {
  outC->buzzer = kcg_false;
  outC->level = 0.0f;
  outC->alarm_input = kcg_false;
  outC->alarm_sounding = kcg_false;
  outC->on_time_initialised = outC->off_time_initialised = outC->beeps_initialised = kcg_true;
  outC->init = kcg_true;
  outC->on_ms = outC->off_ms = outC->beeps = 0;
  outC->state = BUZZER_IDLE;
  outC->last_timer_out = kcg_false;
  outC->beep_count = 0;
  outC->pattern_active = kcg_false;
  outC->acknowledged = kcg_false;
  TON_init_ValidatedFunctions(&outC->on_phase);
  TON_init_ValidatedFunctions(&outC->off_phase);
}

void opBuzzer_reset(outC_opBuzzer *outC) {
  outC->init = kcg_true;
  // These flags make the next cycle clear the lengths and the beep target unless a pattern starts
  // in it. State and beep count are kept.
  outC->on_time_initialised = outC->off_time_initialised = outC->beeps_initialised = kcg_true;
  TON_reset_ValidatedFunctions(&outC->on_phase);
  TON_reset_ValidatedFunctions(&outC->off_phase);
}

void opBuzzer(kcg_bool alarm, kcg_bool request_2, kcg_bool request_3, kcg_bool request_4, kcg_bool request_5,
              kcg_bool request_6, kcg_bool acknowledge, outC_opBuzzer *outC) {
  outC->alarm_input = alarm;
  if (outC->init) {
    outC->init = kcg_false;
    outC->acknowledged = kcg_false;
  } else {
    // An acknowledge lasts as long as the alarm does. When the alarm drops it is forgotten, so the
    // next alarm sounds again.
    outC->acknowledged = (outC->acknowledged || acknowledge) && alarm;
  }
  outC->alarm_sounding = alarm && !outC->acknowledged;

  const kcg_bool requests[5] = {request_2, request_3, request_4, request_5, request_6};
  int chosen = -1;
  // The scan runs downwards, so the highest request wins: with request_3 and request_5 both set,
  // chosen is 3, the row of request_5.
  for (int i = 4; i >= 0 && chosen < 0; --i)
    if (requests[i]) chosen = i;
  // A running pattern is not interrupted, and none starts under a sounding alarm. Since
  // pattern_active falls in the idle branch, a held request repeats its pattern after one idle
  // cycle.
  const bool start = !outC->pattern_active && !outC->alarm_sounding && chosen >= 0;
  if (start) {
    const BuzzerPattern_opBuzzer &p = KTBuzzerPatterns_opBuzzer[chosen];
    outC->on_ms = p.on_ms;
    outC->off_ms = p.off_ms;
    outC->beeps = p.beeps;
    outC->on_time_initialised = outC->off_time_initialised = outC->beeps_initialised = kcg_false;
  } else if (outC->on_time_initialised) {
    // No pattern has started since the reset.
    outC->on_ms = outC->off_ms = outC->beeps = 0;
  }

  bool tone = false;
  switch (outC->state) {
    case BUZZER_BEEP_ON:
      tone = true;
      outC->pattern_active = kcg_true;
      // last_timer_out is still set from the phase before, so each phase clears its own old expiry
      // on entry and times its full length.
      if (outC->last_timer_out) TON_reset_ValidatedFunctions(&outC->on_phase);
      TON_ValidatedFunctions(kcg_true, outC->on_ms, &outC->on_phase);
      if (outC->on_phase.out) {
        ++outC->beep_count;
        outC->state = BUZZER_BEEP_OFF;
      }
      outC->last_timer_out = outC->on_phase.out;
      break;
    case BUZZER_BEEP_OFF:
      outC->pattern_active = kcg_true;
      if (outC->last_timer_out) TON_reset_ValidatedFunctions(&outC->off_phase);
      TON_ValidatedFunctions(kcg_true, outC->off_ms, &outC->off_phase);
      // beep_count already includes the tone just ended. With beeps at 3, counts 1 and 2 lead to
      // another tone and count 3 to idle, after a last off phase.
      if (outC->off_phase.out) outC->state = outC->beeps > outC->beep_count ? BUZZER_BEEP_ON : BUZZER_IDLE;
      outC->last_timer_out = outC->off_phase.out;
      break;
    default:
      if (start) {
        // The tone sounds from this cycle on, but on_phase first runs in the next one.
        outC->state = BUZZER_BEEP_ON;
        outC->beep_count = 0;
        TON_reset_ValidatedFunctions(&outC->on_phase);
        tone = true;
        outC->pattern_active = kcg_true;
      } else {
        outC->state = BUZZER_IDLE;
        outC->pattern_active = kcg_false;
      }
      break;
  }

  // Quiet mutes the output alone; pattern and acknowledge go on underneath.
  outC->buzzer = (tone || outC->alarm_sounding) && !CXBuzzerQuiet;
  outC->level = outC->buzzer ? 65535.0f : 0.0f;
}

}  // extern "C"
