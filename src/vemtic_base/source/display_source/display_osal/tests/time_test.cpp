/*
 * Checks the delay and tick calls against real time and against a clock set by hand. Real waits
 * are measured with ElapsedMs, with a tight lower and a generous upper bound, since a loaded
 * machine may wake late but must not wake early.
 */
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "timing.h"

using osal_test::ElapsedMs;
using osal_test::kAtOnceMs;
using osal_test::kSlackMs;

namespace {

// At file scope because a signal handler must be a lambda without captures.
std::atomic<int> signals_seen{0};

TEST(Time, DelayBelowOneReturnsAtOnce) {
  for (int ms : {0, -5, -1000}) {
    SCOPED_TRACE(ms);
    long took = ElapsedMs([&] { EXPECT_EQ(taskDelay(ms), 0); });
    EXPECT_LT(took, kAtOnceMs);
  }
}

TEST(Time, DelaySleepsTheFullTimeWhenASignalArrives) {
  struct sigaction sa {};
  sa.sa_handler = [](int) { ++signals_seen; };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: nanosleep is interrupted
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  signals_seen = 0;
  // Taken here, as pthread_self inside the interrupter would name the wrong thread.
  pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(sleeper, SIGUSR1);
  });
  long took = ElapsedMs([] { EXPECT_EQ(taskDelay(100), 0); });
  interrupter.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(signals_seen.load(), 1);
  EXPECT_GE(took, 99);
  EXPECT_LT(took, 100 + kSlackMs);
}

TEST(Time, TickFollowsTheProgramClock) {
  // The first value is in nanoseconds: 1500 x 1000000 gives tick 1500. Adding 999 us stays below
  // the next millisecond, and 1 us more reaches 1501.
  vemtic::ManualClock clock(1500LL * 1000000, 1700000000);
  vemtic::ScopedClock use(clock);
  EXPECT_EQ(tickGet(), 1500u);
  clock.AdvanceUs(999);
  EXPECT_EQ(tickGet(), 1500u);
  clock.AdvanceUs(1);
  EXPECT_EQ(tickGet(), 1501u);
  // Setting the calendar back leaves the tick alone.
  clock.SetCalendarSeconds(1000);
  EXPECT_EQ(tickGet(), 1501u);
}

TEST(Time, RealTicksNeverDecrease) {
  uint64_t last = tickGet();
  for (int i = 0; i < 100000; ++i) {
    uint64_t now = tickGet();
    ASSERT_GE(now, last);
    last = now;
  }
  uint64_t before = tickGet();
  taskDelay(20);
  EXPECT_GE(tickGet() - before, 19u);
}

TEST(Time, MillisecondsAreTicks) {
  for (int ms : {-1, 0, 1, 250, 100000}) EXPECT_EQ(osal_ms_to_ticks(ms), ms);
}

}  // namespace
