// The pause on the clock in force: a test's clock lets it pass without waiting, also when the
// clock offers long real waits for events (a pause has none to wait for).
#include "display_std_lib/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "vemtic_test/stepping_clock.h"

namespace {

using Wait = vemtic::test::SteppingClock::Wait;

TEST(ClockPause, PassesOnASteppingClockWithoutRealWaiting) {
  for (const bool await_events : {false, true}) {
    SCOPED_TRACE(await_events);
    vemtic::test::SteppingClock clock;
    clock.AwaitEvents(await_events);
    vemtic::ScopedClock use(clock);
    const int64_t before = clock.MonotonicNs();
    const auto start = std::chrono::steady_clock::now();
    vemtic::Pause(40);
    vemtic::Pause(0);
    // With events awaited the pause sleeps its own length, never the clock's event limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(clock.Waits(), (std::vector<Wait>{{40, false}, {0, false}}));
    EXPECT_EQ(clock.MonotonicNs() - before, int64_t{40} * 1000000);
  }
}

TEST(ClockPause, WaitsInRealTimeOnTheSystemClock) {
  const auto start = std::chrono::steady_clock::now();
  vemtic::Pause(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
