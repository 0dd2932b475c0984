// libFuzzer program: arbitrary outside input through the telescopic boom's load-moment link and
// operators on one host run-time with the speed tables (scripts/fuzz.sh).
#include <cstdlib>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "tele_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ctl_host::TempDir dir;
  static auto rt = [] {
    auto r = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    r->Bind(sc_app_init);
    r->SetRecording(false);
    r->Messages().Bound(256);
    ctl_host::MachineData tables;
    tables.ParseFile(WE_TABLES "/tele.txt");
    tables.Install(*r);
    return r;
  }();
  if (!tele_fuzz::RunTeleInputs(data, size)) std::abort();
  return 0;
}
