// One integration step of a distance counter and the counter as real kilometres.
#include <cstdint>

#include "machine/pkDistance.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/timers.h"

extern "C" {

void opSumDist_pkDistance(kcg_int km, kcg_int um, kcg_real speed_kmh, kcg_int *out_km, kcg_int *out_um) {
  // km/h times ms gives 277.8 um.
  kcg_int increment = Round_math(speed_kmh * static_cast<kcg_real>(GetCycleTimeMs()) * 125.0f / 0.45f);
  // Only a speed that is not a number gives a negative step: it adds nothing.
  if (increment < 0) increment = 0;
  // A corrupt stored remainder counts as 0, so the sum cannot overflow and a cycle carries at most
  // one kilometre.
  const int64_t remainder = DistanceRemainder(um);
  int64_t sum = remainder + increment;
  kcg_int whole = km;
  if (sum >= DISTANCE_UM_PER_KM) {
    sum -= DISTANCE_UM_PER_KM;
    whole = ctl_wrap_add(whole, 1);
  }
  *out_km = whole;
  *out_um = static_cast<kcg_int>(sum);
}

kcg_real opCalcRealVal_pkDistance(kcg_int km, kcg_int um) {
  // Below a metre the remainder is not shown.
  if (um > 1000000) return static_cast<kcg_real>(km) + static_cast<kcg_real>(um) / 1e9f;
  return static_cast<kcg_real>(km);
}

}  // extern "C"
