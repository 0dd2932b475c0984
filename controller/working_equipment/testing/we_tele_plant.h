// The telescopic boom on the working-equipment plant, and the load-moment system as a peer.
//
// TelePlant: the lift cylinder raises the boom (its stroke maps linearly onto the boom angle), a
// telescope cylinder extends it, and a payload hangs at its tip; the load moment in percent of the
// permitted moment follows the boom's reach, extension and payload. The indicator switch closes
// while the telescope is retracted. A sensing fault makes the measured load moment unusable.
//
// LoadMomentPeer: the external load-moment system, writing its presence, status value and alive
// counter (10, 9, ..., 0, 10, ...) into run-time memory at its own 2.5 s pace on the run-time's
// settable clock, with the faults a real one shows on demand.
#pragma once

#include <cstdint>

#include "we_plant.h"

namespace ctl_host {
class IecMemory;
}

namespace we_testing {

struct TelePlant {
  Plant base;          // lift: the boom's lift cylinder; bucket
  Cylinder telescope;  // position: extension in percent of the stroke
  float angle_low_deg = -5.0f, angle_high_deg = 60.0f;  // boom angle at lift strokes 0 and 100
  float retracted_m = 4.0f, stroke_m = 3.0f;           // boom length retracted and telescope stroke
  float payload_kg = 1000.0f;
  float boom_moment_knm = 20.0f;     // the boom's own weight about its pivot when horizontal
  float permitted_knm = 100.0f;      // permitted load moment
  float switch_below_percent = 1.0f;  // the indicator switch is made below this extension
  bool sensing_fault = false;

  TelePlant();
  float BoomAngleDeg() const;
  float LengthM() const;
  // Load moment in percent of the permitted moment (what the plant really carries).
  float LoadMoment() const;
  // What the load-moment sensing reports: the load moment, or not a number with a sensing fault.
  float MeasuredLoadMoment() const;
  bool IndicatorSwitch() const { return telescope.position < switch_below_percent; }
  void Step(float lift_up, float lift_dn, float bucket_up, float bucket_dn, float tele_up, float tele_dn, float dt);
};

// Where the root finds the load-moment system's signals in run-time memory (bank 0).
struct LoadMomentCells {
  int presence = 40;  // X area: presence input (byte, 0 or 1)
  int value = 60;     // D area: status value (int)
  int counter = 61;   // D area: alive counter (int)
};

class LoadMomentPeer {
 public:
  enum class Fault {
    kNone,
    kStuck,            // the counter stops changing
    kSkipping,         // the counter steps by two
    kCountingUp,       // the counter counts up
    kOneLate,          // one step comes one period late, the counter lags from then on
    kPresenceDropped,  // the presence input drops
    kValueNonZero,     // a non-zero status value for 2.5 s
  };

  explicit LoadMomentPeer(LoadMomentCells cells = {}) : cells_(cells) {}
  // The system comes up (presence, counter 10) at this time of the run-time's clock.
  void StartAt(uint32_t ms) { start_ms_ = ms; }
  // A fault from this time on, until the end time (for good by default).
  void FaultAt(Fault fault, uint32_t ms, uint32_t until_ms = UINT32_MAX) {
    fault_ = fault;
    fault_ms_ = ms;
    fault_end_ms_ = until_ms;
  }
  // The status value the system reports while sound.
  void SetValue(int value) { value_ = value; }
  // Called once per cycle with the run-time's clock: writes whatever is due.
  void Tick(uint32_t now_ms, ctl_host::IecMemory& memory);
  int counter() const { return counter_; }
  static constexpr uint32_t kPeriodMs = 2500;
  static constexpr int kNonZeroValue = 7;

 private:
  bool FaultActive(uint32_t now_ms) const {
    return fault_ != Fault::kNone && now_ms >= fault_ms_ && now_ms < fault_end_ms_;
  }

  LoadMomentCells cells_;
  uint32_t start_ms_ = 0;
  Fault fault_ = Fault::kNone;
  uint32_t fault_ms_ = 0;
  uint32_t fault_end_ms_ = UINT32_MAX;
  int value_ = 0;
  bool started_ = false;
  bool late_taken_ = false;
  uint32_t next_step_ms_ = 0;
  int counter_ = 10;
};

}  // namespace we_testing
