// libFuzzer program: random sequences through every safety operator on one host run-time
// (scripts/fuzz.sh).
#include <cstdlib>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "safety_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ctl_host::TempDir dir;
  static auto rt = [] {
    auto r = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    r->Bind(sc_app_init);
    r->SetRecording(false);
    r->Messages().Bound(256);
    return r;
  }();
  (void)rt;
  if (!safety_fuzz::RunSafetyInputs(data, size)) std::abort();
  return 0;
}
