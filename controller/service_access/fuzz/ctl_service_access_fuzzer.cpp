// libFuzzer program: service-access request frames through the reader and the commands on one
// host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "fuzz_cycles.h"
#include "sa_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!sa_fuzz::Run(machine_fuzz::FuzzRuntime(), data, size)) std::abort();
  return 0;
}
