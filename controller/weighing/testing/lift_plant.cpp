#include "lift_plant.h"

#include <algorithm>
#include <cmath>

namespace weighing_test {

namespace {
constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

LiftPlant::LiftPlant(const LiftPlantConfig& config) : config_(config), rng_(config.seed) {
  out_.oil = config_.ambient;
  out_.bucket = 100.0;
}

void LiftPlant::PlaceAt(double position, double bucket) {
  out_.position = std::clamp(position, 0.0, 100.0);
  out_.bucket = std::clamp(bucket, 0.0, 100.0);
  out_.speed = 0.0;
  acceleration_ = 0.0;
}

// The cylinder's share of the load's weight along the lift: the lever is longest in the middle of
// the travel. Quadratic in x, as the weighing curves assume.
double LiftPlant::Lever(double x) { return 1.0 + 0.006 * x - 0.00004 * x * x; }

double LiftPlant::Coldness() const {
  const double span = config_.warm - config_.ambient;
  if (span <= 0.0) return 0.0;
  return std::clamp((config_.warm - out_.oil) / span, 0.0, 1.0);
}

double LiftPlant::SteadyForce(double payload, double x, double v) const {
  const double drag = config_.drag + config_.cold_drag * Coldness();
  return (config_.arm_mass + payload) * kG * Lever(x) / 1000.0 + drag * v;
}

void LiftPlant::Step(double seconds) {
  time_ += seconds;
  // Cold oil slows the lift down to 60 % of its speed.
  const double reach = config_.top_speed * engine_ * (1.0 - 0.4 * Coldness());
  const double wanted = std::clamp(lift_command_, -100.0, 100.0) / 100.0 * reach;
  double speed = out_.speed + (wanted - out_.speed) * std::min(1.0, seconds / config_.lag);
  double position = out_.position + speed * seconds;
  bool end_stop = false;
  if (position >= 100.0) {
    position = 100.0;
    end_stop = speed > 0.0 || lift_command_ > 0.0;
    speed = 0.0;
  } else if (position <= 0.0) {
    position = 0.0;
    speed = 0.0;
  }
  const double bucket_move = std::clamp(bucket_command_, -100.0, 100.0) / 100.0 * config_.bucket_speed * seconds;
  out_.dump_signal = bucket_command_ < 0.0 ? bucket_command_ : 0.0;
  Settle(position, speed, out_.bucket + bucket_move, end_stop, seconds);
}

void LiftPlant::Follow(double position, double bucket, double seconds) {
  time_ += seconds;
  position = std::clamp(position, 0.0, 100.0);
  const double speed = seconds > 0.0 ? (position - out_.position) / seconds : 0.0;
  out_.dump_signal = bucket < out_.bucket ? -100.0 : 0.0;
  Settle(position, speed, bucket, false, seconds);
}

void LiftPlant::Settle(double position, double speed, double bucket, bool end_stop, double seconds) {
  acceleration_ = seconds > 0.0 ? (speed - out_.speed) / seconds : 0.0;
  out_.oil += config_.heating * std::fabs(position - out_.position);
  out_.position = position;
  out_.speed = speed;

  out_.bucket = std::clamp(bucket, 0.0, 100.0);
  // Tipped below 40: the material slides out within about a second.
  if (out_.bucket < 40.0) out_.payload = std::max(0.0, out_.payload - 8000.0 * seconds);

  const double mass = config_.arm_mass + out_.payload;
  // Acceleration in percent per s² of travel; about 2.5 cm of cylinder per percent.
  const double inertia = mass * acceleration_ * 0.025 / 1000.0;
  const double ripple = config_.ripple * std::sin(2.0 * kPi * config_.ripple_hz * time_);
  out_.force = SteadyForce(out_.payload, out_.position, out_.speed) + inertia + ripple + config_.noise * noise_(rng_);
  out_.pressure = out_.force / (config_.piston_area * 100.0);
  if (end_stop) out_.pressure = config_.relief;
}

}  // namespace weighing_test
