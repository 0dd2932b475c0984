// What the J1939 fuzz targets and their replay programs share: a host run-time bound to the
// module's frame for the whole process (no call log, no sent log).
#pragma once

#include <cstdint>
#include <memory>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace j1939_fuzz {

struct Harness {
  Harness() {
    rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir.path()});
    rt->Bind(sc_app_init);
    rt->SetRecording(false);
    rt->Can().SetSentLog(false);
  }
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
};

}  // namespace j1939_fuzz
