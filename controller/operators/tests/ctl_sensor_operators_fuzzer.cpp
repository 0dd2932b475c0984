// libFuzzer program: arbitrary raw inputs through the sensor, adjustment and editor operators on
// one host run-time (scripts/fuzz.sh).
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "sensor_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!ctl_test::RunSensorOperators(rt, data, size)) std::abort();
  return 0;
}
