// Source of the load-moment status: the external load-moment system, supervised by its alive
// counter, or the second source while the load-moment system is absent.
#include "working_equipment/pkSIWEFunctionsTele.h"

// Chooses which status value is passed on by means of two latches, one for the load-moment system
// and one for the second source, each set by a rising edge of its own presence input. A timer
// gives a supervision pulse; in the cycle after it the received counter is compared with the
// expected one, which then steps down. The expected count and the pulse are carried from one call
// to the next, so the function must run cyclically after init or reset.
void VXRConnection_init(outC_VXRConnection *outC) {
  outC->selected = 0;
  outC->source_active = outC->lm_active = kcg_true;
  outC->expected_previous = 0;
  outC->blocking = outC->alive_fault = outC->value_fault = outC->init = kcg_true;
  outC->lm_latch = outC->pulse_previous = kcg_true;
  outC->expected = 0;
  outC->second_latch = kcg_true;
  TON_init_ValidatedFunctions(&outC->alive_timer);
  RisingEdge_init_digital(&outC->presence_edge);
  TON_init_ValidatedFunctions(&outC->value_timer);
  RisingEdge_init_digital(&outC->second_edge);
}

void VXRConnection_reset(outC_VXRConnection *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->alive_timer);
  RisingEdge_reset_digital(&outC->presence_edge);
  TON_reset_ValidatedFunctions(&outC->value_timer);
  RisingEdge_reset_digital(&outC->second_edge);
}

void VXRConnection(kcg_bool second_active, kcg_int second_value, kcg_bool lm_present, kcg_int lm_value,
                   kcg_int alive_counter, kcg_bool blocking, outC_VXRConnection *outC) {
  outC->blocking = blocking;
  RisingEdge_digital(second_active, &outC->second_edge);
  RisingEdge_digital(lm_present, &outC->presence_edge);
  TON_ValidatedFunctions(lm_present && blocking, VXR_ALIVE_PERIOD_MS, &outC->value_timer);
  // While blocked, the system has one alive period to bring its value to 0; a value other than 0
  // after that is a fault.
  outC->value_fault = lm_value != 0 && outC->value_timer.out;

  // The edge detectors have already run, so an edge reported in this first cycle sets neither
  // latch.
  if (outC->init) {
    outC->lm_latch = outC->second_latch = outC->alive_fault = kcg_false;
    outC->expected_previous = VXR_ALIVE_COUNTER_TOP;
    outC->init = kcg_false;
  } else {
    outC->expected_previous = outC->expected;
    // Compared only in the cycle after a pulse: with 9 expected, any other counter value is a
    // fault, which then holds until the system is absent.
    outC->alive_fault =
        (outC->alive_fault && lm_present) || (alive_counter != outC->expected_previous && outC->pulse_previous);
    // Resetting wins over setting. After a fault the latch needs a new presence edge, so the
    // system must first disappear and return.
    outC->lm_latch = (outC->lm_latch || (outC->presence_edge.out && !second_active)) &&
                     !(!lm_present || outC->second_edge.out || outC->value_fault || outC->alive_fault);
    // Can be set only while the load-moment system is absent, and a presence edge clears it, so
    // the two latches never hold together.
    outC->second_latch =
        (outC->second_latch || (!lm_present && outC->second_edge.out)) && !outC->presence_edge.out && second_active;
  }

  outC->lm_active = outC->lm_latch && !outC->second_latch;
  const kcg_bool second_only = outC->second_latch && !outC->lm_latch;
  outC->source_active = outC->lm_active || second_only;
  // Blocking forces the selected value to 0 but leaves source_active and lm_active as they are.
  if (second_only && !blocking) {
    outC->selected = second_value;
  } else if (outC->lm_active && !blocking) {
    outC->selected = lm_value;
  } else {
    outC->selected = 0;
  }

  // The system counts 10, 9, ..., 0, 10, ... in step with the supervision pulse.
  if (outC->pulse_previous) {
    outC->expected = outC->expected_previous == 0 ? VXR_ALIVE_COUNTER_TOP : outC->expected_previous - 1;
  } else {
    outC->expected = outC->expected_previous;
  }
  // The pulse removes the timer's input for one cycle, which restarts the timing for the next
  // period.
  TON_ValidatedFunctions(outC->lm_latch && !outC->pulse_previous, VXR_ALIVE_PERIOD_MS, &outC->alive_timer);
  outC->pulse_previous = outC->alive_timer.out;
}
