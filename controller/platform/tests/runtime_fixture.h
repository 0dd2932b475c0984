// A host run-time bound to the module's frame, fresh for every test, with the
// call log cleared after binding.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"

namespace ctl_test {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ctl_platform_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->ClearCalls();
  }
  void TearDown() override {
    rt_.reset();
    ::rmdir(dir_.c_str());
  }

  ctl_host::HostRuntime& rt() { return *rt_; }

 private:
  std::string dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

}  // namespace ctl_test
