// The working-equipment plant.
#include "we_plant.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace we_testing {

namespace {

// The spool opening a side's current commands: 0 below its move-begin current, full at the full
// current; at rest the breakaway current must be passed first.
float Opening(float current, float move_begin, float extra, float full) {
  const float start = move_begin + extra;
  if (current <= start) return 0.0f;
  // The slope is measured from the move-begin current even at rest. With 520, 120 and 1000, a
  // resting spool stays shut up to 640 and then starts from an opening of about 0.25.
  return std::min(1.0f, (current - move_begin) / (full - move_begin));
}

}  // namespace

void Cylinder::Step(float current_up, float current_dn, float pump_share, float dt) {
  // Uses the moving flag left by the previous step, which is updated last.
  const float extra = moving ? 0.0f : breakaway;
  const float target = Opening(current_up, move_begin_up, extra, full_current) -
                       Opening(current_dn, move_begin_dn, extra, full_current);
  // The share of the remaining way covered in this step: 15 ms on a 60 ms lag gives 0.25. The cap
  // at 1 prevents overshoot when dt exceeds the lag.
  const float lag = spool_ms > 0.0f ? std::min(1.0f, dt * 1000.0f / spool_ms) : 1.0f;
  opening += (target - opening) * lag;
  speed = opening * full_speed * std::clamp(pump_share, 0.0f, 1.0f);
  position += speed * dt;
  pressure = load_bar + std::fabs(opening) * 40.0f;
  if (position >= 100.0f) {
    position = 100.0f;
    // The direction must be tested before the speed is cut to zero below; driving into the stop
    // gives relief pressure, moving away keeps the load pressure.
    if (speed > 0.0f) pressure = relief_bar;
    speed = std::min(speed, 0.0f);
  } else if (position <= 0.0f) {
    position = 0.0f;
    if (speed < 0.0f) pressure = relief_bar;
    speed = std::max(speed, 0.0f);
  }
  // Judged by the spool, not the speed, so a cylinder pressed against its stop still counts as
  // moving.
  moving = std::fabs(opening) > 0.02f;
}

void SensorPair::Read(float position, float out[2]) {
  const float share = std::clamp(position, 0.0f, 100.0f) / 100.0f;
  // The healthy pair adds up to low + high: at 25 % the defaults give 8400 and 15600, together
  // 24000.
  const float healthy[2] = {low + share * (high - low), high - share * (high - low)};
  for (int i = 0; i < 2; ++i) {
    switch (fault[i]) {
      case SensorFault::kNone:
        out[i] = healthy[i];
        // Refreshed in the healthy state alone, so kStuck repeats the last healthy signal.
        held[i] = healthy[i];
        drift[i] = 0;
        break;
      case SensorFault::kOpen:
        out[i] = 0.0f;
        break;
      case SensorFault::kShort:
        out[i] = 22000.0f;
        break;
      case SensorFault::kStuck:
        out[i] = held[i];
        break;
      case SensorFault::kDrift:
        // Grows per call, not per second: 10 reads at the default add 400 µA.
        drift[i] += drift_per_step;
        out[i] = healthy[i] + drift[i];
        break;
      case SensorFault::kNotANumber:
        out[i] = std::numeric_limits<float>::quiet_NaN();
        break;
    }
  }
}

void Plant::Step(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float dt) {
  // Both cylinders get the same share, 0.9 at the default speeds; the flow is not divided between
  // them.
  const float pump = rated_rpm > 0.0f ? engine_rpm / rated_rpm : 0.0f;
  lift.Step(lift_up, lift_dn, pump, dt);
  bucket.Step(bucket_up, bucket_dn, pump, dt);
}

}  // namespace we_testing
