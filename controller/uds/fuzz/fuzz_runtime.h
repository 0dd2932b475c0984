// The host run-time of the UDS fuzz targets: bound to the module's frame, keeping nothing that
// would pile up over a run without end.
#pragma once

#include <memory>
#include <string>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"

namespace uds_fuzz {

inline std::unique_ptr<ctl_host::HostRuntime> QuietRuntime(const std::string& dir) {
  auto rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir});
  rt->Bind(sc_app_init);
  rt->SetRecording(false);
  rt->Can().SetSentLog(false);
  rt->Messages().Bound(16);
  return rt;
}

}  // namespace uds_fuzz
