// CamhubMonitor and its offline and online states against a fake viewer: the ready flag, the
// exact "yes", the periods, the two request flags and the life of the state objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "camhub_server/cam_state_update.h"
#include "display_std_lib/logging.h"
#include "monitor_fixture.h"

namespace {

using camhub::CamStateOffline;
using camhub::CamStateOnline;
using camhub::CamStateUpdate;
using vemtic::log::Capture;
using vemtic::log::Severity;

class Monitor : public camhub::test::MonitorFixture {};

TEST_F(Monitor, NewMonitorIsOfflineWithPeriod1000AndNoRequests) {
  EXPECT_TRUE(In<CamStateOffline>());
  EXPECT_EQ(monitor_->period(), 1000);
  EXPECT_FALSE(monitor_->isUpdateRequested());
  EXPECT_FALSE(monitor_->isUpdateAll());
  // The addresses are compared: the monitor must work on the fixture's own client, and below on
  // its own mutex, not on copies.
  EXPECT_EQ(monitor_->getClient(), &client());
  EXPECT_EQ(monitor_->getIndex(), 0);
  EXPECT_EQ(monitor_->getUpdateMutex(), &update_mutex_);
}

TEST_F(Monitor, WithoutReadyFlagItStaysOfflineAndStepsOnceASecond) {
  Capture log;
  for (int i = 0; i < 3; ++i) {
    monitor_->step();
    EXPECT_TRUE(In<CamStateOffline>());
    EXPECT_EQ(monitor_->period(), 1000);
  }
  EXPECT_EQ(log.Count(Severity::info, "Camera 0: CAMERA STATE OFFLINE"), 3u);
  EXPECT_EQ(log.Count(Severity::debug, "Camera 0: Camera app not yet ready"), 3u);
  // The ready flag is checked before any request, so a viewer that is not ready is never asked.
  EXPECT_TRUE(viewer_.Calls().empty());
}

TEST_F(Monitor, OnlyTheExactYesBringsTheCameraOnline) {
  camhub::test::CreateReadyFlag(0);
  Capture log;
  // Near misses in case and spacing, and an empty answer, all count as not online. With the flag
  // present the monitor asks again after 250 rather than 1000.
  for (const char* answer : {"no", "Yes", "yes ", " yes", "YES", ""}) {
    viewer_.SetFlagText(IS_ONLINE, answer);
    monitor_->step();
    EXPECT_TRUE(In<CamStateOffline>()) << answer;
    EXPECT_EQ(monitor_->period(), 250) << answer;
  }
  // A failed request is treated like a wrong answer: the monitor stays offline, keeps the short
  // period and only writes a debug line.
  viewer_.Script("Flag", camhub::test::Act::kTypeZero);
  monitor_->step();
  EXPECT_TRUE(In<CamStateOffline>());
  EXPECT_EQ(monitor_->period(), 250);
  EXPECT_TRUE(log.Contains(Severity::debug, "Camera 0: CamStateOffline: get is online failed"));

  viewer_.SetFlagText(IS_ONLINE, "yes");
  monitor_->step();
  EXPECT_TRUE(In<CamStateOnline>());
  // Coming online raises the update request by itself and sets the period to 0, so the first
  // update follows without a wait.
  EXPECT_TRUE(monitor_->isUpdateRequested());
  EXPECT_EQ(monitor_->period(), 0);
  // Every question was a plain IS_ONLINE for the monitor's camera.
  for (const auto& call : viewer_.Calls()) {
    EXPECT_EQ(call.instr_type, IS_ONLINE);
    EXPECT_FALSE(call.force);
    EXPECT_EQ(call.camera_index, 0);
  }
}

TEST_F(Monitor, OnlineWaitsForARequestAndThenMovesToTheUpdate) {
  // Placing the state directly skips the step from offline, which is what raises the update
  // request. The monitor therefore has nothing to do and idles at 1000.
  monitor_->setState(std::make_unique<CamStateOnline>(monitor_.get()));
  monitor_->step();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_EQ(monitor_->period(), 1000);

  monitor_->setUpdateRequested(true);
  monitor_->setUpdateAll(true);
  monitor_->step();
  EXPECT_TRUE(In<CamStateUpdate>());
  EXPECT_EQ(monitor_->period(), 0);
  // The online state clears both flags as it hands over, so one request leads to one update.
  EXPECT_FALSE(monitor_->isUpdateRequested());
  EXPECT_FALSE(monitor_->isUpdateAll());
}

TEST_F(Monitor, UpdateAllWaitsUntilTheCameraComesOnline) {
  monitor_->setUpdateAll(true);
  monitor_->step();  // no ready flag
  // An update of everything asked for while offline must survive both the offline step and the
  // change to online. Only the step out of the online state uses it up.
  EXPECT_TRUE(monitor_->isUpdateAll());
  camhub::test::CreateReadyFlag(0);
  viewer_.SetFlagText(IS_ONLINE, "yes");
  monitor_->step();
  EXPECT_TRUE(In<CamStateOnline>());
  EXPECT_TRUE(monitor_->isUpdateAll());
  monitor_->step();
  EXPECT_TRUE(In<CamStateUpdate>());
  EXPECT_FALSE(monitor_->isUpdateAll());
  EXPECT_FALSE(monitor_->isUpdateRequested());
}

// A state that replaces itself on every step and counts the live objects of its kind; it
// touches its own fields after setState, which must still be alive.
class Relay : public camhub::CameraState {
 public:
  explicit Relay(camhub::CamhubMonitor* monitor) : CameraState(monitor) { ++alive; }
  ~Relay() override { --alive; }
  void Operate() override {
    // Replaces the object whose method is still running. The monitor has to keep the old object
    // until Operate returns, because the next two lines use its count_ and monitor_.
    monitor_->setState(std::make_unique<Relay>(monitor_));
    // Each object starts counting at 0, so the result is 1 as long as no object is stepped twice.
    steps_taken = ++count_;
    monitor_->setPeriod(count_);
  }
  static inline int alive = 0;
  static inline int steps_taken = 0;

 private:
  int count_ = 0;
};

TEST_F(Monitor, AReplacedStateLivesUntilItsStepHasEndedAndOneStateRemains) {
  monitor_->setState(std::make_unique<Relay>(monitor_.get()));
  monitor_->step();  // the offline state is replaced outside any step, then the relay steps
  for (int i = 0; i < 5; ++i) {
    monitor_->step();
    // The replaced object must be gone once step has returned: 2 here would mean that old states
    // pile up.
    EXPECT_EQ(Relay::alive, 1);
    EXPECT_EQ(Relay::steps_taken, 1);
  }
  // The monitor owns its last state, so destroying it brings the count to 0.
  monitor_.reset();
  EXPECT_EQ(Relay::alive, 0);
}

TEST_F(Monitor, RunStepsUntilStoppedAndSleepsThePeriodOnTheClock) {
  // Capture starts before the thread, so no step is missed in the count.
  Capture log;
  std::thread thread([this] { monitor_->run(); });
  while (log.Count(Severity::debug, "Camera app not yet ready") < 5) std::this_thread::yield();
  monitor_->stop();
  thread.join();
  // Counted after the join, when the number can no longer change. The thread may pass five steps
  // before the stop takes effect, so the expected time follows from the count: 7 steps must give
  // exactly 7000.
  const std::size_t steps = log.Count(Severity::info, "CAMERA STATE OFFLINE");
  EXPECT_GE(steps, 5u);
  EXPECT_EQ(ElapsedMs(), static_cast<int64_t>(steps) * 1000);
}

}  // namespace
