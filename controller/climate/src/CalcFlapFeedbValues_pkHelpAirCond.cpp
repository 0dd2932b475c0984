// Air-distribution feedback: the standard unit reports three flaps; the Konvekta unit one, whose
// complement stands for the other two channels.
#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"

extern "C" {

void CalcFlapFeedbValues_init_pkHelpAirCond(outC_CalcFlapFeedbValues_pkHelpAirCond *outC) {
  outC->konvekta = kcg_true;
  outC->pattern_1 = outC->pattern_2 = outC->pattern_3 = 0;
  outC->flag_1 = outC->flag_2 = outC->flag_3 = kcg_true;
  for (auto &c : outC->channel) c = 0.0f;
  for (auto &l : outC->leds) FlapValue2LED_init_pkHelpAirCond(&l);
}

void CalcFlapFeedbValues_reset_pkHelpAirCond(outC_CalcFlapFeedbValues_pkHelpAirCond *outC) {
  for (auto &l : outC->leds) FlapValue2LED_reset_pkHelpAirCond(&l);
}

void CalcFlapFeedbValues_pkHelpAirCond(kcg_bool selector, kcg_real p1, kcg_real p2, kcg_real p3,
                                       outC_CalcFlapFeedbValues_pkHelpAirCond *outC) {
  // The caller passes CXACSysKonvekta as the selector; a Konvekta unit without it does not occur
  // and reads as the standard unit.
  const bool konvekta = CXACSysKonvekta && selector;
  outC->konvekta = konvekta;
  outC->channel[0] = p1;
  outC->channel[1] = konvekta ? 100.0f - p1 : p2;
  outC->channel[2] = konvekta ? 100.0f - p1 : p3;
  for (int k = 2; k >= 0; --k) FlapValue2LED_pkHelpAirCond(outC->channel[k], &outC->leds[k]);
  outC->pattern_1 = outC->leds[0].pattern;
  outC->flag_1 = outC->leds[0].flag;
  outC->pattern_2 = outC->leds[1].pattern;
  outC->flag_2 = outC->leds[1].flag;
  outC->pattern_3 = outC->leds[2].pattern;
  outC->flag_3 = outC->leds[2].flag;
}

}  // extern "C"
