// The joystick functions' fuzz program's body replayed under ctest: random inputs and the seeds.
#include <gtest/gtest.h>

#include "ctl_host/fuzz_test.h"
#include "joystick_functions_fuzz.h"

namespace {

class JoystickFunctionsFuzz : public ctl_host::ParameterFuzzTest<> {};

TEST_F(JoystickFunctionsFuzz, RandomInputs) {
  ctl_host::RunRandomInputs({65, 80, 9, 32, 400}, On(we_fuzz::RunJoystickFunctionsInputs));
}

TEST_F(JoystickFunctionsFuzz, Seeds) {
  EXPECT_GE(ctl_host::ReplaySeeds(JOYSTICK_FUZZ_SEEDS, On(we_fuzz::RunJoystickFunctionsInputs)), 2);
}

}  // namespace
