// libFuzzer program: arbitrary outside input through the travel-drive operators on one host
// run-time (scripts/fuzz.sh). DRIVE_FUZZ_BODY names the set of operators: the clutch and gear
// operators by default, the hydraulic-motor, pump and drive-range operators for the hydro program.
#include <algorithm>
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "drive_operators_fuzz.h"
#include "hydro_operators_fuzz.h"

#ifndef DRIVE_FUZZ_BODY
#define DRIVE_FUZZ_BODY RunDriveOperators
#endif

// At most about 40 cycles an input: a corpus of long inputs (thousands of cycles each) ran a few
// inputs a second and left the mutations no time; the operators' states are all reached within
// a few dozen cycles.
constexpr size_t kMaxInputBytes = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!drive_fuzz::DRIVE_FUZZ_BODY(rt, data, std::min(size, kMaxInputBytes))) std::abort();
  return 0;
}
