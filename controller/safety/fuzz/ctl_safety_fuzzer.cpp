// libFuzzer program: random sequences through every safety operator on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "safety_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body runs on the active run-time without naming it.
  ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!safety_fuzz::RunSafetyInputs(data, size)) std::abort();
  return 0;
}
