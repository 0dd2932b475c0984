// What the J1939 fuzz targets and their replay programs share: a host run-time bound to the
// module's frame for the whole process (no call log, no sent log), and the replay of a seed folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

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

// Runs every file of the folder through the target; returns the number of files.
inline int ReplaySeeds(const char* folder) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++files;
  }
  return files;
}

}  // namespace j1939_fuzz
