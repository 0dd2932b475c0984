// LEDs of the mode keys: the toggle-4 key shows the flap feedback (Konvekta) or the unit's status
// bits; while the unit starts up (mode 126) it blinks 500 ms on, 500 ms off.
#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"

extern "C" {

void ModeFeedbLEDs_init_pkHelpAirCond(outC_ModeFeedbLEDs_pkHelpAirCond *outC) {
  outC->led_1 = outC->led_2 = outC->led_3 = outC->led_4 = 0;
  outC->key_lamp = outC->toggle4_status = outC->automatic = outC->defrost = outC->blinking = kcg_true;
  outC->init = kcg_true;
  outC->blink_state = kcg_true;
  _ACOnDelay_init_pkHelpAirCond(&outC->blink_on);
  _ACOnDelay_init_pkHelpAirCond(&outC->blink_off);
  FlapValue2LED_init_pkHelpAirCond(&outC->flap);
}

// The LED and lamp outputs keep their last values; init makes the next start-up blink begin dark
// instead of from the stored blink_state.
void ModeFeedbLEDs_reset_pkHelpAirCond(outC_ModeFeedbLEDs_pkHelpAirCond *outC) {
  outC->init = kcg_true;
  _ACOnDelay_reset_pkHelpAirCond(&outC->blink_on);
  _ACOnDelay_reset_pkHelpAirCond(&outC->blink_off);
  FlapValue2LED_reset_pkHelpAirCond(&outC->flap);
}

void ModeFeedbLEDs_pkHelpAirCond(kcg_int mode, kcg_bool status_1, kcg_real flap_value, kcg_bool status_2,
                                 kcg_bool force, kcg_bool key, kcg_bool key_pulse, kcg_bool auto_key,
                                 outC_ModeFeedbLEDs_pkHelpAirCond *outC) {
  outC->defrost = mode == 9 || mode == 3;
  outC->automatic = mode == 7 || mode == 8;
  outC->led_3 = _ACKeybAllLED2Int_pkHelpAirCond(mode == 1 || mode == 4 || mode == 7 || mode == 9 ||
                                                (mode == 3 && !force));
  outC->led_4 = _ACKeybAllLED2Int_pkHelpAirCond(outC->defrost);
  outC->led_2 = _ACKeybAllLED2Int_pkHelpAirCond(auto_key || outC->automatic);
  // In modes 0 and 126 the flap hysteresis is not run, so it keeps its state until another mode
  // calls it again.
  if (mode == 0) {
    outC->led_1 = 0;
    outC->key_lamp = outC->toggle4_status = outC->blinking = kcg_false;
  } else if (mode == 126) {
    outC->key_lamp = outC->toggle4_status = kcg_false;
    outC->blinking = kcg_true;
    // The two delays form a loop through blink_state, which carries the result into the next
    // cycle. Starting dark, blink_off counts; once past the delay it sets blink_state and the LED
    // lights. From the next cycle blink_on counts, and when it fires it takes away blink_off's
    // input, so the LED goes dark and the round begins again.
    const bool blink_in = outC->init ? false : outC->blink_state != 0;
    outC->init = kcg_false;
    _ACOnDelay_pkHelpAirCond(blink_in, AIRCOND_BLINK_MS, &outC->blink_on);
    _ACOnDelay_pkHelpAirCond(!outC->blink_on.out, AIRCOND_BLINK_MS, &outC->blink_off);
    outC->blink_state = outC->blink_off.out;
    outC->led_1 = outC->blink_state ? 7 : 0;
  } else {
    outC->blinking = kcg_false;
    FlapValue2LED_pkHelpAirCond(flap_value, &outC->flap);
    if (CXACSysKonvekta) {
      outC->key_lamp = kcg_false;
      outC->toggle4_status = outC->flap.flag;
      outC->led_1 = outC->flap.pattern;
    } else {
      outC->toggle4_status = status_2 || status_1;
      outC->key_lamp = key_pulse && status_2;
      // The condition is the whole of toggle4_status || key: the raw key lights the LED at once,
      // without waiting for a status bit.
      outC->led_1 = outC->toggle4_status || key ? 7 : 0;
    }
  }
}

}  // extern "C"
