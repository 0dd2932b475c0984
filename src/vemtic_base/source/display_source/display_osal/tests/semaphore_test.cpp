/*
 * Checks the semaphore calls and their osal_ forms: recursion and ownership of the mutex kind,
 * counting of the binary kind, time-outs, null pointers and the scoped SemHolder. Time limits are
 * milliseconds, where 0 polls and -1 waits without end. Where ownership or blocking matters a
 * second thread makes the call and is joined before its result is read. Result variables start at
 * 99, which no expectation accepts, so a call that did not run cannot pass as a success or as a
 * time-out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "display_osal/display_osal.h"
#include "timing.h"

using osal_test::ElapsedMs;
using osal_test::kAtOnceMs;
using osal_test::kSlackMs;

namespace {

// unique_ptr does not call its deleter for a null pointer, so a SemPtr left empty by a failed
// create makes no semDelete call.
struct SemDeleter {
  void operator()(semaphore* s) const { semDelete(s); }
};
using SemPtr = std::unique_ptr<semaphore, SemDeleter>;

// The owner's own take succeeds whether the mutex is held once, twice or not at all, so the
// nesting can be seen from another thread alone.
TEST(Semaphore, MutexIsRecursiveAndMustBeGivenOncePerTake) {
  SemPtr m(semMCreate(0));
  ASSERT_EQ(semTake(m.get(), 0), 0);
  ASSERT_EQ(semTake(m.get(), 0), 0);  // the owner takes again at once

  // The join comes before the return, which keeps the captured rc and timeout alive for the
  // thread. A successful probe gives the mutex back from the thread that took it, since a give
  // from elsewhere would not release it.
  auto other_take = [&](int timeout) {
    int rc = 99;
    std::thread t([&] {
      rc = semTake(m.get(), timeout);
      if (rc == 0) semGive(m.get());
    });
    t.join();
    return rc;
  };
  EXPECT_EQ(other_take(0), -1);
  EXPECT_EQ(semGive(m.get()), 0);
  EXPECT_EQ(other_take(0), -1) << "one give of two takes must not release the mutex";
  EXPECT_EQ(semGive(m.get()), 0);
  EXPECT_EQ(other_take(0), 0);
}

// A give by a thread that is not the owner still returns 0, so the return code does not tell
// whether the mutex came free; the take that follows it does.
TEST(Semaphore, MutexGiveOfAnotherThreadDoesNotRelease) {
  SemPtr m(semMCreate(0));
  ASSERT_EQ(semTake(m.get(), -1), 0);
  int give_rc = 99, take_rc = 99;
  std::thread t([&] {
    give_rc = semGive(m.get());
    take_rc = semTake(m.get(), 0);
  });
  t.join();
  EXPECT_EQ(give_rc, 0);
  EXPECT_EQ(take_rc, -1);
  EXPECT_EQ(semGive(m.get()), 0);
}

TEST(Semaphore, MutexTimedTakeWaitsForTheOwner) {
  SemPtr m(semMCreate(0));
  ASSERT_EQ(semTake(m.get(), -1), 0);
  int rc = 99;
  long waited = 0;
  std::thread t([&] { waited = ElapsedMs([&] { rc = semTake(m.get(), 30); }); });
  t.join();
  EXPECT_EQ(rc, -1);
  // ElapsedMs cuts to whole milliseconds, so a measured wait of 29.9 ms reads as 29; the bound
  // leaves room for that.
  EXPECT_GE(waited, 29);
  EXPECT_LT(waited, 30 + kSlackMs);

  std::atomic<bool> got{false};
  std::thread waiter([&] {
    if (semTake(m.get(), -1) == 0) {
      got = true;
      semGive(m.get());
    }
  });
  // A waiter that starts late cannot break the next check, because this thread holds the mutex
  // until the give below.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());
  semGive(m.get());
  waiter.join();
  EXPECT_TRUE(got.load());
}

// Gives add up instead of stopping at full: the count goes 0, 1, 2, then two takes bring it back
// to 0 and the third fails at once.
TEST(Semaphore, BinaryCountsEveryGive) {
  SemPtr b(semBCreate(0, 0));
  EXPECT_EQ(semGive(b.get()), 0);
  EXPECT_EQ(semGive(b.get()), 0);
  EXPECT_EQ(semTake(b.get(), 0), 0);
  EXPECT_EQ(semTake(b.get(), 0), 0);
  long ms = ElapsedMs([&] { EXPECT_EQ(semTake(b.get(), 0), -1); });
  EXPECT_LT(ms, kAtOnceMs);
}

TEST(Semaphore, BinaryInitialState) {
  // Only an initial value of 1 starts full. A 2 does not mean two passes: it starts empty, just
  // like 0 and -1.
  struct Case {
    int initial;
    int first_take;
  } cases[] = {{1, 0}, {0, -1}, {2, -1}, {-1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.initial);
    SemPtr b(semBCreate(0, c.initial));
    EXPECT_EQ(semTake(b.get(), 0), c.first_take);
    EXPECT_EQ(semTake(b.get(), 0), -1);
  }
}

TEST(Semaphore, BinaryTimedTakeRunsToItsDeadline) {
  SemPtr b(semBCreate(0, 0));
  int rc = 99;
  long ms = ElapsedMs([&] { rc = semTake(b.get(), 50); });
  EXPECT_EQ(rc, -1);
  EXPECT_GE(ms, 49);
  EXPECT_LT(ms, 50 + kSlackMs);
}

TEST(Semaphore, BinaryTakeWithoutLimitReturnsWhenAnotherThreadGives) {
  SemPtr b(semBCreate(0, 0));
  std::atomic<bool> given{false};
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The flag is set before the give, so a take woken by that give must find it true; the other
    // order would be a race.
    given = true;
    semGive(b.get());
  });
  int rc = 99;
  long ms = ElapsedMs([&] { rc = semTake(b.get(), -1); });
  // This has to be read before the join, after which the flag would be true however early the take
  // had returned.
  EXPECT_TRUE(given.load()) << "the take passed before the give";
  giver.join();
  EXPECT_EQ(rc, 0);
  EXPECT_LT(ms, kSlackMs);
}

TEST(Semaphore, BinaryTimedTakeSucceedsWhenGivenDuringTheWait) {
  SemPtr b(semBCreate(0, 0));
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    semGive(b.get());
  });
  // The limit is far above the 10 ms delay, so a slow machine does not turn this into a time-out.
  EXPECT_EQ(semTake(b.get(), 5000), 0);
  giver.join();
}

TEST(Semaphore, NullPointersNeverCrash) {
  EXPECT_EQ(semDelete(nullptr), 0x3D0065);
  EXPECT_EQ(osal_sem_delete(nullptr), 0x3D0065);
  EXPECT_EQ(semTake(nullptr, 0), -1);
  EXPECT_EQ(semGive(nullptr), -1);
  EXPECT_EQ(osal_sem_take(nullptr, -1), -1);
  EXPECT_EQ(osal_sem_give(nullptr), -1);
  EXPECT_EQ(osal_sem_create(nullptr, 0), -1);
  // Leaving the scope is part of the check: the holder was asked to release, yet its destructor
  // must cope with the null semaphore.
  SemHolder hold(nullptr, -1, true, true);
  EXPECT_TRUE(hold.TakeFailed());
}

TEST(Semaphore, OsalCallsCreateAMutex) {
  semaphore* s = nullptr;
  ASSERT_EQ(osal_sem_create(&s, 0), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(dynamic_cast<VxWorksSemaphoreMutex*>(s), nullptr);
  EXPECT_EQ(osal_sem_take(s, 0), 0);
  EXPECT_EQ(osal_sem_take(s, 0), 0);
  EXPECT_EQ(osal_sem_give(s), 0);
  EXPECT_EQ(osal_sem_give(s), 0);
  EXPECT_EQ(osal_sem_delete(s), 0);
}

// An unsupported option costs a message on stderr but the semaphore is still created, and the
// binary one keeps its initial value of 1.
TEST(Semaphore, UnsupportedOptionsAreReportedAndIgnored) {
  testing::internal::CaptureStderr();
  SemPtr m(semMCreate(4));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "semMCreate does not support options beside '0'\n");
  EXPECT_EQ(semTake(m.get(), 0), 0);
  EXPECT_EQ(semGive(m.get()), 0);

  testing::internal::CaptureStderr();
  SemPtr b(semBCreate(1, 1));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("semBCreate"), std::string::npos);
  EXPECT_EQ(semTake(b.get(), 0), 0);
}

// The third holder argument asks for the release on exit and the fourth for the take on entry. The
// count runs 1, 0 while held, 1 after the scope, then 0 from the plain take; the failed holder
// must leave it at 0.
TEST(Semaphore, HolderGivesBackOnlyWhatItHolds) {
  SemPtr b(semBCreate(0, 1));
  {
    SemHolder hold(b.get(), -1, true, true);
    EXPECT_FALSE(hold.TakeFailed());
    EXPECT_EQ(semTake(b.get(), 0), -1);  // held
  }
  EXPECT_EQ(semTake(b.get(), 0), 0);  // given back
  {
    SemHolder hold(b.get(), 10, true, true);
    EXPECT_TRUE(hold.TakeFailed());
  }
  EXPECT_EQ(semTake(b.get(), 0), -1) << "a failed take must not give";
  {
    SemHolder keep(b.get(), -1, false, false);
    EXPECT_FALSE(keep.TakeFailed());
  }
  // No take asked for, release asked for: the holder gives on exit.
  { SemHolder release(b.get(), -1, true, false); }
  EXPECT_EQ(semTake(b.get(), 0), 0);
}

}  // namespace

namespace {

// Both kinds serve as a mutex: no two threads are ever inside at once and no pass is lost.
TEST(Semaphore, MutualExclusionUnderContention) {
  struct Case {
    const char* kind;
    semaphore* sem;
  } cases[] = {{"mutex", semMCreate(0)}, {"binary", semBCreate(0, 1)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SemPtr owner(c.sem);
    // These are plain variables on purpose of the check: the semaphore is their sole guard, so a
    // broken lock can show as a lost update or as two threads inside.
    int inside = 0, max_inside = 0;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 2000; ++i) {
          if (t % 2 == 0) {
            SemHolder hold(c.sem);
            max_inside = std::max(max_inside, ++inside);
            ++counter;
            --inside;
          } else {
            // A time-out here is no failure, just another try, so each odd thread still completes
            // its 2000 passes and the total comes to 4 x 2000 = 8000.
            while (semTake(c.sem, 50) != 0) {
            }
            max_inside = std::max(max_inside, ++inside);
            ++counter;
            --inside;
            semGive(c.sem);
          }
        }
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(max_inside, 1);
  }
}

}  // namespace
