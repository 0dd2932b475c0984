// The attachments and the travel drive of the plant.
#include "we_attachment_plant.h"

#include <algorithm>

namespace we_testing {

Attachments::Attachments() {
  for (Cylinder& c : circuit) {
    c.move_begin_up = c.move_begin_dn = 450.0f;
    c.breakaway = 40.0f;
    c.full_speed = 40.0f;
    c.position = 50.0f;
  }
}

void Attachments::Step(const float current_a[3], const float current_b[3], float dt) {
  // Limited to 0 ... 1, so overspeed adds no flow; the default 1800 of 2000 rpm gives 0.9.
  const float share = std::clamp(engine_rpm / rated_rpm, 0.0f, 1.0f);
  for (int k = 0; k < 3; ++k) circuit[k].Step(current_b[k], current_a[k], share, dt);
}

float Attachments::Angle() const { return retracted_deg + swing_deg * circuit[0].position / 100.0f; }

void Travel::Step(float dt) {
  const float step = accel * dt;
  // min and max stop the last step at the target: at 19.5 towards 20, a step of 0.8 ends at 20.
  speed = speed < target ? std::min(target, speed + step) : std::max(target, speed - step);
}

}  // namespace we_testing
