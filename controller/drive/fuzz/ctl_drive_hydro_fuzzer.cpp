// libFuzzer program: arbitrary outside input through the hydraulic-motor, pump and drive-range
// operators of the travel drive on one host run-time (scripts/fuzz.sh).
#include "drive_fuzz_entry.h"
#include "hydro_operators_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return drive_fuzz::FuzzEntry(data, size, drive_fuzz::RunHydroOperators);
}
