/*
 * Appends each touch to one process-wide list under a mutex and wakes the threads that wait for
 * the list to reach a length.
 */
#include "wayland_test/touch_recorder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vemtic::test {
namespace {
std::mutex g_lock;
std::condition_variable g_changed;
std::vector<TouchEvent> g_events;
}  // namespace

void TouchRecorder::Callback(uint32_t x, uint32_t y, wl_touch_enum kind) {
  // Taken before the lock, so waiting for it does not shift the time.
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  std::lock_guard<std::mutex> g(g_lock);
  g_events.push_back({x, y, static_cast<int>(kind), now});
  g_changed.notify_all();
}

std::vector<TouchEvent> TouchRecorder::Events() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_events;
}

void TouchRecorder::Clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_events.clear();
}

bool TouchRecorder::WaitForCount(size_t n, int timeout_ms) {
  std::unique_lock<std::mutex> g(g_lock);
  // Events recorded before the call count too; Clear starts again from 0.
  return g_changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [n] { return g_events.size() >= n; });
}

}  // namespace vemtic::test
