// The two auxiliary joystick axes on the machine's consumers. A short press of the switch-over
// button moves the second axis to the other circuit, only while that axis rests.
#include <cmath>

#include "ctl/parameters.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

namespace {
constexpr kcg_int kShortPressMs = 500;
constexpr kcg_real kRest = 10.0f;
// Goes out with a zero request for a consumer that no axis drives in this cycle, so that it
// differs from a driven consumer whose lever rests.
constexpr kcg_int kNotAssigned = -1;
}  // namespace

void AddEquipMap_init_pkSIWEFunctions(outC_AddEquipMap_pkSIWEFunctions *outC) {
  outC->cc3_request = outC->cc4_request = outC->cc5_request = outC->tele_request = 0.0f;
  outC->cc3_state = outC->cc4_state = outC->cc5_state = outC->tele_state = 0;
  outC->switched_over = outC->cc5_init = outC->tele_init = kcg_true;
  outC->tele_selection = outC->cc5_selection = kcg_true;
  RisingEdge_init_digital(&outC->tele_edge);
  RisingEdge_init_digital(&outC->cc5_edge);
  FallingEdge_init_digital(&outC->button_falling);
  TOFF_init_ValidatedFunctions(&outC->short_window);
  RisingEdge_init_digital(&outC->button_rising);
}

// The selections themselves are left alone; setting the init flags makes the next call ignore them
// and start from the default of its branch.
void AddEquipMap_reset_pkSIWEFunctions(outC_AddEquipMap_pkSIWEFunctions *outC) {
  outC->cc5_init = outC->tele_init = kcg_true;
  RisingEdge_reset_digital(&outC->tele_edge);
  RisingEdge_reset_digital(&outC->cc5_edge);
  FallingEdge_reset_digital(&outC->button_falling);
  TOFF_reset_ValidatedFunctions(&outC->short_window);
  RisingEdge_reset_digital(&outC->button_rising);
}

// Detects the short press first, then routes the axes by machine options. With the telescope
// option, axis 1 drives tele and axis 2 either cc3 or cc4. Without it, axis 1 drives cc3 and axis
// 2 drives cc4, or cc5 if that option is on and selected.
void AddEquipMap_pkSIWEFunctions(kcg_real request_1, kcg_real request_2, kcg_int state_1, kcg_int state_2,
                                 kcg_bool no_switch_over, kcg_bool button, outC_AddEquipMap_pkSIWEFunctions *outC) {
  RisingEdge_digital(button, &outC->button_rising);
  // The rising edge lasts one cycle and the off-delay stretches it into a 500 ms window. A release
  // inside the window is a short press: letting go after 300 ms counts, after 800 ms does not. The
  // edge must be computed before the window that uses it.
  TOFF_ValidatedFunctions(outC->button_rising.out, kShortPressMs, &outC->short_window);
  FallingEdge_digital(button, &outC->button_falling);
  const kcg_bool short_press = outC->button_falling.out && outC->short_window.out;
  const kcg_bool second_rests = std::fabs(request_2) < kRest;

  if (CXTeleEnable) {
    // The first call after init or reset starts from false, which puts axis 2 on cc3.
    const kcg_bool previous = outC->tele_init ? kcg_false : outC->tele_selection;
    outC->tele_init = kcg_false;
    RisingEdge_digital(short_press && CXContrlCirc4Enable && !no_switch_over && second_rests, &outC->tele_edge);
    // The inequality works as a toggle: without an edge the previous selection stays, with an edge
    // it flips. Without circuit 4 no edge can arise, so the selection cannot move.
    outC->tele_selection = previous != outC->tele_edge.out;
    outC->cc5_request = 0.0f;
    if (outC->tele_selection) {
      outC->cc3_request = 0.0f;
      outC->cc3_state = kNotAssigned;
      outC->cc4_request = request_2;
      outC->cc4_state = state_2;
    } else {
      outC->cc3_request = request_2;
      outC->cc3_state = state_2;
      outC->cc4_request = 0.0f;
      outC->cc4_state = kNotAssigned;
    }
    outC->cc5_state = kNotAssigned;
    outC->tele_request = request_1;
    outC->tele_state = state_1;
    outC->switched_over = outC->tele_selection;
    return;
  }

  outC->tele_request = 0.0f;
  outC->tele_state = kNotAssigned;
  outC->cc3_request = request_1;
  outC->cc3_state = state_1;
  if (CXContrlCirc5Enable) {
    // The default here is true, so after init or reset axis 2 starts on cc4 and the first accepted
    // press moves it to cc5.
    const kcg_bool previous = outC->cc5_init ? kcg_true : outC->cc5_selection;
    outC->cc5_init = kcg_false;
    RisingEdge_digital(short_press && second_rests, &outC->cc5_edge);
    outC->cc5_selection = previous != outC->cc5_edge.out;
    if (outC->cc5_selection) {
      outC->cc4_request = request_2;
      outC->cc4_state = state_2;
      outC->cc5_request = 0.0f;
      outC->cc5_state = kNotAssigned;
    } else {
      outC->cc5_request = request_2;
      outC->cc5_state = state_2;
      outC->cc4_request = 0.0f;
      outC->cc4_state = kNotAssigned;
    }
    outC->switched_over = outC->cc5_selection;
  } else {
    outC->cc4_request = request_2;
    outC->cc4_state = state_2;
    outC->cc5_request = 0.0f;
    outC->cc5_state = kNotAssigned;
    // Without circuit 5 there is nothing to select, so the flag stays false although axis 2 drives
    // cc4.
    outC->switched_over = kcg_false;
  }
}
