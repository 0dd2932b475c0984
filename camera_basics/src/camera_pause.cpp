/*
 * Provides waits that can be shortened: a ManualClock is advanced instead of sleeping, and a real
 * sleep is divided by the time divisor.
 */
#include "camera_basics/camera_pause.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "display_std_lib/clock.h"

namespace camera {
namespace {

constexpr int kMaxDivisor = 1000;
constexpr int kScaledFloorMs = 200;
std::atomic<int> g_divisor{0};

int FromEnvironment() {
  const char* text = std::getenv("VEMTIC_CAMERA_TIME_DIVISOR");
  if (!text) return 1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1) return 1;
  return static_cast<int>(std::min<long>(value, kMaxDivisor));
}

}  // namespace

int TimeDivisor() {
  const int set = g_divisor.load();
  if (set > 0) return set;
  // Read once; SetTimeDivisor(0) falls back to this value.
  static const int from_environment = FromEnvironment();
  return from_environment;
}

void SetTimeDivisor(int divisor) { g_divisor.store(std::clamp(divisor, 0, kMaxDivisor)); }

// With divisor 100, 5000 ms becomes 50 and is raised to the 200 ms floor, while 999 ms passes
// unchanged.
int ScaledMs(int ms) {
  const int divisor = TimeDivisor();
  if (divisor <= 1 || ms < 1000) return ms;
  return std::max(ms / divisor, kScaledFloorMs);
}

void PauseMs(int ms) {
  if (ms <= 0) return;
  if (auto* manual = dynamic_cast<vemtic::ManualClock*>(&vemtic::CurrentClock())) {
    manual->AdvanceMs(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ScaledMs(ms)));
}

}  // namespace camera
