// Operating-time counters: engine running, engine off, idle, working and the trip, each a stored
// pair of a millisecond remainder and whole seconds that carries at most one second per cycle.
#include <cmath>
#include <cstdint>

#include "machine_data/privMachineData.h"
#include "operators/numeric.h"

namespace {

// The values index the stored pairs, so renumbering would attach saved counts to another counter.
// The reset loop needs kEngine to kWorking to stay contiguous.
enum { kEngine = 0, kEngineOff = 1, kIdle = 2, kNotCounted = 3, kWorking = 4, kTrip = 5 };

// Adds dt while counting; a sum above 1000 ms carries its whole seconds, so that the remainder
// stays within 0 .. 1000 ms (one second a cycle up to a cycle of a second, more after an overrun).
kcg_tag_tOpTimePair_privMachineData Count(kcg_tag_tOpTimePair_privMachineData p, bool counting, kcg_real dt) {
  const kcg_real sum = p.ms + (counting ? dt : 0.0f);
  // The negated test also returns a sum that is no number here, before the conversion to an
  // integer below.
  if (!(sum > 1000.0f)) return {sum, p.s};
  // Rounding up after taking off 1000 leaves an exact 1000 in the remainder: 1014 carries 1 and
  // keeps 14, 3400 carries 3 and keeps 400, 2000 carries 1 and keeps 1000.
  const double carried = std::ceil((static_cast<double>(sum) - 1000.0) / 1000.0);
  // Adding in double avoids integer overflow; at INT32_MAX the seconds stay put while the
  // remainder goes on wrapping.
  const double seconds = std::fmin(static_cast<double>(p.s) + carried, static_cast<double>(INT32_MAX));
  return {static_cast<kcg_real>(static_cast<double>(sum) - 1000.0 * carried), static_cast<kcg_int>(seconds)};
}

}  // namespace

extern "C" {

// One bad part discards the whole pair: 1000.5 ms with 500 s gives 0 and 0. Exactly 1000 ms has to
// pass, since Count can leave it.
kcg_tag_tOpTimePair_privMachineData OpTimePairSane_privMachineData(kcg_real ms, kcg_int s) {
  if (!std::isfinite(ms) || ms < 0.0f || ms > 1000.0f || s < 0) return {0.0f, 0};
  return {ms, s};
}

void OperationTimes2_init_privMachineData_MachineState(outC_OperationTimes2_privMachineData_MachineState *outC) {
  for (kcg_tag_tOpTimePair_privMachineData &p : outC->pairs) p = {0.0f, 0};
  outC->engine_hours_rounded = 0;
  outC->engine_hours = 0.0f;
  outC->op_state_code = OPSTATE_START_UP;
  outC->op_state_changed = kcg_false;
  outC->reset_edge = kcg_false;
  outC->engine_seconds = 0;
  outC->engine_hours_rounded_copy = 0;
  outC->trip_seconds = 0;
  outC->idle_duration = 0.0f;
  outC->working_duration = 0.0f;
  RisingEdge_init_digital(&outC->reset);
  DispButton_init_Display(&outC->trip_key);
  CalcPekraOpState_init_privMachineData_MachineState(&outC->op_state);
  opHelpTimer_init_privMachineData(&outC->idle_timer);
  opHelpTimer_init_privMachineData(&outC->working_timer);
}

// Restarts only the nested operators. The counts survive because they come in through the pairs
// argument each cycle.
void OperationTimes2_reset_privMachineData_MachineState(outC_OperationTimes2_privMachineData_MachineState *outC) {
  RisingEdge_reset_digital(&outC->reset);
  DispButton_reset_Display(&outC->trip_key);
  CalcPekraOpState_reset_privMachineData_MachineState(&outC->op_state);
  opHelpTimer_reset_privMachineData(&outC->idle_timer);
  opHelpTimer_reset_privMachineData(&outC->working_timer);
}

// Works from the pairs passed in, not from outC->pairs, so the caller has to feed the results back
// for the counters to advance.
void OperationTimes2_privMachineData_MachineState(const kcg_tag_tOpTimePair_privMachineData pairs[OPTIME_PAIRS],
                                                  kcg_bool reset, kcg_bool engine_running, kcg_bool idle_request,
                                                  kcg_int pressed_key,
                                                  outC_OperationTimes2_privMachineData_MachineState *outC) {
  kcg_tag_tOpTimePair_privMachineData in[OPTIME_PAIRS];
  for (int i = 0; i < OPTIME_PAIRS; ++i) in[i] = OpTimePairSane_privMachineData(pairs[i].ms, pairs[i].s);

  RisingEdge_digital(reset, &outC->reset);
  const bool reset_edge = outC->reset.out != 0;
  DispButton_Display(pressed_key, OPTIME_TRIP_RESET_KEY, &outC->trip_key);
  const bool trip_reset = reset_edge || outC->trip_key.out != 0;
  const kcg_real dt = static_cast<kcg_real>(ProcessCycleTime_QTX_Lib());
  const bool running = engine_running != 0;

  kcg_tag_tOpTimePair_privMachineData out[OPTIME_PAIRS];
  // A clearing cycle does not count its own dt; at 15 ms the trip reads 0, then 15.
  out[kTrip] = trip_reset ? kcg_tag_tOpTimePair_privMachineData{0.0f, 0} : Count(in[kTrip], running, dt);
  out[kEngine] = Count(in[kEngine], running, dt);
  // The hours follow the counted engine seconds; the reset below clears the stored pair.
  const double hours = static_cast<double>(out[kEngine].s) / 3600.0;
  outC->engine_hours = static_cast<kcg_real>(hours);
  // Adding 0.5 before truncation rounds halves up: 5400 s is 1.5 h and gives 2, 5399 s gives 1.
  outC->engine_hours_rounded = ctl_trunc_to_int(static_cast<double>(outC->engine_hours) + 0.5);

  // Has to run before the three counts below, which use its flags of this cycle.
  CalcPekraOpState_privMachineData_MachineState(engine_running, idle_request, &outC->op_state);
  outC->op_state_code = outC->op_state.code;
  outC->op_state_changed = outC->op_state.changed;

  out[kEngineOff] = Count(in[kEngineOff], outC->op_state.engine_off != 0, dt);
  out[kIdle] = Count(in[kIdle], outC->op_state.idle != 0, dt);
  out[kNotCounted] = in[kNotCounted];
  out[kWorking] = Count(in[kWorking], outC->op_state.working != 0, dt);
  // Clearing after the counting drops this cycle's dt as well. The trip is outside the loop
  // because trip_reset has already cleared it.
  if (reset_edge)
    for (int i = kEngine; i <= kWorking; ++i) out[i] = {0.0f, 0};

  for (int i = 0; i < OPTIME_PAIRS; ++i) outC->pairs[i] = out[i];
  outC->reset_edge = reset_edge;
  outC->engine_seconds = out[kEngine].s;
  outC->engine_hours_rounded_copy = outC->engine_hours_rounded;
  outC->trip_seconds = out[kTrip].s;

  // The two conditions exclude each other, so at most one timer advances and the other holds its
  // last duration. They use the raw request, not the flags of op_state that drive the pairs.
  opHelpTimer_privMachineData(idle_request && running, &outC->idle_timer);
  opHelpTimer_privMachineData(running && !idle_request, &outC->working_timer);
  outC->idle_duration = outC->idle_timer.duration;
  outC->working_duration = outC->working_timer.duration;
}

}  // extern "C"
