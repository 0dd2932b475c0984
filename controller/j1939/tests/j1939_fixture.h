// A host run-time bound to the module's frame, fresh for every test, with the J1939 library's
// links and lists forgotten before and after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "all_receivers.h"
#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "pending_parts.h"

namespace j1939_test {

using Bytes = std::vector<uint8_t>;

inline Bytes DataOf(const ctl_host::CanFrame& f) { return Bytes(f.message.data, f.message.data + f.message.length); }

inline can_message_t Message(std::initializer_list<uint8_t> data) { return ctl_host::MakeFrame(0, data).message; }

class J1939Test : public ::testing::Test {
 protected:
  // Before any context of a derived fixture is reset (and linked).
  J1939Test() {
    j1939_testing::ForgetLibraryState();
    pending_j1939_log.count = 0;
  }
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->ClearCalls();
  }
  void TearDown() override {
    rt_.reset();
    j1939_testing::ForgetLibraryState();
  }

  ctl_host::HostRuntime& rt() { return *rt_; }
  ctl_host::CanBus& bus() { return rt_->Can(); }
  const std::vector<ctl_host::CanFrame>& Sent(int line = 1) { return rt_->Can().SentOn(line); }
  // The calls that reached the module's stand-ins, oldest first.
  std::vector<pending_j1939_call_t> Pending() const {
    return std::vector<pending_j1939_call_t>(pending_j1939_log.call,
                                             pending_j1939_log.call + pending_j1939_log.count);
  }
  const std::string& Dir() const { return dir_.path(); }

 private:
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

}  // namespace j1939_test
