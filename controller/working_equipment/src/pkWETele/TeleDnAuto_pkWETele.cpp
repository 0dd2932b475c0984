// Automatic telescope retraction: the request is ramped towards full retraction (or the switch's
// value once the telescope reaches its indicator switch), and back to the joystick afterwards.
#include "ctl/parameters.h"
#include "working_equipment/pkWETele.h"

void TeleDnAuto_init_pkWETele(outC_TeleDnAuto_pkWETele *outC) {
  outC->out = 0.0f;
  RampSimple_init_ValidatedFunctions(&outC->ramp);
  TOFF_init_ValidatedFunctions(&outC->hold);
}

void TeleDnAuto_reset_pkWETele(outC_TeleDnAuto_pkWETele *outC) {
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
  TOFF_reset_ValidatedFunctions(&outC->hold);
}

void TeleDnAuto_pkWETele(kcg_real request, kcg_bool retract, kcg_bool indicator, outC_TeleDnAuto_pkWETele *outC) {
  // Outside a retraction and its hold time the ramp restarts each cycle, so the request passes.
  TOFF_ValidatedFunctions(retract, DDWETeleDnAutoRampBrk, &outC->hold);
  if (!outC->hold.out) RampSimple_reset_ValidatedFunctions(&outC->ramp);
  const kcg_real target = !retract ? request : (indicator ? DRWETeleDnAutoJoyIndSw : -100.0f);
  RampSimple_ValidatedFunctions(target, DDWETeleDnAutoRampAcc, DDWETeleDnAutoRampBrk, 100.0f, &outC->ramp);
  outC->out = outC->ramp.out;
}
