#include "display_std_lib/clock.h"

#include <atomic>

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

}  // namespace vemtic
