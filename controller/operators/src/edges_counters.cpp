// Edges, toggles and counters of the operator library.
#include "operators/numeric.h"
#include "operators/timers.h"

namespace {

// The edge types share this one state layout. previous_in is not read while init is set, so its
// start value has no influence on the first result.
void EdgeInit(outC_RisingEdge_digital *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->previous_in = kcg_false;
}

// Only marks the history as invalid; out keeps its last value until the next cycle call.
void EdgeReset(outC_RisingEdge_digital *outC) { outC->init = kcg_true; }

// The plain edges take the first input as their history, so a level that is
// already there at a reset is no edge.
bool PreviousOrCurrent(kcg_bool in, outC_RisingEdge_digital *outC) {
  // In the first cycle the input is compared with itself, which rules out an edge.
  const bool previous = outC->init ? in != 0 : outC->previous_in != 0;
  outC->init = kcg_false;
  outC->previous_in = in != 0;
  return previous;
}

}  // namespace

extern "C" {

void RisingEdge_init_digital(outC_RisingEdge_digital *outC) { EdgeInit(outC); }
void RisingEdge_reset_digital(outC_RisingEdge_digital *outC) { EdgeReset(outC); }
// After a reset the inputs 1, 1, 0, 1 give 0, 0, 0, 1. It must be called in every cycle, as a
// change is seen only between two calls.
void RisingEdge_digital(kcg_bool in, outC_RisingEdge_digital *outC) {
  const bool previous = PreviousOrCurrent(in, outC);
  outC->out = in && !previous;
}

void FallingEdge_init_digital(outC_FallingEdge_digital *outC) { EdgeInit(outC); }
void FallingEdge_reset_digital(outC_FallingEdge_digital *outC) { EdgeReset(outC); }
// After a reset the inputs 1, 0, 0 give 0, 1, 0.
void FallingEdge_digital(kcg_bool in, outC_FallingEdge_digital *outC) {
  const bool previous = PreviousOrCurrent(in, outC);
  outC->out = previous && !in;
}

void EitherEdge_init_digital(outC_EitherEdge_digital *outC) { EdgeInit(outC); }
void EitherEdge_reset_digital(outC_EitherEdge_digital *outC) { EdgeReset(outC); }
void EitherEdge_digital(kcg_bool in, outC_EitherEdge_digital *outC) {
  const bool previous = PreviousOrCurrent(in, outC);
  // The input is reduced to true or false first, so a nonzero value other than 1 compares
  // correctly.
  outC->out = (in != 0) != previous;
}

// The WQT edges count the history as false after a reset: a level that is
// already true is reported as an edge.
void RisingEdgeWQT_init(outC_RisingEdgeWQT *outC) { EdgeInit(outC); }
void RisingEdgeWQT_reset(outC_RisingEdgeWQT *outC) { EdgeReset(outC); }
// After a reset the inputs 1, 1, 0, 1 give 1, 0, 0, 1, where the plain rising edge would stay
// false in the first cycle.
void RisingEdgeWQT(kcg_bool in, outC_RisingEdgeWQT *outC) {
  const bool previous = !outC->init && outC->previous_in;
  outC->init = kcg_false;
  outC->out = in && !previous;
  outC->previous_in = in != 0;
}

void RisingEdgeWQT_init_ValidatedFunctions(outC_RisingEdgeWQT_ValidatedFunctions *outC) { EdgeInit(outC); }
void RisingEdgeWQT_reset_ValidatedFunctions(outC_RisingEdgeWQT_ValidatedFunctions *outC) { EdgeReset(outC); }
void RisingEdgeWQT_ValidatedFunctions(kcg_bool in, outC_RisingEdgeWQT_ValidatedFunctions *outC) {
  RisingEdgeWQT(in, outC);
}

void ToggleSimple_init_Display(outC_ToggleSimple_Display *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->key_edge);
}

void ToggleSimple_reset_Display(outC_ToggleSimple_Display *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->key_edge);
}

// out is itself the memory of the toggle, so callers must not overwrite it between cycles.
// initial_value is read only in the first cycle after an init or reset, and a key already held
// then does not flip it.
void ToggleSimple_Display(kcg_bool key, kcg_bool initial_value, outC_ToggleSimple_Display *outC) {
  const bool base = outC->init ? initial_value != 0 : outC->out != 0;
  outC->init = kcg_false;
  RisingEdge_digital(key, &outC->key_edge);
  outC->out = (outC->key_edge.out != 0) != base;
}

void ToggleAdvanced_init_ValidatedFunctions(outC_ToggleAdvanced_ValidatedFunctions *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  RisingEdgeWQT_init_ValidatedFunctions(&outC->reset_edge);
  RisingEdgeWQT_init_ValidatedFunctions(&outC->set_edge);
  RisingEdgeWQT_init_ValidatedFunctions(&outC->toggle_edge);
}

void ToggleAdvanced_reset_ValidatedFunctions(outC_ToggleAdvanced_ValidatedFunctions *outC) {
  outC->init = kcg_true;
  RisingEdgeWQT_reset_ValidatedFunctions(&outC->reset_edge);
  RisingEdgeWQT_reset_ValidatedFunctions(&outC->set_edge);
  RisingEdgeWQT_reset_ValidatedFunctions(&outC->toggle_edge);
}

// The edge inputs act once when they turn true, the level inputs for as long as they are true.
// Because these edges start with a false history, a toggle input that is true in the first cycle
// already switches the output on.
void ToggleAdvanced_ValidatedFunctions(kcg_bool toggle, kcg_bool set_edge, kcg_bool set_level,
                                       kcg_bool reset_edge, kcg_bool reset_level,
                                       outC_ToggleAdvanced_ValidatedFunctions *outC) {
  RisingEdgeWQT_ValidatedFunctions(toggle, &outC->toggle_edge);
  // The last output is the state; after an init or reset it counts as false.
  const bool previous = !outC->init && outC->out;
  outC->init = kcg_false;
  RisingEdgeWQT_ValidatedFunctions(set_edge, &outC->set_edge);
  RisingEdgeWQT_ValidatedFunctions(reset_edge, &outC->reset_edge);
  // A set in the same cycle as a toggle still gives true, even if the toggle alone would have
  // switched the output off.
  const bool flipped = previous != (outC->toggle_edge.out != 0);
  // Reset wins over set and toggle.
  outC->out = (set_level || outC->set_edge.out || flipped) && !outC->reset_edge.out && !reset_level;
}

void Counter_init_pwlinear_real(outC_Counter_pwlinear_real *outC) {
  outC->count = 0.0f;
  outC->init = kcg_true;
}

void Counter_reset_pwlinear_real(outC_Counter_pwlinear_real *outC) { outC->init = kcg_true; }

// A reset only replaces the base, and the increment is still added: reset with an increment of 2
// gives 2, not 0.
void Counter_pwlinear_real(kcg_real increment, kcg_bool reset, outC_Counter_pwlinear_real *outC) {
  const kcg_real base = (reset || outC->init) ? 0.0f : outC->count;
  outC->count = base + increment;
  outC->init = kcg_false;
}

void Counter_init_pwlinear_int(outC_Counter_pwlinear_int *outC) {
  outC->count = 0;
  outC->init = kcg_true;
}

void Counter_reset_pwlinear_int(outC_Counter_pwlinear_int *outC) { outC->init = kcg_true; }

// Same reset rule as the real counter, with the sum formed by ctl_wrap_add.
void Counter_pwlinear_int(kcg_int increment, kcg_bool reset, outC_Counter_pwlinear_int *outC) {
  const kcg_int base = (reset || outC->init) ? 0 : outC->count;
  outC->count = ctl_wrap_add(base, increment);
  outC->init = kcg_false;
}

// Shares its state layout with the integer counter, so that counter's init serves here too.
void ClockCounter_init_pwlinear(outC_ClockCounter_pwlinear *outC) { Counter_init_pwlinear_int(outC); }

void ClockCounter_reset_pwlinear(outC_ClockCounter_pwlinear *outC) { outC->init = kcg_true; }

// Counts cycles from 0: the first calls give 0, 1, 2. A reset gives 0 in its own cycle and 1 in
// the next, unlike Counter_pwlinear_int, which adds its increment even in the reset cycle.
void ClockCounter_pwlinear(kcg_bool reset, outC_ClockCounter_pwlinear *outC) {
  if (outC->init) {
    outC->count = 0;
    outC->init = kcg_false;
  } else {
    outC->count = reset ? 0 : ctl_wrap_add(outC->count, 1);
  }
}

}  // extern "C"
