// Closing the park brake when the engine stalls at standstill.
#include "safety/pkSafetyParkBrake.h"

#include <cmath>

kcg_bool opSPBCloseEngSpd_pkSafetyParkBrake_pkSPB_priv(kcg_real travel_speed, kcg_real engine_speed,
                                                      kcg_bool inhibit) {
  return !inhibit && engine_speed < 450.0f && std::fabs(travel_speed) < 0.8f;
}
