// libFuzzer program: arbitrary outside input through the cab functions on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>

#include "cab_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!cab_fuzz::RunCabOperators(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
