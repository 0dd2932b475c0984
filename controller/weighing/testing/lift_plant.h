// A wheel loader's lift for the weighing tests (test code, shared by the weighing tests): the lift
// arm follows the lift command with a lag, its cylinder carries the weight of arm, bucket and
// payload through a lever that changes along the lift, plus the force that accelerates them, a
// drag that grows with speed and more so in cold oil, and the pump's ripple. The bucket rolls back
// and tips out on its own command; tipping empties it and gives the third control circuit's dump
// signal. Lifting warms the oil. Everything runs in simulated time steps; nothing here reads a
// clock.
#pragma once

#include <cstdint>
#include <random>

namespace weighing_test {

struct LiftPlantConfig {
  double arm_mass = 2500.0;        // kg carried by the cylinder besides the payload (arm, bucket)
  double top_speed = 12.0;         // percent of travel per second at full command, warm oil, rated engine
  double lag = 0.12;               // s: time constant of the speed's response
  double drag = 0.9;               // kN per percent per second in warm oil
  double cold_drag = 1.2;          // extra kN per percent per second in cold oil
  double ripple = 1.2;             // kN amplitude of the pump ripple
  double ripple_hz = 11.0;
  double noise = 0.3;              // kN standard deviation of the sensor noise
  double piston_area = 0.008;      // m², for the pressure
  double relief = 250.0;           // bar at the end stop
  double ambient = 10.0;           // °C
  double warm = 40.0;              // °C from which the oil counts as warm
  double heating = 0.02;           // °C per percent of lift travel moved
  double bucket_speed = 40.0;      // bucket position units per second at full bucket command
  uint32_t seed = 7;
};

struct LiftPlantOutputs {
  double position = 0.0;       // lift position, percent of travel
  double speed = 0.0;          // percent per second
  double force = 0.0;          // lift-cylinder force, kN
  double pressure = 0.0;       // lift-cylinder head pressure, bar
  double bucket = 0.0;         // bucket position: 100 rolled back, 0 tipped out
  double dump_signal = 0.0;    // the third control circuit: the bucket command while tipping
  double oil = 0.0;            // °C
  double payload = 0.0;        // kg in the bucket (the truth)
};

class LiftPlant {
 public:
  explicit LiftPlant(const LiftPlantConfig& config = {});

  // Commands: lift -100..100 percent (up positive), bucket -100..100 (roll back positive), the
  // engine speed factor (1.0 rated). Filling the bucket happens at once (a scoop).
  void SetLift(double command) { lift_command_ = command; }
  void SetBucket(double command) { bucket_command_ = command; }
  void SetEngine(double factor) { engine_ = factor; }
  void Fill(double payload) { out_.payload = payload; }
  void PlaceAt(double position, double bucket);
  void SetOil(double celsius) { out_.oil = celsius; }

  void Step(double seconds);
  // A step in which the arm and the bucket are moved by something else (a machine's cylinders):
  // the lift follows `position` and the bucket `bucket`, the speed and the force come from the move.
  void Follow(double position, double bucket, double seconds);
  const LiftPlantOutputs& out() const { return out_; }
  double time() const { return time_; }
  bool WarmOil() const { return out_.oil >= config_.warm; }
  const LiftPlantConfig& config() const { return config_; }

  // Force of a steady lift (no ripple, noise or acceleration) at position x and speed v.
  double SteadyForce(double payload, double x, double v) const;

 private:
  static double Lever(double x);
  double Coldness() const;
  // The new position and speed of this step: oil, payload, force and pressure follow.
  void Settle(double position, double speed, double bucket, bool end_stop, double seconds);

  LiftPlantConfig config_;
  LiftPlantOutputs out_;
  double lift_command_ = 0.0, bucket_command_ = 0.0, engine_ = 1.0;
  double time_ = 0.0, acceleration_ = 0.0;
  std::mt19937 rng_;
  std::normal_distribution<double> noise_{0.0, 1.0};
};

}  // namespace weighing_test
