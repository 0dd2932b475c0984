/*
 * Checks work handed to an interpreter thread through a queue. A caller adds an executer and
 * waits; RunAll on the interpreter normally runs it, and if no pass comes within 250 ms the
 * waiting caller runs it itself. Whichever side gets there, each queueing must lead to exactly one
 * run.
 */
#include "vemtic_engine/SafeExecuter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "display_std_lib/clock.h"
#include "vemtic_test/stepping_clock.h"

namespace {

// Remembers how often and on which thread it ran. The thread id is not atomic, so tests read it
// only after the run has finished.
struct Counting : SafeExecuter {
  uint32_t execute() override {
    ++runs;
    ran_on = std::this_thread::get_id();
    return result;
  }
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  uint32_t result = 0;
};

TEST(SafeExecuter, RunsOnTheInterpreterWithinOneFrame) {
  SafeExecuterQueue queue;
  Counting work;
  work.result = 9;
  queue.Add(&work);
  std::atomic<bool> stop{false};
  std::thread::id interpreter_id;
  std::thread interpreter([&] {
    interpreter_id = std::this_thread::get_id();
    while (!stop) {
      queue.RunAll();  // one frame every 20 ms
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Zero and not 9: Wait gives back the work's own result only when the caller ran it, as the next
  // test shows.
  EXPECT_EQ(work.Wait(), 0u);  // the interpreter ran it: its result stays there
  stop = true;
  interpreter.join();
  EXPECT_EQ(work.runs, 1);
  EXPECT_EQ(work.ran_on, interpreter_id);
}

TEST(SafeExecuter, CallerRunsItWhenNoFrameComes) {
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock scoped(clock);
  SafeExecuterQueue queue;
  Counting work;
  work.result = 5;
  queue.Add(&work);
  EXPECT_EQ(work.Wait(), 5u);
  // The caller gave the interpreter its 250 ms first.
  EXPECT_EQ(clock.Waits(), (std::vector<vemtic::test::SteppingClock::Wait>{{250, false}}));
  EXPECT_EQ(work.runs, 1);
  EXPECT_EQ(work.ran_on, std::this_thread::get_id());
  EXPECT_EQ(queue.Count(), 0u);
  queue.RunAll();  // a later frame does not run it again
  EXPECT_EQ(work.runs, 1);
}

TEST(SafeExecuter, AddingTwiceKeepsOneEntryAndDestructionUnlists) {
  SafeExecuterQueue queue;
  auto work = std::make_unique<Counting>();
  queue.Add(work.get());
  queue.Add(work.get());
  EXPECT_EQ(queue.Count(), 1u);
  EXPECT_EQ(work->GetQueue(), &queue);
  // Destruction takes the executer off the queue, so the later RunAll cannot reach freed memory.
  work.reset();
  EXPECT_EQ(queue.Count(), 0u);
  queue.RunAll();
}

TEST(SafeExecuter, ReusedExecuterRunsOncePerQueueing) {
  SafeExecuterQueue queue;
  Counting work;
  for (int k = 1; k <= 3; ++k) {
    // Rearm comes before each queueing, so that an executer which has already run can run again.
    work.Rearm();
    queue.Add(&work);
    queue.RunAll();
    EXPECT_EQ(work.runs, k);
  }
  EXPECT_EQ(work.IsDone(), 1u);
}

TEST(SafeExecuter, ExactlyOnceUnderContention) {
  // Frames come at random moments close to the 250 ms limit, so some executers are run by
  // the interpreter and some by their callers, with passes racing the callers' fall-back.
  SafeExecuterQueue queue;
  std::atomic<bool> stop{false};
  std::thread interpreter([&] {
    while (!stop) {
      queue.RunAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(245));
    }
  });
  constexpr int kCallers = 8;
  constexpr int kRounds = 6;
  std::vector<std::thread> callers;
  std::atomic<int> total_runs{0};
  std::atomic<int> failures{0};
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int r = 0; r < kRounds; ++r) {
        Counting work;
        queue.Add(&work);
        // Spreads the callers over 0 to 39 ms: caller 3 in round 2 sleeps (21 + 26) % 40 = 7 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds((c * 7 + r * 13) % 40));
        work.Wait();
        if (work.runs != 1) ++failures;
        total_runs += work.runs;
      }
    });
  }
  for (auto& t : callers) t.join();
  stop = true;
  interpreter.join();
  EXPECT_EQ(failures, 0);
  // 8 callers with 6 rounds each make 48 runs. The total alone could hide a lost run behind a
  // double one, hence the failure count per executer.
  EXPECT_EQ(total_runs, kCallers * kRounds);
}

}  // namespace
