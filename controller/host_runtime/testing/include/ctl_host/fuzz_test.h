// A fuzz program's body replayed under ctest: a fresh run-time for every test as the fuzz program
// runs it, random inputs of a body's record size, and the committed seeds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace ctl_host {

using FuzzBody = std::function<bool(const uint8_t*, size_t)>;

// A run-time in a directory of the test's own, bound to the module's entry. `Base` is
// ::testing::Test or a ::testing::TestWithParam.
template <class Base = ::testing::Test>
class FuzzRuntimeTest : public Base {
 protected:
  void SetUp() override {
    int32_t bound = -1;
    rt_ = FuzzRuntimeIn(dir_.path(), sc_app_init, bound);
    ASSERT_EQ(bound, 0);
  }
  // A fuzz program's body on this test's run-time.
  FuzzBody On(bool (*run)(HostRuntime&, const uint8_t*, size_t)) {
    return [this, run](const uint8_t* data, size_t size) { return run(*rt_, data, size); };
  }
  TempDir dir_;
  std::unique_ptr<HostRuntime> rt_;
};

// For bodies that set parameter globals directly: the next test starts from the image again.
template <class Base = ::testing::Test>
class ParameterFuzzTest : public FuzzRuntimeTest<Base> {
 protected:
  void TearDown() override { ctl::CopyParameterImage(); }
};

// `runs` random inputs of `head` bytes and up to `records` - 1 records of `record` bytes each,
// from the generator seeded with `seed`.
struct RandomRuns {
  uint32_t seed;
  int runs;
  size_t head;
  size_t record;
  uint32_t records;
};

// Biases a random input, drawing from the same generator, before it runs.
using InputShape = std::function<void(Bytes&, std::mt19937&)>;

// Fails at the first input whose run left the outputs' domains, naming the run.
inline void RunRandomInputs(const RandomRuns& how, const FuzzBody& body, const InputShape& shape = {}) {
  std::mt19937 random(how.seed);
  for (int run = 0; run < how.runs; ++run) {
    Bytes data(how.head + how.record * (random() % how.records));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    if (shape) shape(data, random);
    ASSERT_TRUE(body(data.data(), data.size())) << run;
  }
}

// Runs every seed of `folder` (with each of `first_bytes` in its first byte, when given) and
// expects each run to keep the outputs in their domains; returns the number of seeds.
inline int ReplaySeeds(const std::string& folder, const FuzzBody& body,
                       std::initializer_list<uint8_t> first_bytes = {}) {
  return ForEachSeed(folder, [&](const std::filesystem::path& path, const Bytes& data) {
    if (first_bytes.size() == 0) {
      EXPECT_TRUE(body(data.data(), data.size())) << path;
      return;
    }
    for (uint8_t first : first_bytes) {
      Bytes variant = data;
      if (!variant.empty()) variant[0] = first;
      EXPECT_TRUE(body(variant.data(), variant.size())) << path;
    }
  });
}

}  // namespace ctl_host
