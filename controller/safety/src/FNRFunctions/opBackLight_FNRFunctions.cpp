// Backing light: on while the machine rolls backward, and with backward selected up to a slow
// forward creep.
#include <cmath>

#include "safety/FNRFunctions.h"

kcg_bool opBackLight_FNRFunctions(kcg_real speed, kcg_int direction) {
  // Without a travel speed the light stays on: it warns, it does not hinder.
  if (!std::isfinite(speed)) return kcg_true;
  return speed <= -0.8f || (direction == -1 && speed <= 0.8f);
}
