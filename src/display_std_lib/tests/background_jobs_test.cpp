// Jobs that their owner joins: the owner's end waits for them, and a job may start or join jobs
// of the same owner.
#include "display_std_lib/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace {

// An owner whose jobs write into it: without the join at its end, the write after the gate
// opens lands in freed memory.
struct Owner {
  std::atomic<int> writes{0};
  vemtic::BackgroundJobs jobs;
};

TEST(BackgroundJobs, TheOwnersEndWaitsForEveryJob) {
  for (int count : {1, 3, 8}) {
    SCOPED_TRACE(count);
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    auto owner = std::make_unique<Owner>();
    Owner* seen = owner.get();
    for (int k = 0; k < count; ++k) {
      ASSERT_TRUE(owner->jobs.Run([seen, open] {
        open.wait();
        seen->writes.fetch_add(1);
      }));
    }
    EXPECT_EQ(owner->jobs.Pending(), static_cast<size_t>(count));
    EXPECT_EQ(owner->jobs.Running(), static_cast<size_t>(count));
    gate.set_value();
    owner->jobs.Join();
    EXPECT_EQ(owner->writes.load(), count);
    EXPECT_EQ(owner->jobs.Pending(), 0u);
    // Once more without Join: the destructor waits.
    std::promise<void> again;
    std::shared_future<void> later = again.get_future().share();
    ASSERT_TRUE(owner->jobs.Run([seen, later] {
      later.wait();
      seen->writes.fetch_add(1);
    }));
    again.set_value();
    owner.reset();
  }
}

TEST(BackgroundJobs, AJobStartsAndJoinsJobsOfItsOwner) {
  Owner owner;
  std::promise<void> finished;
  ASSERT_TRUE(owner.jobs.Run([&owner, &finished] {
    ASSERT_TRUE(owner.jobs.Run([&owner] { owner.writes.fetch_add(1); }));
    // Waits for the inner job and passes over itself.
    owner.jobs.Join();
    EXPECT_EQ(owner.writes.load(), 1);
    finished.set_value();
  }));
  finished.get_future().wait();
  owner.jobs.Join();
  EXPECT_EQ(owner.jobs.Pending(), 0u);
}

}  // namespace
