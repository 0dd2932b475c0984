// The climate unit as the module meets it, for tests: it reports the start-up mode 126 for a
// while, then takes each requested mode once the request has stood for its reaction time; the fan
// speed and the three flap positions follow their set values through first-order lags; the module
// fault and the loss of availability signal 2 come on demand; door, SCR defrost and auxiliary heater
// are scripted by the test.
#pragma once

#include <cmath>
#include <cstdint>

namespace climate_testing {

class ClimateUnitPeer {
 public:
  struct Options {
    int startup_ms = 2000;
    int reaction_ms = 300;
    double fan_lag_ms = 800;
    double flap_lag_ms = 1500;
  };
  ClimateUnitPeer() = default;
  explicit ClimateUnitPeer(Options o) : o_(o) {}

  // One controller cycle of dt ms with what the module commands.
  void Step(int dt_ms, int32_t mode, float fan_set, const float flap_set[3]) {
    now_ms_ += dt_ms;
    if (now_ms_ < o_.startup_ms) {
      mode_ = 126;
    } else if (mode != mode_) {
      if (mode != pending_) {
        pending_ = mode;
        pending_since_ = now_ms_;
      }
      if (now_ms_ - pending_since_ >= o_.reaction_ms) mode_ = mode;
    } else {
      pending_ = mode;
    }
    const double a_fan = dt_ms / (o_.fan_lag_ms + dt_ms);
    fan_ += a_fan * ((mode_ == 0 || mode_ == 126 ? 0.0 : static_cast<double>(fan_set)) - fan_);
    const double a_flap = dt_ms / (o_.flap_lag_ms + dt_ms);
    for (int i = 0; i < 3; ++i) flaps_[i] += a_flap * (static_cast<double>(flap_set[i]) - flaps_[i]);
  }

  int32_t Mode() const { return mode_; }
  float FanSpeed() const { return static_cast<float>(fan_); }
  float Flap(int i) const { return static_cast<float>(flaps_[i]); }
  bool fault = false;
  bool availability_2 = true;

 private:
  Options o_;
  int64_t now_ms_ = 0;
  int32_t mode_ = 126;
  int32_t pending_ = 126;
  int64_t pending_since_ = 0;
  double fan_ = 0.0;
  double flaps_[3] = {0.0, 0.0, 0.0};
};

}  // namespace climate_testing
