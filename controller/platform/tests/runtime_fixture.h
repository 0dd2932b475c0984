// A host run-time bound to the module's frame, fresh for every test, with the
// call log cleared after binding.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace ctl_test {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->ClearCalls();
  }
  void TearDown() override { rt_.reset(); }

  ctl_host::HostRuntime& rt() { return *rt_; }

 private:
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

}  // namespace ctl_test
