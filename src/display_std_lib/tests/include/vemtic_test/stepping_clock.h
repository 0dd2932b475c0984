#pragma once
// A settable clock whose timed waits take no real time: the program's time-outs pass on the
// clock, and a test asserts the waits the program made instead of measuring real time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "display_std_lib/clock.h"

namespace vemtic::test {

class SteppingClock : public ManualClock {
 public:
  struct Wait {
    int timeout_ms;
    bool event;  // the event ended the wait; otherwise its time-out passed on the clock
    bool operator==(const Wait& other) const { return timeout_ms == other.timeout_ms && event == other.event; }
    friend std::ostream& operator<<(std::ostream& out, const Wait& w) {
      return out << w.timeout_ms << (w.event ? " ms, ended by its event" : " ms, timed out");
    }
  };

  explicit SteppingClock(int64_t monotonic_ns = 1'000'000'000, std::time_t calendar = 0)
      : ManualClock(monotonic_ns, calendar) {}

  // A wait whose event is there ends at once. Otherwise, by default, its whole time-out passes
  // on the clock at once, plus the lateness of the wake-up. With events awaited, it waits (in
  // real time, up to kEventLimitMs) for the event instead, and the clock stays.
  bool TimedWait(int timeout_ms, const std::function<bool(int)>& wait) override {
    begun_.fetch_add(1);
    const bool event = wait(await_events_.load() ? kEventLimitMs : 0);
    if (!event) AdvanceMs(static_cast<int64_t>(timeout_ms) + late_ms_.load());
    std::lock_guard<std::mutex> guard(lock_);
    waits_.push_back(Wait{timeout_ms, event});
    return event;
  }

  // How long after its time-out a wait that timed out ends.
  void SetWakeUpLateMs(int64_t ms) { late_ms_.store(ms); }
  void AwaitEvents(bool on) { await_events_.store(on); }
  // Waits begun so far (one may still be going on).
  int WaitsBegun() const { return begun_.load(); }
  std::vector<Wait> Waits() {
    std::lock_guard<std::mutex> guard(lock_);
    return waits_;
  }

 private:
  static constexpr int kEventLimitMs = 30000;
  std::atomic<int64_t> late_ms_{0};
  std::atomic<bool> await_events_{false};
  std::atomic<int> begun_{0};
  std::mutex lock_;
  std::vector<Wait> waits_;
};

}  // namespace vemtic::test
