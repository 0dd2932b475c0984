#include "audio/audio_timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

namespace vemtic::sound::timer {
namespace {

struct Waiter {
  int64_t deadline_ns;
  const std::function<bool()>* done;
  bool Ready(int64_t now_ns) const { return now_ns >= deadline_ns || (*done && (*done)()); }
};

std::mutex g_lock;
std::condition_variable g_changed;
std::list<Waiter*> g_waiters;
int g_busy = 0;  // started threads that are not waiting
thread_local bool t_started = false;

// A ManualClock moves only when told; its waits also look again every little while, so that a
// clock moved by hand rather than through AdvanceTo is still noticed.
constexpr auto kManualRecheck = std::chrono::milliseconds(10);

// Under g_lock: every started thread waits and none of the waits is due.
bool Settled(int64_t now_ns) {
  return g_busy == 0 &&
         std::none_of(g_waiters.begin(), g_waiters.end(), [now_ns](const Waiter* w) { return w->Ready(now_ns); });
}

}  // namespace

std::thread Start(std::function<void()> body) {
  {
    std::lock_guard<std::mutex> l(g_lock);
    ++g_busy;
  }
  return std::thread([body = std::move(body)] {
    t_started = true;
    body();
    std::lock_guard<std::mutex> l(g_lock);
    --g_busy;
    g_changed.notify_all();
  });
}

bool WaitUntil(int64_t deadline_ns, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> l(g_lock);
  Waiter self{deadline_ns, &done};
  const auto entry = g_waiters.insert(g_waiters.end(), &self);
  if (t_started) --g_busy;
  g_changed.notify_all();
  bool reached = false;
  for (;;) {
    if (done && done()) break;
    Clock& clock = CurrentClock();
    const int64_t now = clock.MonotonicNs();
    if (now >= deadline_ns) {
      reached = true;
      break;
    }
    if (dynamic_cast<ManualClock*>(&clock) != nullptr) {
      g_changed.wait_for(l, kManualRecheck);
    } else {
      // The system clock is the steady clock.
      g_changed.wait_until(l, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)));
    }
  }
  g_waiters.erase(entry);
  if (t_started) ++g_busy;
  return reached;
}

void Wake() {
  { std::lock_guard<std::mutex> l(g_lock); }
  g_changed.notify_all();
}

void AdvanceTo(ManualClock& clock, int64_t ns) {
  std::unique_lock<std::mutex> l(g_lock);
  for (;;) {
    g_changed.wait(l, [&] { return Settled(clock.MonotonicNs()); });
    if (clock.MonotonicNs() >= ns) return;
    int64_t next = ns;
    for (const Waiter* w : g_waiters) next = std::min(next, w->deadline_ns);
    clock.SetMonotonicNs(next);
    g_changed.notify_all();
  }
}

void JumpTo(ManualClock& clock, int64_t ns) {
  std::unique_lock<std::mutex> l(g_lock);
  g_changed.wait(l, [&] { return Settled(clock.MonotonicNs()); });
  clock.SetMonotonicNs(std::max(ns, clock.MonotonicNs()));
  g_changed.notify_all();
  g_changed.wait(l, [&] { return Settled(clock.MonotonicNs()); });
}

}  // namespace vemtic::sound::timer
