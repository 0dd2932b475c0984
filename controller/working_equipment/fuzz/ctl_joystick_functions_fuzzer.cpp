// libFuzzer program: random operator sequences through the joystick functions on one host
// run-time (scripts/fuzz.sh).
#include <algorithm>
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "joystick_functions_fuzz.h"

// At most 64 cycles (32 bytes each after the 9 bytes of options and retained values) an input:
// long inputs ran a few dozen a second and left the mutations no time.
constexpr size_t kMaxInputBytes = 9 + 64 * 32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!we_fuzz::RunJoystickFunctionsInputs(rt, data, std::min(size, kMaxInputBytes))) std::abort();
  return 0;
}
