/*
 * Exercises the process-wide task table and the event bits that belong to a task. The main thread
 * has an entry before main runs, so tests that change its state put it back, and other threads
 * free their entries before they end. Pending events outlive a test, which is why those that
 * receive on the main thread begin with DrainEvents. Calls that may end their caller run through
 * RunOnPthread, so that the thread of the test runner survives.
 */
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "display_osal/display_osal.h"
#include "timing.h"

using osal_test::ElapsedMs;
using osal_test::kAtOnceMs;
using osal_test::kSlackMs;

namespace {

// Must not match a live task. The main thread's id is its process id, and Linux keeps those far
// below this value.
constexpr int kUnknownTask = 0x7FFFFFF0;

// Runs a body on a plain POSIX thread (the task calls may end it with pthread_exit).
void RunOnPthread(std::function<void()> body) {
  pthread_t th;
  auto* fn = new std::function<void()>(std::move(body));
  // A failed ASSERT leaves the helper here, so the join below runs only for a thread that was
  // started.
  ASSERT_EQ(pthread_create(
                &th, nullptr,
                [](void* arg) -> void* {
                  // The thread takes over the heap copy of the body. With glibc, pthread_exit
                  // unwinds the stack, so the copy is freed even when the body ends the thread
                  // early.
                  std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(arg));
                  (*f)();
                  return nullptr;
                },
                fn),
            0);
  // Callers capture their locals by reference, so the helper must not return while the body can
  // still run.
  pthread_join(th, nullptr);
}

// Fresh event state for the calling (main) thread.
void DrainEvents() {
  // Clearing bits alone is not enough, since a send also leaves a pass that lets a later receive
  // through. Receives for no bits with no waiting time use up such passes until one fails.
  eventClear();
  uint32_t r;
  while (eventReceive(0, EVENTS_WAIT_ALL, 0, &r) == 0) {
  }
  eventClear();
}

TEST(Tasks, MainThreadIsRegisteredBeforeMain) {
  EXPECT_EQ(taskIdSelf(), static_cast<int>(getpid()));
  EXPECT_EQ(taskNameToId("main-thread"), taskIdSelf());
  EXPECT_EQ(taskIdVerify(taskIdSelf()), 0);
  EXPECT_EQ(taskStateGet(taskIdSelf()), OSAL_TASK_READY);
}

// Failures are reported in different ways: the verify, resume and suspend calls return -1 and set
// errno, the name look-up returns -1 without touching errno, and the state is 0. eventSend returns
// 0 even for an unknown id, so a sender cannot learn that nobody was there.
TEST(Tasks, UnknownIdsAndNames) {
  errno = 0;
  EXPECT_EQ(taskNameToId("no-such-task"), -1);
  EXPECT_EQ(taskNameToId("Main-Thread"), -1);  // exact, case-sensitive
  EXPECT_EQ(taskNameToId(nullptr), -1);
  EXPECT_EQ(errno, 0) << "taskNameToId leaves errno alone";

  // taskSuspend(0) cannot join this table, because it ends the calling thread instead of returning
  // -1.
  struct Case {
    const char* call;
    std::function<int()> run;
  } cases[] = {
      {"taskIdVerify", [] { return taskIdVerify(kUnknownTask); }},
      {"taskResume", [] { return taskResume(kUnknownTask); }},
      {"taskSuspend", [] { return taskSuspend(kUnknownTask); }},
      {"taskIdVerify(0)", [] { return taskIdVerify(0); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Without the reset, the errno left by the preceding case would satisfy the check.
    errno = 0;
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(errno, OSAL_UNKNOWN_OBJECT);
  }
  EXPECT_EQ(taskStateGet(kUnknownTask), 0);
  EXPECT_EQ(taskStateGet(0), 0);
  EXPECT_EQ(eventSend(kUnknownTask, 0x1), 0);
  EXPECT_EQ(eventSend(0, 0x1), 0);
}

TEST(Tasks, SuspendAndResumeAreBookkeeping) {
  const int self = taskIdSelf();
  EXPECT_EQ(taskSuspend(self), 0);
  EXPECT_EQ(taskStateGet(self), OSAL_TASK_SUSPENDED);  // still running to read it
  EXPECT_EQ(taskResume(self), 0);
  EXPECT_EQ(taskStateGet(self), OSAL_TASK_READY);
}

TEST(Events, AllOfTheBitsMustBePending) {
  DrainEvents();
  const int self = taskIdSelf();
  uint32_t received = 0xFFFF;
  ASSERT_EQ(eventSend(self, 0x1), 0);
  // One send came in, so the receive gets past its wait, finds 0x1 without 0x2 and writes 0. That
  // differs from a wait that runs out, which leaves received untouched.
  EXPECT_EQ(eventReceive(0x3, EVENTS_WAIT_ALL, 0, &received), -1);
  EXPECT_EQ(received, 0u);
  // 0x1 stayed pending: with 0x2 added the same receive passes.
  ASSERT_EQ(eventSend(self, 0x2), 0);
  EXPECT_EQ(eventReceive(0x3, EVENTS_WAIT_ALL, 0, &received), 0);
  EXPECT_EQ(received, 0x3u);
}

TEST(Events, AnyOfTheBitsDropsOrKeepsTheRest) {
  DrainEvents();
  const int self = taskIdSelf();
  uint32_t received = 0;

  ASSERT_EQ(eventSend(self, 0x5), 0);
  // Of the pending 0x5 the mask 0x3 picks 0x1. The unwanted 0x4 is dropped along with it, as
  // EVENTS_KEEP_UNWANTED is not given.
  EXPECT_EQ(eventReceive(0x3, EVENTS_WAIT_ANY, 0, &received), 0);
  EXPECT_EQ(received, 0x1u);
  // The empty send lets the next receive past its wait, so its -1 shows that the bit is gone and
  // not merely that no send arrived.
  ASSERT_EQ(eventSend(self, 0), 0);  // one more pass, no new bits
  EXPECT_EQ(eventReceive(0x4, EVENTS_WAIT_ANY, 0, &received), -1) << "0x4 must have been dropped";

  DrainEvents();
  ASSERT_EQ(eventSend(self, 0x5), 0);
  EXPECT_EQ(eventReceive(0x3, EVENTS_WAIT_ANY | EVENTS_KEEP_UNWANTED, 0, &received), 0);
  EXPECT_EQ(received, 0x1u);
  ASSERT_EQ(eventSend(self, 0), 0);
  EXPECT_EQ(eventReceive(0x4, EVENTS_WAIT_ANY, 0, &received), 0);
  EXPECT_EQ(received, 0x4u);
}

TEST(Events, ClearDropsPendingBits) {
  DrainEvents();
  const int self = taskIdSelf();
  uint32_t received = 0;
  ASSERT_EQ(eventSend(self, 0x8), 0);
  EXPECT_EQ(eventClear(), 0);
  EXPECT_EQ(eventReceive(0x8, EVENTS_WAIT_ANY, 0, &received), -1);
}

TEST(Events, ReceiveTimeOuts) {
  DrainEvents();
  uint32_t received = 0x77;
  long ms = ElapsedMs([&] { EXPECT_EQ(eventReceive(0x1, EVENTS_WAIT_ANY, 0, &received), -1); });
  EXPECT_LT(ms, kAtOnceMs);
  EXPECT_EQ(received, 0x77u) << "a failed wait does not write received";
  ms = ElapsedMs([&] { EXPECT_EQ(eventReceive(0x1, EVENTS_WAIT_ANY, 30, &received), -1); });
  EXPECT_GE(ms, 29);
  EXPECT_LT(ms, 30 + kSlackMs);

  // The id is fetched here because taskIdSelf inside the sender would ask about the sender thread.
  const int self = taskIdSelf();
  std::thread sender([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    eventSend(self, 0x10);
  });
  EXPECT_EQ(eventReceive(0x10, EVENTS_WAIT_ANY, -1, &received), 0);
  EXPECT_EQ(received, 0x10u);
  sender.join();
}

TEST(Events, UnregisteredThreadsCannotReceive) {
  // Both codes start at 0, the opposite of the expected -1, so a call that did not run fails the
  // test.
  int receive_rc = 0, clear_rc = 0;
  uint32_t received = 0x55;
  std::thread t([&] {
    receive_rc = eventReceive(0x1, EVENTS_WAIT_ANY, 0, &received);
    clear_rc = eventClear();
  });
  t.join();
  EXPECT_EQ(receive_rc, -1);
  EXPECT_EQ(clear_rc, -1);
  EXPECT_EQ(received, 0x55u);
}

TEST(Events, RegisteredWorkerWakesOnSend) {
  std::atomic<int> worker_id{0};
  std::atomic<uint32_t> got{0};
  std::thread worker([&] {
    // The id is published after registration is complete. The main thread spins until it is
    // nonzero, so the send cannot come before the entry exists.
    worker_id = osal_task_register("event-worker");
    uint32_t r = 0;
    // The limit ends the test with got at 0 if the wake-up is lost, where an endless wait would
    // hang. Of the 0x6 sent, the mask 0x2 lets just 0x2 through.
    if (eventReceive(0x2, EVENTS_WAIT_ANY, 5000, &r) == 0) got = r;
    osal_task_unregister();
  });
  while (worker_id == 0) std::this_thread::yield();
  EXPECT_EQ(taskNameToId("event-worker"), worker_id.load());
  EXPECT_EQ(eventSend(worker_id, 0x6), 0);
  worker.join();
  EXPECT_EQ(got.load(), 0x2u);
  EXPECT_EQ(taskNameToId("event-worker"), -1);
}

TEST(Tasks, RegistrationKeepsOneEntryPerThreadAndCutsLongNames) {
  RunOnPthread([] {
    std::string long_name(100, 'n');
    int id = osal_task_register(long_name.c_str());
    EXPECT_EQ(id, taskIdSelf());
    // A second registration returns the existing id and keeps the first name, which the look-up
    // below still finds, cut from 100 to 63 characters.
    EXPECT_EQ(osal_task_register("other"), id);
    EXPECT_EQ(taskNameToId(std::string(63, 'n').c_str()), id);
    EXPECT_EQ(osal_task_unregister(), 0);
    EXPECT_EQ(osal_task_unregister(), -1);
  });
}

// Deleting the own id does not return, so the flag after it stays false. Deleting an unknown id
// returns -1 and the thread carries on.
TEST(Tasks, DeleteFreesTheEntryAndEndsTheCallingThread) {
  std::atomic<bool> after_delete{false};
  std::atomic<int> id{0};
  RunOnPthread([&] {
    id = osal_task_register("doomed");
    taskDelete(id);
    after_delete = true;
  });
  EXPECT_FALSE(after_delete.load());
  EXPECT_EQ(taskNameToId("doomed"), -1);
  EXPECT_EQ(taskIdVerify(id), -1);

  std::atomic<bool> went_on{false};
  RunOnPthread([&] {
    errno = 0;
    EXPECT_EQ(taskDelete(kUnknownTask), -1);
    EXPECT_EQ(errno, OSAL_UNKNOWN_OBJECT);
    went_on = true;
  });
  EXPECT_TRUE(went_on.load());
}

// Id 0 stands for the caller and ends it, removing its entry, whereas suspending the own id by
// number just changes the recorded state.
TEST(Tasks, SuspendOfIdZeroEndsTheCallingThread) {
  std::atomic<bool> after{false};
  RunOnPthread([&] {
    osal_task_register("self-suspender");
    taskSuspend(0);
    after = true;
  });
  EXPECT_FALSE(after.load());
  EXPECT_EQ(taskNameToId("self-suspender"), -1);
  EXPECT_EQ(taskNameToId("main-thread"), taskIdSelf());
}

TEST(Tasks, TableHoldsOneHundredAndOneTasks) {
  // The main thread occupies one entry, so with a table of 101 there are 101 threads for 100
  // places, and exactly one is refused.
  constexpr int kThreads = OSAL_MAX_TASKS;  // one more than the free entries
  std::atomic<int> registered{0}, refused{0}, done{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string name = "t" + std::to_string(i);
      int id = osal_task_register(name.c_str());
      if (id > 0) ++registered; else ++refused;
      // Counted after the outcome is known. The threads then keep their entries until release is
      // set, as an entry freed early could be reused and no thread refused.
      ++done;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (id > 0) osal_task_unregister();
    });
  }
  while (done < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(registered.load(), OSAL_MAX_TASKS - 1);
  EXPECT_EQ(refused.load(), 1);
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(taskNameToId("main-thread"), taskIdSelf());
}

}  // namespace
