// libFuzzer program: arbitrary outside input through the electro-hydraulic working-equipment
// operator on one host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "eh_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body runs on the active run-time without naming it.
  ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!eh_fuzz::RunOpEHInputs(data, size)) std::abort();
  return 0;
}
