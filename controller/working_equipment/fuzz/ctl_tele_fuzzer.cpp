// libFuzzer program: arbitrary outside input through the telescopic boom's load-moment link and
// operators on one host run-time with the speed tables (scripts/fuzz.sh).
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/machine_data.h"
#include "tele_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body runs on the active run-time without naming it.
  ctl_host::ProcessFuzzRuntime(sc_app_init, [](ctl_host::HostRuntime& rt) {
    ctl_host::MachineData tables;
    tables.ParseFile(WE_TABLES "/tele.txt");
    tables.Install(rt);
  });
  if (!tele_fuzz::RunTeleInputs(data, size)) std::abort();
  return 0;
}
