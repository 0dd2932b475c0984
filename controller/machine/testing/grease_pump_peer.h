// The central greasing pump as the operator meets it (test code): while the pump output is on,
// its tact sensor gives pulses at a set rate, either as a 0/1 signal (high for the first half of
// each period) or as a running pulse counter that wraps from 2^31 - 1 to 0; a stalled pump gives
// none. Its level switch follows a grease tank that drains by a set amount per lubrication (a
// run of the pump) and is refilled by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine_testing {

class GreasePump {
 public:
  struct Config {
    bool counter = false;      // a running pulse count instead of a 0/1 signal
    int32_t period_ms = 4000;  // one tact per period while the pump runs
    int32_t counter_start = 0;
    double tank = 100.0;            // grease in the tank
    double per_lubrication = 10.0;  // used by one run of the pump
    double low_mark = 20.0;         // the level switch opens at or below it
    int32_t counter_step = 1;  // counts the counter moves per pulse (it wraps at 2^31 - 1)
  };

  GreasePump() : GreasePump(Config{}) {}
  explicit GreasePump(const Config& config);

  // One cycle of cycle_ms with the pump output the operator gave.
  void Step(bool pump, int32_t cycle_ms);
  void Stall(bool stalled) { stalled_ = stalled; }
  void Refill(double tank) { tank_ = tank; }

  int32_t tact() const;                      // the operator's tact input
  bool level_ok() const { return tank_ > config_.low_mark; }  // the level switch
  int64_t pulses() const { return pulses_; }  // tacts given so far
  int runs() const { return runs_; }          // lubrications (runs of the pump) so far
  double tank() const { return tank_; }

 private:
  Config config_;
  bool stalled_ = false;
  bool running_ = false;
  int64_t phase_ms_ = 0;
  int32_t counter_;
  int64_t pulses_ = 0;
  int runs_ = 0;
  double tank_;
};

// The buzzer output recorded per cycle and turned into runs: each beep as its on time and the
// silence after it.
class BuzzerListener {
 public:
  explicit BuzzerListener(int32_t cycle_ms = 15) : cycle_ms_(cycle_ms) {}
  void Add(bool on) { samples_.push_back(on); }
  void Clear() { samples_.clear(); }
  // "on/off" in ms per run, separated by blanks, from the first sound on; the silence at the end,
  // which has not ended yet, is left open ("on/").
  std::string Runs() const;
  int Cycles() const { return static_cast<int>(samples_.size()); }
  bool AnySound() const;

 private:
  int32_t cycle_ms_;
  std::vector<bool> samples_;
};

}  // namespace machine_testing
