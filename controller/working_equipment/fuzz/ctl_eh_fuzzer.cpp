// libFuzzer program: arbitrary outside input through the electro-hydraulic working-equipment
// operator on one host run-time (scripts/fuzz.sh).
#include <cstdlib>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "eh_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ctl_host::TempDir dir;
  static auto rt = [] {
    auto r = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    r->Bind(sc_app_init);
    r->SetRecording(false);
    r->Messages().Bound(256);
    return r;
  }();
  if (!eh_fuzz::RunOpEHInputs(data, size)) std::abort();
  return 0;
}
