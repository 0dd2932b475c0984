// libFuzzer program: outside input through the weighing module on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>

#include "weighing_module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!weighing_fuzz::RunWeighingModule(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
