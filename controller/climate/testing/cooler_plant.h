// The machine's coolers as the fan control meets them, for tests and the benchmark: charge air,
// coolant and two hydraulic oil circuits as first-order thermal nodes, each heated by the engine's
// load and cooled towards the ambient air by a base loss plus the fan's airflow; a hydraulic fan
// whose speed falls as the valve current rises, through a lag; reversed airflow while the
// reversing valve is on (it blows the dirt out and cools far less); sensors that can fail, stick or
// read NaN. Time is the controller's, in steps of its cycle.
#pragma once

#include <cmath>
#include <limits>

namespace climate_testing {

class CoolerPlant {
 public:
  enum Node { kChargeAir, kCoolant, kHydOil, kHydOil2, kNodes };
  enum class Sensor { kGood, kFaultFlag, kStuck, kNaN };

  struct NodeModel {
    double capacity;    // kJ/K
    double heat_at_full; // kW at load 1
    double base_loss;   // kW/K without airflow
    double fan_loss;    // kW/K at full airflow
  };

  struct Options {
    double ambient = 25.0;
    double load = 0.7;
    // The fan's valve: full speed at or below current_full, minimum speed at or above current_min.
    double current_full = 300.0, current_min_speed = 1500.0;
    double speed_min = 20.0, speed_max = 100.0;  // percent
    double fan_lag_s = 1.0;
    double reversed_share = 0.25;  // cooling of reversed airflow against forward airflow
    NodeModel nodes[kNodes] = {{20.0, 30.0, 0.1, 1.4}, {60.0, 42.0, 0.2, 1.1}, {80.0, 26.0, 0.15, 0.75},
                               {60.0, 16.0, 0.1, 0.5}};
  };

  CoolerPlant() : CoolerPlant(Options()) {}
  explicit CoolerPlant(const Options &o) : o_(o) {
    for (double &t : temps_) t = o_.ambient;
    for (double &r : reading_) r = o_.ambient;
  }

  void SetTemperature(Node n, double t) { temps_[n] = t; }
  void SetSensor(Node n, Sensor s) { sensor_[n] = s; }
  void SetLoad(double load) { o_.load = load; }

  // One cycle of dt seconds with the valve current and the reversing valve.
  void Step(double dt, double current, bool reversing) {
    double x = (current - o_.current_full) / (o_.current_min_speed - o_.current_full);
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    if (!(x == x)) x = 0.0;
    const double target = o_.speed_max - x * (o_.speed_max - o_.speed_min);
    speed_ += dt / (o_.fan_lag_s + dt) * (target - speed_);
    const double airflow = speed_ / 100.0 * (reversing ? o_.reversed_share : 1.0);
    for (int i = 0; i < kNodes; ++i) {
      const NodeModel &m = o_.nodes[i];
      const double loss = (m.base_loss + m.fan_loss * airflow) * (temps_[i] - o_.ambient);
      temps_[i] += dt * (m.heat_at_full * o_.load - loss) / m.capacity;
      if (sensor_[i] != Sensor::kStuck) reading_[i] = temps_[i];
    }
  }

  double Temperature(Node n) const { return temps_[n]; }
  float Reading(Node n) const {
    if (sensor_[n] == Sensor::kNaN) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(reading_[n]);
  }
  bool Fault(Node n) const { return sensor_[n] == Sensor::kFaultFlag; }
  double FanSpeed() const { return speed_; }
  double Ambient() const { return o_.ambient; }

 private:
  Options o_;
  double temps_[kNodes];
  double reading_[kNodes];
  Sensor sensor_[kNodes] = {Sensor::kGood, Sensor::kGood, Sensor::kGood, Sensor::kGood};
  double speed_ = 100.0;
};

}  // namespace climate_testing
