// libFuzzer program: arbitrary outside input through the machine-function operators on one host
// run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "machine_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!machine_fuzz::RunMachineOperators(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
