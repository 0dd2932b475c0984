// libFuzzer program: outside input through the immobiliser on one host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "fuzz_cycles.h"
#include "immo_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!immo_fuzz::Run(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
