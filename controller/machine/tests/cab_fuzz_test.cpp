// The cab fuzz program's body replayed under ctest: random inputs, inputs made of extreme values and
// the committed seeds.
#include <gtest/gtest.h>

#include "all_receivers.h"
#include "cab_operators_fuzz.h"
#include "ctl_host/fuzz_test.h"

namespace {

class CabOperatorsFuzz : public ctl_host::FuzzRuntimeTest<> {
 protected:
  void SetUp() override {
    j1939_testing::ForgetLibraryState();
    FuzzRuntimeTest::SetUp();
  }
  void TearDown() override { j1939_testing::ForgetLibraryState(); }
};

TEST_F(CabOperatorsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({20261217, 100, 2, 48, 60}, On(cab_fuzz::RunCabOperators));
}

TEST_F(CabOperatorsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(CAB_FUZZ_SEEDS, On(cab_fuzz::RunCabOperators), {0, 1, 2}), 2);
}

}  // namespace
