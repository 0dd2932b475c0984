#include "display_std_lib/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vemtic {
namespace {

class SystemClock final : public Clock {
 public:
  int64_t MonotonicNs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  }
  std::time_t CalendarSeconds() override { return std::time(nullptr); }
};

SystemClock g_system_clock;
std::atomic<Clock*> g_clock{&g_system_clock};

}  // namespace

Clock& CurrentClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_system_clock, std::memory_order_release); }

void Pause(int ms) {
  TimedWait(ms, [ms](int real_ms) {
    // Nothing ends a pause early: a clock that offers a longer real wait for an event gets
    // no more than the pause itself.
    const int sleep_ms = std::min(real_ms, ms);
    if (sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep_ms));
    return false;
  });
}

}  // namespace vemtic
