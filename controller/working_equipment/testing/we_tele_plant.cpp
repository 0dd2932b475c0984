// The telescopic boom plant and the load-moment system peer.
#include "we_tele_plant.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ctl_host/host_runtime.h"

namespace we_testing {

TelePlant::TelePlant() {
  // Starts retracted, so the indicator switch is made from the beginning.
  telescope.position = 0.0f;
  telescope.full_speed = 20.0f;
  telescope.load_bar = 40.0f;
  base.lift.position = 50.0f;
}

float TelePlant::BoomAngleDeg() const {
  // The default angles give 27.5 degrees at half stroke.
  return angle_low_deg + (angle_high_deg - angle_low_deg) * std::clamp(base.lift.position, 0.0f, 100.0f) / 100.0f;
}

float TelePlant::LengthM() const {
  return retracted_m + stroke_m * std::clamp(telescope.position, 0.0f, 100.0f) / 100.0f;
}

float TelePlant::LoadMoment() const {
  const float reach = std::cos(BoomAngleDeg() * static_cast<float>(M_PI) / 180.0f);
  // Reach is the cosine, a factor rather than a length. By default, a horizontal retracted boom
  // carries 39.24 + 20 = 59.24 kNm, which is 59.24 % of the permitted moment.
  const float moment_knm = payload_kg * 9.81f / 1000.0f * LengthM() * reach + boom_moment_knm * reach;
  return 100.0f * moment_knm / permitted_knm;
}

float TelePlant::MeasuredLoadMoment() const {
  // Only the reported value is lost; Step uses LoadMoment, so the lift pressure still follows the
  // real load.
  return sensing_fault ? std::numeric_limits<float>::quiet_NaN() : LoadMoment();
}

void TelePlant::Step(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float tele_up, float tele_dn,
                     float dt) {
  // The lift cylinder carries the load moment: its pressure follows it.
  base.lift.load_bar = 40.0f + 1.5f * LoadMoment();
  // Runs after the load pressure is set, because the cylinder derives its pressure from it within
  // the step.
  base.Step(lift_up, lift_dn, bucket_up, bucket_dn, dt);
  const float pump = base.rated_rpm > 0.0f ? base.engine_rpm / base.rated_rpm : 0.0f;
  telescope.Step(tele_up, tele_dn, pump, dt);
}

void LoadMomentPeer::Tick(uint32_t now_ms, ctl_host::IecMemory& memory) {
  if (!started_) {
    if (now_ms < start_ms_) {
      // Before the start only presence is written; the value and counter cells keep their
      // contents.
      memory.WriteByte(ctl_host::Area::X, 0, cells_.presence, 0);
      return;
    }
    started_ = true;
    counter_ = 10;
    next_step_ms_ = start_ms_ + kPeriodMs;
  }
  // Catches up on all periods due since the last call, judging the fault at each period's own
  // time. Started at 0 and first called at 5200 ms, the counter goes from 10 to 8.
  while (now_ms >= next_step_ms_) {
    const bool faulty = FaultActive(next_step_ms_);
    next_step_ms_ += kPeriodMs;
    if (!faulty) {
      counter_ = counter_ == 0 ? 10 : counter_ - 1;
      continue;
    }
    switch (fault_) {
      case Fault::kStuck:
        break;
      case Fault::kSkipping:
        // Adding 11 keeps the operand positive over the wrap: 1 goes to 10 and 0 to 9.
        counter_ = (counter_ + 11 - 2) % 11;
        break;
      case Fault::kCountingUp:
        counter_ = (counter_ + 1) % 11;
        break;
      case Fault::kOneLate:
        // The first faulty period is left out and later ones count normally. The flag stays set,
        // so one peer loses a single period this way.
        if (late_taken_) counter_ = counter_ == 0 ? 10 : counter_ - 1;
        late_taken_ = true;
        break;
      // Presence and value faults leave the alive counter running.
      default:
        counter_ = counter_ == 0 ? 10 : counter_ - 1;
        break;
    }
  }
  const bool present = !(FaultActive(now_ms) && fault_ == Fault::kPresenceDropped);
  // Lasts one period from the fault's start, or less if the fault ends sooner.
  const bool non_zero =
      FaultActive(now_ms) && fault_ == Fault::kValueNonZero && now_ms < fault_ms_ + kPeriodMs;
  memory.WriteByte(ctl_host::Area::X, 0, cells_.presence, present ? 1 : 0);
  memory.WriteInt(ctl_host::Area::D, 0, cells_.value, non_zero ? kNonZeroValue : value_);
  memory.WriteInt(ctl_host::Area::D, 0, cells_.counter, counter_);
}

}  // namespace we_testing
