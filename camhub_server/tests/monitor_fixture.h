#pragma once
// One camera seen by its monitor: a fake viewer, the hub's client of it, the shared update
// mutex and a ManualClock, so that periods and waits run at once and add up on the clock.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "camhub_server/camhub_monitor.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/clock.h"
#include "vemtic_test/temp_root.h"

namespace camhub::test {

class MonitorFixture : public ::testing::Test {
 protected:
  MonitorFixture() : scoped_clock_(clock_) {
    hub_.addClient(viewer_.port());
    monitor_ = std::make_unique<CamhubMonitor>(&hub_.getClient(0), 0, &update_mutex_);
    monitor_->setAddressLookup([](int index) -> std::optional<CameraAddress> {
      return CameraAddress{"192.168.2.50", static_cast<uint16_t>(1234 + index)};
    });
    WarmUp(client(), viewer_, 0);
  }
  QTXCameraClient& client() { return hub_.getClient(0); }
  int64_t ElapsedMs() const { return const_cast<vemtic::ManualClock&>(clock_).MonotonicNs() / 1000000; }
  template <typename State>
  bool In() const {
    return dynamic_cast<State*>(monitor_->state()) != nullptr;
  }
  std::size_t FlagCalls(InstrFlagType type) const {
    std::size_t n = 0;
    for (const Received& r : viewer_.Calls()) n += r.method == "Flag" && r.instr_type == type;
    return n;
  }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_;
  vemtic::ScopedClock scoped_clock_;
  FakeViewer viewer_;
  Camhub hub_;
  std::mutex update_mutex_;
  std::unique_ptr<CamhubMonitor> monitor_;
};

}  // namespace camhub::test
