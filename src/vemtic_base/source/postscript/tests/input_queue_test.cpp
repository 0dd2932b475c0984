/*
 * Checks the pointer and key queues of a container: order, overflow, a lock held by someone else,
 * flick detection and use from several threads. Producers push events, and the tests take them
 * back with getters that report through a valid flag whether something was there. Pointer codes
 * are 513 for a press, 514 for a release and 515 for a move; in the queue a 515 event carries the
 * flick vector put in front of a release. Tests that depend on time run on a manual clock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "engine_fixture.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd.h"

namespace {

struct Event {
  uint32_t code;
  int x, y;
  bool operator==(const Event& o) const { return code == o.code && x == o.x && y == o.y; }
};

// Takes every event off the queue, whatever its code.
std::vector<Event> Drain(RuntimeContainer& c) {
  std::vector<Event> out;
  for (;;) {
    bool_t valid = 0;
    int x = 0, y = 0;
    bool any = false;
    // A getter takes the front event when its code matches, so the codes are tried in turn until
    // one fits. After a hit the search starts over with the new front; a round without a hit ends
    // it.
    for (uint32_t code : {PS_MOUSE_DOWN, PS_MOUSE_UP, PS_MOUSE_MOVE}) {
      c.GetMouseEvent(code, &valid, &x, &y);
      if (valid) {
        out.push_back({code, x, y});
        any = true;
        break;
      }
    }
    if (!any) return out;
  }
}

struct ClockedContainer : ContainerFixture {
  ClockedContainer() : use(clock) {}
  vemtic::ManualClock clock{10'000'000'000};
  // Declared after the clock, so it is destroyed first and does not outlive the clock it refers
  // to.
  vemtic::ScopedClock use;
};

TEST(PointerQueue, MoveOnlyMovesThePointer) {
  ContainerFixture f;
  // A move updates the pointer position but takes no place in the queue.
  f.container.PushMouseEvent(PS_MOUSE_MOVE, 12, 34);
  EXPECT_EQ(f.container.MouseQueueSize(), 0u);
  EXPECT_EQ(f.container.KeyQueueSize(), 0u);
  EXPECT_EQ(f.container.GetPointerX(), 12);
  EXPECT_EQ(f.container.GetPointerY(), 34);
}

TEST(PointerQueue, EventsAreTakenStrictlyInOrder) {
  ContainerFixture f;
  f.container.PushMouseEvent(PS_MOUSE_DOWN, 1, 2);
  f.container.PushMouseEvent(PS_MOUSE_UP, 3, 4);
  bool_t valid = 1;
  int x = -1, y = -1;
  // Asking for a release does not skip the press in front of it, and the failed call leaves both
  // events queued.
  f.container.GetMouseUp(&valid, &x, &y);
  EXPECT_EQ(valid, 0u);  // the press is in front
  f.container.GetMouseDown(&valid, &x, &y);
  EXPECT_EQ(valid, 1u);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  f.container.GetMouseUp(&valid, &x, &y);
  EXPECT_EQ(valid, 1u);
  EXPECT_EQ(x, 3);
  f.container.GetMouseUp(&valid, &x, &y);
  EXPECT_EQ(valid, 0u);
  EXPECT_EQ(f.container.GetPointerX(), 3);
}

TEST(PointerQueue, ReleaseWakesTheInterpreter) {
  ContainerFixture f;
  f.container.PushMouseEvent(PS_MOUSE_DOWN, 1, 2);
  // Taking the semaphore also uses up the signal from the press, so the next check sees the move
  // alone, which must not wake anyone.
  EXPECT_EQ(semTake(f.container.GetInterpreter()->GetWakeSemaphore(), 0), 0);
  f.container.PushMouseEvent(PS_MOUSE_MOVE, 1, 2);
  EXPECT_NE(semTake(f.container.GetInterpreter()->GetWakeSemaphore(), 0), 0);
}

TEST(PointerQueue, FlickVectors) {
  // moves (ms after the first, x), release (ms, x) -> queued events
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> moves;
    std::pair<int, int> release;
    std::vector<Event> expected;
  };
  // The vector runs from the oldest sample within the 150 ms window to the release. In the swipe
  // the release at 130 ms still reaches the sample at 0 ms, giving 240 - 100 = 140. A sample
  // exactly 150 ms old counts and one of 151 ms does not. With no sample left the vector is 0, yet
  // the event is still queued. The distance of 40 does not hold back the vector of 30.
  const Case cases[] = {
      {"swipe", {{0, 100}, {60, 150}, {120, 220}}, {130, 240}, {{515, 140, 0}, {514, 240, 100}}},
      {"late release", {{0, 100}, {60, 150}, {120, 220}}, {320, 240}, {{515, 0, 0}, {514, 240, 100}}},
      {"exactly one window", {{0, 100}}, {150, 130}, {{515, 30, 0}, {514, 130, 100}}},
      {"just past the window", {{0, 100}}, {151, 130}, {{515, 0, 0}, {514, 130, 100}}},
      {"no moves", {}, {10, 5}, {{515, 0, 0}, {514, 5, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedContainer f;
    f.container.SetFlickDetection(150, 40);
    const int64_t start = f.clock.MonotonicNs();
    for (auto [at, x] : c.moves) {
      // Sets absolute times, in nanoseconds, so a case can list its moves by their offset from the
      // start.
      f.clock.SetMonotonicNs(start + at * 1'000'000LL);
      f.container.PushMouseEvent(PS_MOUSE_MOVE, x, 100);
    }
    f.clock.SetMonotonicNs(start + c.release.first * 1'000'000LL);
    f.container.PushMouseEvent(PS_MOUSE_UP, c.release.second, 100);
    EXPECT_EQ(Drain(f.container), c.expected);
  }
}

TEST(PointerQueue, HistoryKeepsAboutTwoWindows) {
  ClockedContainer f;
  f.container.SetFlickDetection(100, 40);
  // Samples every 50 ms for a second; the release sees only the last window.
  for (int k = 0; k <= 20; ++k) {
    f.container.PushMouseEvent(PS_MOUSE_MOVE, k * 10, 0);
    f.clock.AdvanceMs(50);
  }
  // Undoes the loop's last step, so the release falls at 1000 ms, the time of the last sample. The
  // window of 100 ms reaches back to 900 ms, where x was 180, hence the vector of 20.
  f.clock.AdvanceMs(-50);
  f.container.PushMouseEvent(PS_MOUSE_UP, 200, 0);
  EXPECT_EQ(Drain(f.container), (std::vector<Event>{{515, 20, 0}, {514, 200, 0}}));
}

TEST(PointerQueue, ClearDisablesFlicks) {
  ClockedContainer f;
  f.container.SetFlickDetection(200, 10);
  EXPECT_TRUE(f.container.GetFlickEnabled());
  EXPECT_EQ(f.container.GetFlickWindow(), 200u);
  f.container.PushMouseEvent(PS_MOUSE_DOWN, 1, 1);
  // Clearing drops the queued press and also puts the window and distance back to 150 and 40, so
  // flick detection must be set up again afterwards.
  f.container.ClearMouseQueue();
  EXPECT_FALSE(f.container.GetFlickEnabled());
  EXPECT_EQ(f.container.GetFlickWindow(), 150u);
  EXPECT_EQ(f.container.GetFlickDistance(), 40);
  EXPECT_EQ(f.container.MouseQueueSize(), 0u);
  f.container.PushMouseEvent(PS_MOUSE_UP, 5, 5);
  // With flicks off, the release comes alone, without a 515 event in front.
  EXPECT_EQ(Drain(f.container), (std::vector<Event>{{514, 5, 5}}));
}

TEST(PointerQueue, ClippingEngineRedrawsAfterATouch) {
  // Static, so that the lambda below can count without a capture.
  static int invalidated = 0;
  LegacyGraphicServices s{};
  s.invalidate_if_clipping = [](PS*) {
    ++invalidated;
    return true;
  };
  ps_set_legacy_services(&s);
  ContainerFixture f;
  f.container.PushMouseEvent(PS_MOUSE_MOVE, 1, 1);
  f.container.PushMouseEvent(PS_MOUSE_DOWN, 1, 1);
  f.container.PushMouseEvent(PS_MOUSE_UP, 1, 1);
  // The services live on this test's stack, so they are unregistered before the test ends.
  ps_set_legacy_services(nullptr);
  // The press and the release count; the move does not.
  EXPECT_EQ(invalidated, 2);
}

TEST(PointerQueue, FullQueueDropsTheOldestAndLogsOnce) {
  vemtic::log::Capture capture(vemtic::log::Severity::warning);
  ContainerFixture f;
  for (size_t k = 0; k < PS_INPUT_QUEUE_LIMIT + 10; ++k) {
    f.container.PushMouseEvent(PS_MOUSE_DOWN, static_cast<int>(k), 0);
  }
  EXPECT_EQ(f.container.MouseQueueSize(), PS_INPUT_QUEUE_LIMIT);
  bool_t valid = 0;
  int x = 0, y = 0;
  f.container.GetMouseDown(&valid, &x, &y);
  EXPECT_EQ(x, 10);  // the ten oldest were dropped
  // Ten events were dropped, but the warning appears once.
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "pointer queue full"), 1u);

  for (size_t k = 0; k < PS_INPUT_QUEUE_LIMIT + 3; ++k) f.container.PushKey(static_cast<uint8_t>(k));
  EXPECT_EQ(f.container.KeyQueueSize(), PS_INPUT_QUEUE_LIMIT);
  uint8_t key = 0;
  f.container.GetKey(&valid, &key);
  // Keys 0, 1 and 2 made room for the three extra ones.
  EXPECT_EQ(key, 3);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "key queue full"), 1u);
}

// A press or release that finds the pointer queue locked past the wait is lost: the caller
// still gets 0, so the drop must show in the log, and the interpreter is woken all the same.
TEST(PointerQueue, LockedQueueDropsTheEventAndLogsIt) {
  vemtic::log::Capture capture(vemtic::log::Severity::warning);
  ContainerFixture f;
  semaphore* lock = f.container.GetMouseQueueLock();
  // The test holds the lock itself. The semaphore does not know its owner, so the push cannot get
  // it even from the same thread.
  ASSERT_EQ(semTake(lock, 0), 0);
  EXPECT_EQ(f.container.PushMouseEvent(PS_MOUSE_DOWN, 7, 8), 0u);
  ASSERT_EQ(semGive(lock), 0);
  EXPECT_EQ(f.container.MouseQueueSize(), 0u);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "pointer event 513 at (7, 8) dropped"), 1u);
  // The press was lost, yet the wake signal was still given.
  EXPECT_EQ(semTake(f.container.GetInterpreter()->GetWakeSemaphore(), 0), 0);

  // With the lock free again the next touch is queued and nothing more is logged.
  EXPECT_EQ(f.container.PushMouseEvent(PS_MOUSE_UP, 7, 8), 0u);
  EXPECT_EQ(f.container.MouseQueueSize(), 1u);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "dropped"), 1u);
}

// The same for a key: it is lost, the caller gets 0 and the log says so. A key wakes no one.
TEST(KeyQueue, LockedQueueDropsTheKeyAndLogsIt) {
  vemtic::log::Capture capture(vemtic::log::Severity::warning);
  ContainerFixture f;
  semaphore* lock = f.container.GetKeyQueueLock();
  ASSERT_EQ(semTake(lock, 0), 0);
  EXPECT_EQ(f.container.PushKey(65), 0u);
  ASSERT_EQ(semGive(lock), 0);
  EXPECT_EQ(f.container.KeyQueueSize(), 0u);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "key 65 dropped: key queue locked"), 1u);

  EXPECT_EQ(f.container.PushKey(66), 0u);
  bool_t valid = 0;
  uint8_t key = 0;
  f.container.GetKey(&valid, &key);
  EXPECT_EQ(valid, 1u);
  // Key 65 is gone for good: it is not kept and queued once the lock is free.
  EXPECT_EQ(key, 66);
  EXPECT_EQ(capture.Count(vemtic::log::Severity::warning, "dropped"), 1u);
}

TEST(KeyQueue, KeysComeOutInOrder) {
  ContainerFixture f;
  bool_t valid = 1;
  uint8_t key = 0;
  f.container.GetKey(&valid, &key);
  EXPECT_EQ(valid, 0u);
  for (uint8_t k : {7, 1, 200}) f.container.PushKey(k);
  std::vector<uint8_t> out;
  for (;;) {
    f.container.GetKey(&valid, &key);
    if (!valid) break;
    out.push_back(key);
  }
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 1, 200}));
}

// Three producers push while this thread takes events. x carries the producer's number and y its
// running count, so the consumer can check order per producer without assuming any order between
// them.
TEST(PointerQueue, ProducersAndConsumerOnSeveralThreads) {
  ContainerFixture f;
  constexpr int kPerThread = 300;
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([&, t] {
      for (int k = 0; k < kPerThread; ++k) {
        f.container.PushMouseEvent(PS_MOUSE_MOVE, t, k);
        f.container.PushMouseEvent(PS_MOUSE_DOWN, t, k);
        f.container.PushKey(static_cast<uint8_t>(t));
      }
    });
  }
  int taken = 0, keys = 0;
  // Starts at -1 so that a first count of 0 passes the check.
  std::vector<int> last(3, -1);
  // Ends once 900 presses and 900 keys have been taken, so the test relies on no event being
  // dropped.
  while (taken < 3 * kPerThread || keys < 3 * kPerThread) {
    bool_t valid = 0;
    int x = 0, y = 0;
    f.container.GetMouseDown(&valid, &x, &y);
    if (valid) {
      EXPECT_GT(y, last[x]);  // each producer's events stay in order
      last[x] = y;
      ++taken;
    }
    uint8_t key;
    f.container.GetKey(&valid, &key);
    if (valid) ++keys;
  }
  for (auto& p : producers) p.join();
  // The 900 moves left nothing behind, since moves are not queued.
  EXPECT_EQ(f.container.MouseQueueSize(), 0u);
}

}  // namespace
