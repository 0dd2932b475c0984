// What the machine-function fuzz programs share: the cycle time the first input byte picks, the
// 48-byte cycles of inputs (four reals, six ints, 64 flags) and the host run-time a fuzz program
// runs on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl/binding.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"
#include "operators/kcg_types.h"

namespace machine_fuzz {

constexpr size_t kCycleBytes = 48;

struct Cycle {
  float f[4];
  int32_t i[6];
  uint64_t flags;
  kcg_bool bit(int n) const { return static_cast<kcg_bool>((flags >> n) & 1u); }
};

inline Cycle ReadCycle(const uint8_t* at) {
  Cycle c;
  ctl_host::ReadRecord(at, c.f, c.i, c.flags);
  return c;
}

// The bytes ReadCycle reads back as `c`.
inline void AppendCycle(ctl_host::Bytes& data, const Cycle& c) { ctl_host::AppendRecord(data, c.f, c.i, c.flags); }

// The first byte: a cycle time of 0, 15 or 100,000 ms.
using ctl_host::ProgramCycleTime;

// One run-time for the whole fuzz program, bound to the module's entry.
inline ctl_host::HostRuntime& FuzzRuntime() { return ctl_host::ProcessFuzzRuntime(sc_app_init); }

}  // namespace machine_fuzz
