// libFuzzer program: arbitrary outside input through the central greasing and the buzzer on one
// host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "greasing_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!machine_fuzz::RunGreasingOperators(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
