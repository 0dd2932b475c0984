// Plant of the park brake check: a driver who builds up drive pressure in the selected direction,
// a park brake that holds the machine up to its holding pressure (good or weak on demand), and the
// travel speed and distance that follow when the drive overcomes it.
#pragma once

namespace safety_testing {

class ParkBrakePlant {
 public:
  // Holding pressure of a sound brake and of a weak one (bar).
  static constexpr float kGoodHold = 400.0f;
  static constexpr float kWeakHold = 40.0f;

  void SetWeak(bool weak) { hold_ = weak ? kWeakHold : kGoodHold; }
  // One cycle: the driver raises the pressure by `ramp` per cycle up to `target` (drops it to 0
  // without `drive`); the machine accelerates while the pressure exceeds what the held brake
  // takes, and stands while it does not. Speeds km/h, signed by the direction.
  void Step(bool drive, float target, float ramp, bool brake_held, int direction, int cycle_ms);

  float pressure() const { return pressure_; }
  float speed() const { return speed_; }
  float distance_m() const { return distance_m_; }

 private:
  float hold_ = kGoodHold;
  float pressure_ = 0.0f;
  float speed_ = 0.0f;
  float distance_m_ = 0.0f;
};

}  // namespace safety_testing
