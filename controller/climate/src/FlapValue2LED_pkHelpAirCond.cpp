// A flap position as three LEDs (30, 60 and 90 %, each released 5 to 10 % lower) and a flag at
// 60 %, released at 40 %.
#include "climate/pkHelpAirCond.h"
#include "operators/vectors.h"

extern "C" {

void FlapValue2LED_init_pkHelpAirCond(outC_FlapValue2LED_pkHelpAirCond *outC) {
  outC->pattern = 0;
  outC->flag = kcg_true;
  for (auto &h : outC->led) RisingHysteresis_init_pwlinear_real(&h);
  RisingHysteresis_init_pwlinear_real(&outC->half);
}

void FlapValue2LED_reset_pkHelpAirCond(outC_FlapValue2LED_pkHelpAirCond *outC) {
  for (auto &h : outC->led) RisingHysteresis_reset_pwlinear_real(&h);
  RisingHysteresis_reset_pwlinear_real(&outC->half);
}

void FlapValue2LED_pkHelpAirCond(kcg_real v, outC_FlapValue2LED_pkHelpAirCond *outC) {
  // Falling from 70 to 55, the second LED stays lit because its release is at 50; rising from 40
  // to 55 it stays dark because it needs 60.
  static const kcg_real kOn[3] = {30.0f, 60.0f, 90.0f};
  static const kcg_real kOff[3] = {25.0f, 50.0f, 80.0f};
  kcg_bool lit[3];
  for (int i = 0; i < 3; ++i) {
    RisingHysteresis_pwlinear_real(kOn[i], v, kOff[i], kcg_false, &outC->led[i]);
    lit[i] = outC->led[i].out;
  }
  outC->pattern = BoolVect2Int_digital_3(lit);
  // A hysteresis of its own instead of led[1]: both switch on at 60, but at 45 on the way down the
  // second LED is already out while the flag still holds.
  RisingHysteresis_pwlinear_real(60.0f, v, 40.0f, kcg_false, &outC->half);
  outC->flag = outC->half.out;
}

}  // extern "C"
