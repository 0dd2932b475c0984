// The operating state the telematics unit reports: start-up for the start time-out and one second
// more, then waiting until the engine has been seen running after a further second, then engine
// off, working or idle.
#include "ctl/parameters.h"
#include "machine_data/privMachineData.h"

namespace {

// The value is kept in outC->state. The path is 0, 1, 3, 2, so the numbers do not give the order
// of passage.
enum { kStartUp = 0, kStartUpHold = 1, kRunning = 2, kWaiting = 3 };

// The engine matters only in kRunning, where engine off wins over working and idle is what
// remains. Both start-up states share one code through the default.
kcg_int CodeOf(kcg_int state, bool engine_off, bool working) {
  switch (state) {
    case kWaiting: return OPSTATE_WAITING;
    case kRunning: return engine_off ? OPSTATE_ENGINE_OFF : (working ? OPSTATE_WORKING : OPSTATE_IDLE);
    default: return OPSTATE_START_UP;
  }
}

}  // namespace

extern "C" {

void CalcPekraOpState_init_privMachineData_MachineState(outC_CalcPekraOpState_privMachineData_MachineState *outC) {
  outC->code = OPSTATE_START_UP;
  outC->engine_off = kcg_false;
  outC->idle = kcg_false;
  outC->working = kcg_false;
  outC->changed = kcg_false;
  outC->init = kcg_true;
  outC->state = kStartUp;
  outC->entry = kcg_true;
  TON_init_ValidatedFunctions(&outC->idle_timer);
  TON_init_ValidatedFunctions(&outC->start_timer);
  TON_init_ValidatedFunctions(&outC->second_timer);
  TON_init_ValidatedFunctions(&outC->wait_timer);
}

// The outputs, code among them, keep their last values until the next step.
void CalcPekraOpState_reset_privMachineData_MachineState(outC_CalcPekraOpState_privMachineData_MachineState *outC) {
  outC->init = kcg_true;
  outC->state = kStartUp;
  outC->entry = kcg_true;
  TON_reset_ValidatedFunctions(&outC->idle_timer);
  TON_reset_ValidatedFunctions(&outC->start_timer);
  TON_reset_ValidatedFunctions(&outC->second_timer);
  TON_reset_ValidatedFunctions(&outC->wait_timer);
}

void CalcPekraOpState_privMachineData_MachineState(kcg_bool engine_running, kcg_bool idle_request,
                                                   outC_CalcPekraOpState_privMachineData_MachineState *outC) {
  const bool running = engine_running != 0;
  // Stepped in every state and whatever the engine does, so the delay may already have run out
  // when kRunning is entered. Until it has, a running engine counts as working.
  TON_ValidatedFunctions(idle_request, CDMDWork2IdleDelay, &outC->idle_timer);
  const bool idle_held = outC->idle_timer.out != 0;
  outC->engine_off = !running;
  outC->working = running && !idle_held;
  outC->idle = idle_held && running;

  const bool first = outC->init != 0;
  const kcg_int state = first ? static_cast<kcg_int>(kStartUp) : outC->state;
  const kcg_int previous_code = outC->code;
  outC->init = kcg_false;
  // A state's timer runs while the state is active and starts afresh on its entry.
  const bool entered = outC->entry != 0;
  // entry was set in the cycle of the transition, so the new state's timer is reset and first
  // stepped one cycle later. Entering kRunning resets wait_timer, which is not stepped there.
  if (entered) {
    TON_reset_ValidatedFunctions(state == kStartUp ? &outC->start_timer
                                 : state == kStartUpHold ? &outC->second_timer
                                                         : &outC->wait_timer);
  }
  kcg_int next = state;
  switch (state) {
    case kStartUp:
      TON_ValidatedFunctions(kcg_true, CDMDPekraStartTimeout, &outC->start_timer);
      if (outC->start_timer.out) next = kStartUpHold;
      break;
    case kStartUpHold:
      TON_ValidatedFunctions(kcg_true, 1000, &outC->second_timer);
      if (outC->second_timer.out) next = kWaiting;
      break;
    case kWaiting:
      TON_ValidatedFunctions(kcg_true, 1000, &outC->wait_timer);
      // The timer output stays on while the engine stands, so after the second has passed the
      // first cycle with a running engine leaves this state.
      if (outC->wait_timer.out && running) next = kRunning;
      break;
    default:
      // Only init or reset leads out of kRunning; a stopping engine changes the code, not the
      // state.
      next = kRunning;
      break;
  }
  const bool transition = next != state;
  outC->state = next;
  outC->entry = transition;
  outC->code = CodeOf(next, outC->engine_off != 0, outC->working != 0);
  // A transition counts even when the code stays the same, as from kStartUp to kStartUpHold.
  // Within kRunning a new code counts, for example working to idle.
  outC->changed = transition || (!first && next == kRunning && outC->code != previous_code);
}

}  // extern "C"
