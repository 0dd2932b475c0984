// Replaying a machine-function fuzz program's body under ctest: random inputs, and each committed
// seed at the three cycle times its first byte can pick.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"

namespace machine_fuzz {

// A host run-time of the test's own, bound to the module's entry, as the fuzz program has one.
inline std::unique_ptr<ctl_host::HostRuntime> BoundRuntime(const std::string& dir) {
  auto rt = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir});
  if (rt->Bind(sc_app_init) != 0) return nullptr;
  rt->SetRecording(false);
  rt->Messages().Bound(256);
  return rt;
}

using Body = std::function<bool(const uint8_t*, size_t)>;

// The run whose output left its domain, -1 when none did.
inline int ReplayRandom(const Body& body, int runs, uint32_t seed) {
  std::mt19937 random(seed);
  for (int run = 0; run < runs; ++run) {
    std::vector<uint8_t> data(2 + 48 * (random() % 60));
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    if (!body(data.data(), data.size())) return run;
  }
  return -1;
}

// The seeds whose run failed; `count` gets the number of seeds read.
inline std::vector<std::string> ReplaySeeds(const Body& body, const std::string& folder, int* count) {
  std::vector<std::string> failed;
  *count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint8_t first : {0, 1, 2}) {
      std::vector<uint8_t> variant = data;
      if (!variant.empty()) variant[0] = first;
      if (!body(variant.data(), variant.size())) failed.push_back(entry.path().filename().string());
    }
    ++*count;
  }
  return failed;
}

}  // namespace machine_fuzz
