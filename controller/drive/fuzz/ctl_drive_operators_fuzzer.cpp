// libFuzzer program: arbitrary outside input through the travel-drive operators on one host
// run-time (scripts/fuzz.sh). DRIVE_FUZZ_BODY names the set of operators: the clutch and gear
// operators by default, the hydraulic-motor, pump and drive-range operators for the hydro program.
#include <cstdlib>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/temp_dir.h"
#include "drive_operators_fuzz.h"
#include "hydro_operators_fuzz.h"

#ifndef DRIVE_FUZZ_BODY
#define DRIVE_FUZZ_BODY RunDriveOperators
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ctl_host::TempDir dir;
  static auto rt = [] {
    auto r = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    r->Bind(sc_app_init);
    r->SetRecording(false);
    r->Messages().Bound(256);
    return r;
  }();
  if (!drive_fuzz::DRIVE_FUZZ_BODY(*rt, data, size)) std::abort();
  return 0;
}
