// The libFuzzer entry of the drive's fuzz programs: arbitrary outside input through a set of the
// travel-drive operators on one host run-time (scripts/fuzz.sh).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"

namespace drive_fuzz {

// At most about 40 cycles an input: a corpus of long inputs (thousands of cycles each) ran a few
// inputs a second and left the mutations no time; the operators' states are all reached within
// a few dozen cycles.
constexpr size_t kMaxInputBytes = 2048;

inline int FuzzEntry(const uint8_t* data, size_t size,
                     bool (*body)(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size)) {
  ctl_host::HostRuntime& rt = ctl_host::ProcessFuzzRuntime(sc_app_init);
  if (!body(rt, data, std::min(size, kMaxInputBytes))) std::abort();
  return 0;
}

}  // namespace drive_fuzz
