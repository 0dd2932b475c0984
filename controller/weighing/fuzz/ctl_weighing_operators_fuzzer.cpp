// libFuzzer program: outside input through the weighing operators on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>

#include "weighing_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!weighing_fuzz::RunWeighingOperators(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
