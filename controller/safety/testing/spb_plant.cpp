/*
 * Each step settles pressure first, then speed from its excess over the hold, then distance from
 * that new speed.
 */
#include "spb_plant.h"

#include <algorithm>
#include <cmath>

namespace safety_testing {

void ParkBrakePlant::Step(bool drive, float target, float ramp, bool brake_held, int direction, int cycle_ms) {
  pressure_ = drive ? std::min(target, pressure_ + ramp) : 0.0f;
  const float resisting = brake_held ? hold_ : 0.0f;
  const float dt = static_cast<float>(cycle_ms) / 1000.0f;
  if (pressure_ > resisting && direction != 0) {
    // 0.2 km/h per second per bar above what the brake takes.
    speed_ += static_cast<float>(direction) * 0.2f * (pressure_ - resisting) * dt;
  } else {
    // No coasting: the speed drops to zero within one cycle.
    speed_ = 0.0f;
  }
  // Dividing km/h by 3.6 gives m/s; fabs lets backward travel add distance too.
  distance_m_ += std::fabs(speed_) / 3.6f * dt;
}

}  // namespace safety_testing
