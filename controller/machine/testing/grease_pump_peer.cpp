/*
 * Simulates the pump from its output, cycle by cycle, and turns recorded buzzer samples into text.
 * Step moves the phase, the counter and the tank on; tact then reads the signal from that state.
 */
#include "grease_pump_peer.h"

namespace machine_testing {

GreasePump::GreasePump(const Config& config) : config_(config), counter_(config.counter_start), tank_(config.tank) {}

void GreasePump::Step(bool pump, int32_t cycle_ms) {
  if (running_ && !pump) {
    ++runs_;
    tank_ -= config_.per_lubrication;
    if (tank_ < 0.0) tank_ = 0.0;
  }
  running_ = pump;
  if (!pump || stalled_) return;
  // A pulse ends half way through each period: the signal falls and the counter steps on.
  const int64_t half = config_.period_ms / 2;
  // With a period of 4000 ms, going from phase 1995 to 2010 takes this quotient from 0 to 1, which
  // is one tact. A long cycle can give several.
  const int64_t before = (phase_ms_ + half) / config_.period_ms;
  phase_ms_ += cycle_ms;
  const int64_t tacts = (phase_ms_ + half) / config_.period_ms - before;
  for (int64_t i = 0; i < tacts; ++i) {
    // The sum is taken in 64 bits, since INT32_MAX plus a step would overflow 32.
    counter_ = static_cast<int32_t>((static_cast<int64_t>(counter_) + config_.counter_step) % (int64_t{INT32_MAX} + 1));
    ++pulses_;
  }
}

int32_t GreasePump::tact() const {
  if (config_.counter) return counter_;
  return running_ && !stalled_ && phase_ms_ % config_.period_ms < config_.period_ms / 2 ? 1 : 0;
}

// At 15 ms per cycle the samples 0 1 1 0 1 give "30/15 15/".
std::string BuzzerListener::Runs() const {
  std::string out;
  size_t i = 0;
  while (i < samples_.size() && !samples_[i]) ++i;
  while (i < samples_.size()) {
    size_t on = 0, off = 0;
    while (i < samples_.size() && samples_[i]) ++on, ++i;
    while (i < samples_.size() && !samples_[i]) ++off, ++i;
    if (!out.empty()) out += ' ';
    out += std::to_string(on * static_cast<size_t>(cycle_ms_)) + "/";
    if (i < samples_.size()) out += std::to_string(off * static_cast<size_t>(cycle_ms_));
  }
  return out;
}

bool BuzzerListener::AnySound() const {
  for (bool s : samples_)
    if (s) return true;
  return false;
}

}  // namespace machine_testing
