// Timers of the operator library. TON and TOFF take the cycle time exactly as
// the run-time reports it (a reported 0 freezes them); every other timer here
// uses GetCycleTimeMs and so advances at least 1 ms per call.
#include "operators/numeric.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"

extern "C" {

void TON_init_ValidatedFunctions(outC_TON_ValidatedFunctions *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->elapsed = 0;
}

// The output and count stay as they are until the next step, which then starts from 0.
void TON_reset_ValidatedFunctions(outC_TON_ValidatedFunctions *outC) { outC->init = kcg_true; }

void TON_ValidatedFunctions(kcg_bool in, kcg_int preset, outC_TON_ValidatedFunctions *outC) {
  const kcg_int c = ProcessCycleTime_QTX_Lib();
  const kcg_int p = outC->init ? 0 : outC->elapsed;
  outC->init = kcg_false;
  if (in) {
    // Stops at the first value above the preset, so it never runs away.
    outC->elapsed = p > preset ? p : ctl_wrap_add(p, c);
  } else {
    outC->elapsed = 0;
  }
  // The count must exceed the preset, not just reach it. With a preset of 100 and a cycle of 20 ms
  // the output comes on the sixth call, at 120, where the count then stays. One call with a false
  // input clears both.
  outC->out = outC->elapsed > preset;
}

void TOFF_init_ValidatedFunctions(outC_TOFF_ValidatedFunctions *outC) {
  TON_init_ValidatedFunctions(outC);
}

void TOFF_reset_ValidatedFunctions(outC_TOFF_ValidatedFunctions *outC) { outC->init = kcg_true; }

void TOFF_ValidatedFunctions(kcg_bool in, kcg_int preset, outC_TOFF_ValidatedFunctions *outC) {
  const kcg_int c = ProcessCycleTime_QTX_Lib();
  // Starting from the preset: an input already false after a reset gives no
  // off-delay pulse.
  const kcg_int p = outC->init ? preset : outC->elapsed;
  outC->init = kcg_false;
  if (in) {
    outC->elapsed = 0;
  } else {
    outC->elapsed = p > preset ? p : ctl_wrap_add(p, c);
  }
  // A true input gives a true output at once. After it falls, a preset of 100 and a cycle of 20 ms
  // hold the output for five calls (20 to 100), and the sixth, at 120, drops it.
  outC->out = in || !(outC->elapsed > preset);
}

void OnDelay_init(outC_OnDelay *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->elapsed = 0;
  outC->previous_out = kcg_false;
}

void OnDelay_reset(outC_OnDelay *outC) { outC->init = kcg_true; }

void OnDelay(kcg_bool in, kcg_int time, outC_OnDelay *outC) {
  const kcg_int c = GetCycleTimeMs();
  // Counting stops once the output is on; from then on previous_out holds it, not the count, which
  // goes back to 0.
  const bool count = in && (outC->init || !outC->previous_out);
  outC->elapsed = count ? ctl_wrap_add(outC->init ? 0 : outC->elapsed, c) : 0;
  // The first step counts its cycle but always gives false, so even with a time of 0 the output
  // comes on the second call at the earliest.
  if (outC->init) {
    outC->init = kcg_false;
    outC->out = kcg_false;
  } else {
    outC->out = in && (outC->previous_out || outC->elapsed > time);
  }
  outC->previous_out = outC->out;
}

void OffDelay_init(outC_OffDelay *outC) { OnDelay_init(outC); }

void OffDelay_reset(outC_OffDelay *outC) { outC->init = kcg_true; }

void OffDelay(kcg_bool in, kcg_int time, outC_OffDelay *outC) {
  const kcg_int c = GetCycleTimeMs();
  // Time runs only while the input is off and the output still on. When the input returns in
  // between, the count goes back to 0 and the full delay applies again.
  if (!outC->init && !in && outC->previous_out) {
    outC->elapsed = ctl_wrap_add(outC->elapsed, c);
  } else {
    outC->elapsed = 0;
  }
  // After an init or reset the first step gives false even for a true input, which shows one call
  // later.
  if (outC->init) {
    outC->init = kcg_false;
    outC->out = kcg_false;
  } else {
    outC->out = (outC->previous_out || in) && !(outC->elapsed > time);
  }
  outC->previous_out = outC->out;
}

void OnOffDelay_init_ValidatedFunctions(outC_OnOffDelay_ValidatedFunctions *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  TON_init_ValidatedFunctions(&outC->off_timer);
  TON_init_ValidatedFunctions(&outC->on_timer);
}

void OnOffDelay_reset_ValidatedFunctions(outC_OnOffDelay_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->off_timer);
  TON_reset_ValidatedFunctions(&outC->on_timer);
}

void OnOffDelay_ValidatedFunctions(kcg_bool in, kcg_int time, outC_OnOffDelay_ValidatedFunctions *outC) {
  // The two timers get opposite inputs, so each change of the input clears one and starts the
  // other. A blip no longer than the time therefore never reaches the output.
  TON_ValidatedFunctions(in, time, &outC->on_timer);
  TON_ValidatedFunctions(!in, time, &outC->off_timer);
  if (outC->init) {
    outC->init = kcg_false;
    // The first step takes over the input without delay; later changes must outlast the time.
    outC->out = in;
  } else {
    outC->out = (outC->out && !outC->off_timer.out) || outC->on_timer.out;
  }
}

void Impuls_init(outC_Impuls *outC) {
  outC->out = kcg_false;
  OnDelay_init(&outC->on_delay);
}

void Impuls_reset(outC_Impuls *outC) { OnDelay_reset(&outC->on_delay); }

void Impuls(kcg_bool in, kcg_int time, outC_Impuls *outC) {
  OnDelay(in, time, &outC->on_delay);
  // The pulse begins with the input and ends when the delay runs out or the input falls, whichever
  // is first. A new pulse needs a call with the input off, because that releases the delay's held
  // output.
  outC->out = in && !outC->on_delay.out;
}

void ImpulsPeriodic_init(outC_ImpulsPeriodic *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->elapsed = 0;
  outC->period_running = kcg_false;
}

void ImpulsPeriodic_reset(outC_ImpulsPeriodic *outC) { outC->init = kcg_true; }

void ImpulsPeriodic(kcg_bool in, kcg_int pulse_time, kcg_int period, outC_ImpulsPeriodic *outC) {
  const kcg_int c = GetCycleTimeMs();
  const bool go = in && (outC->init || outC->period_running);
  // With period 100, pulse time 40 and a cycle of 20 ms the count runs 20, 40, 60, 80, 0 and
  // starts over; the output is on at 20 and 40.
  outC->elapsed = go ? ctl_wrap_add(outC->init ? 0 : outC->elapsed, c) : 0;
  outC->init = kcg_false;
  const kcg_int width = pulse_time > c ? pulse_time : c;  // a pulse lasts at least one cycle
  outC->out = outC->elapsed != 0 && width >= outC->elapsed;
  // One cycle is taken off because the call with count 0 belongs to the period as well. The period
  // must be longer than a cycle, or no further pulse starts before a reset.
  outC->period_running = ctl_wrap_sub(period, c) > outC->elapsed;
}

void sysTimerVar_init(outC_sysTimerVar *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->previous_off_phase = kcg_false;
  TON_init_ValidatedFunctions(&outC->off_phase);
  TON_init_ValidatedFunctions(&outC->on_phase);
}

void sysTimerVar_reset(outC_sysTimerVar *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->off_phase);
  TON_reset_ValidatedFunctions(&outC->on_phase);
}

void sysTimerVar(kcg_bool enable, kcg_int phase_time, outC_sysTimerVar *outC) {
  const kcg_bool last = outC->init ? kcg_false : outC->previous_off_phase;
  outC->init = kcg_false;
  // Uses the off phase's result from the previous call, which breaks the loop between the two
  // timers. While enable is false the off phase runs out and stays so, and enabling then gives a
  // true output at once.
  outC->out = enable && last;
  TON_ValidatedFunctions(outC->out, phase_time, &outC->on_phase);
  // Must follow the on-phase timer: its output, just computed, clears the off phase and so ends
  // the pulse from the next call on.
  TON_ValidatedFunctions(!outC->on_phase.out, phase_time, &outC->off_phase);
  outC->previous_off_phase = outC->off_phase.out;
}

void sysTimer0_5_init(outC_sysTimer0_5 *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  TON_init_ValidatedFunctions(&outC->off_phase);
  TON_init_ValidatedFunctions(&outC->on_phase);
}

void sysTimer0_5_reset(outC_sysTimer0_5 *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->off_phase);
  TON_reset_ValidatedFunctions(&outC->on_phase);
}

void sysTimer0_5(outC_sysTimer0_5 *outC) {
  const kcg_bool p = outC->init ? kcg_false : outC->out;
  outC->init = kcg_false;
  // The on phase times the output of the previous call. With a cycle of 100 ms each phase lasts
  // six calls, since a count of 500 does not yet exceed 500.
  TON_ValidatedFunctions(p, 500, &outC->on_phase);
  TON_ValidatedFunctions(!outC->on_phase.out, 500, &outC->off_phase);
  outC->out = outC->off_phase.out;
}

}  // extern "C"
