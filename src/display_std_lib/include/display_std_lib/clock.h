#pragma once
// The program's time source. Production code reads time only through here so that
// tests can set it: a ManualClock makes time-out tables run without real waiting.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>

namespace vemtic {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in nanoseconds (never decreases).
  virtual int64_t MonotonicNs() = 0;
  // Calendar time in seconds since 1970.
  virtual std::time_t CalendarSeconds() = 0;
  // A wait for an event that gives up after timeout_ms of this clock's time. `wait(ms)` waits
  // for the event at most ms milliseconds of real time (0: only looks) and answers whether it
  // came. Every clock but a test's waits the time-out out in real time.
  virtual bool TimedWait(int timeout_ms, const std::function<bool(int)>& wait) { return wait(timeout_ms); }
};

// The clock in force; the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(Clock* clock);

inline int64_t MonotonicNs() { return CurrentClock().MonotonicNs(); }
inline uint64_t MonotonicMs() { return static_cast<uint64_t>(CurrentClock().MonotonicNs() / 1000000); }
inline std::time_t CalendarSeconds() { return CurrentClock().CalendarSeconds(); }
// True when the event came within timeout_ms of the clock in force (see Clock::TimedWait).
inline bool TimedWait(int timeout_ms, const std::function<bool(int)>& wait) {
  return CurrentClock().TimedWait(timeout_ms, wait);
}
// A pause of ms milliseconds on the clock in force: real time on the system clock, while a
// test's clock may let it pass without waiting.
void Pause(int ms);

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t monotonic_ns = 0, std::time_t calendar = 0)
      : mono_ns_(monotonic_ns), calendar_(calendar) {}
  int64_t MonotonicNs() override { return mono_ns_; }
  std::time_t CalendarSeconds() override { return calendar_; }
  void SetMonotonicNs(int64_t ns) { mono_ns_ = ns; }
  void AdvanceNs(int64_t ns) { mono_ns_ += ns; }
  void AdvanceUs(int64_t us) { mono_ns_ += us * 1000; }
  void AdvanceMs(int64_t ms) { mono_ns_ += ms * 1000000; }
  void SetCalendarSeconds(std::time_t t) { calendar_ = t; }

 private:
  // Atomic so that a test may watch the time a program under test moves on in its own thread.
  std::atomic<int64_t> mono_ns_;
  std::atomic<std::time_t> calendar_;
};

// Installs a clock for the life of a scope (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace vemtic
