// libFuzzer program: arbitrary outside input through the working equipment's signal evaluations on
// one host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "we_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!we_fuzz::RunWorkingEquipmentInputs(rt, data, size)) std::abort();
  return 0;
}
