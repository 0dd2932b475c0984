// libFuzzer program: arbitrary outside input through the machine data and the engine state on one
// host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "machine_data_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!machine_data_fuzz::RunMachineDataOperators(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
