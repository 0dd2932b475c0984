// The attachments and the travel drive of the working-equipment plant: a double-acting cylinder on
// each of the additional circuits 3, 4 and 5 (side b extends, side a retracts), the tilt angle of
// the attachment on circuit 3 that its cylinder sets, and the machine's travel speed with a limited
// acceleration.
#pragma once

#include "we_plant.h"

namespace we_testing {

struct Attachments {
  Cylinder circuit[3];  // circuits 3, 4 and 5
  // The attachment on circuit 3 turns over `swing_deg` degrees of its cylinder's stroke, from
  // `retracted_deg` at the lower end.
  float retracted_deg = 0.0f, swing_deg = 90.0f;
  float engine_rpm = 1800.0f, rated_rpm = 2000.0f;

  Attachments();
  // One step with the currents of sides a and b of each circuit.
  void Step(const float current_a[3], const float current_b[3], float dt);
  float Angle() const;  // the circuit 3 attachment's angle, degrees
};

// Travel speed in km/h (positive forward) moving towards its target at `accel` km/h per second.
struct Travel {
  float speed = 0.0f, target = 0.0f, accel = 8.0f;
  void Step(float dt);
};

}  // namespace we_testing
