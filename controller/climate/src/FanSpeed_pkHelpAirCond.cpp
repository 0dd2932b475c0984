// Fan steps: the step a reported speed reaches, the speed of a step, and the two LED groups of the
// fan keys.
#include "climate/pkHelpAirCond.h"

extern "C" {

kcg_int FanSpeedIs_pkHelpAirCond(kcg_real speed, const kcg_real table[AIRCOND_FAN_STEPS]) {
  kcg_int steps = 0;
  for (int i = 1; i < AIRCOND_FAN_STEPS; ++i) steps += speed >= table[i] ? 1 : 0;
  return steps;
}

kcg_real FanSpeedSet_pkHelpAirCond(kcg_int on, kcg_int step, const kcg_real table[AIRCOND_FAN_STEPS]) {
  return on != 0 && step >= 0 && step < AIRCOND_FAN_STEPS ? table[step] : 0.0f;
}

void FanSpeed2LED_pkHelpAirCond(kcg_int step, kcg_int *led_1, kcg_int *led_2) {
  static const kcg_int kGroup1[7] = {0, 4, 6, 7, 7, 7, 7};
  static const kcg_int kGroup2[7] = {0, 0, 0, 0, 4, 6, 7};
  const kcg_int s = step < 0 ? 0 : (step > 6 ? 6 : step);
  *led_1 = kGroup1[s];
  *led_2 = kGroup2[s];
}

}  // extern "C"
