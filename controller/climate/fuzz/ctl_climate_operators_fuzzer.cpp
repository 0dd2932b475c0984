// libFuzzer program: arbitrary outside input through the climate and fan operators on one host
// run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "climate_operators_fuzz.h"
#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!climate_fuzz::RunClimateOperators(rt, data, size)) std::abort();
  return 0;
}
