// libFuzzer program: outside input through the weighing module on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>

#include "weighing_module_fuzz.h"

// 500 cycles an input ran three inputs a second; 64 cycles (the branch switch at 32) reach the
// module's states and leave the mutations time. Bit 5 of the mode byte asks for the full 500, so
// that the long timeouts stay within reach.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool long_run = size > 1 && (data[1] & 0x20);
  if (!weighing_fuzz::RunWeighingModuleCycles(machine_fuzz::FuzzRuntime(), data, size,
                                              long_run ? weighing_fuzz::kModuleFuzzCycles : 64)) {
    std::abort();
  }
  return 0;
}
