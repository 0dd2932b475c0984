// Reception supervision shared by the engine message handlers.
#pragma once

#include <cstdint>

#include "operators/kcg_types.h"

namespace machine {

// The time of the last reception follows the clock while the check is off, when the group came
// in this cycle and in the first cycle after a reset. The time since then is taken on the wrapping
// millisecond clock as an unsigned difference: a signed one would overflow after 24.8 days and
// report a time-out (or none) at random from then on.
inline kcg_bool TimedOut(kcg_bool check, kcg_int limit_ms, kcg_int now_ms, kcg_bool received, kcg_bool *init,
                         kcg_int *last_reception) {
  if (!check || received || *init) *last_reception = now_ms;
  *init = kcg_false;
  const uint32_t since = static_cast<uint32_t>(now_ms) - static_cast<uint32_t>(*last_reception);
  return static_cast<int64_t>(since) > static_cast<int64_t>(limit_ms);
}

// A forcing value greater than 0 replaces the received one.
inline kcg_int Forced(kcg_int forcing, kcg_int received) { return forcing > 0 ? forcing : received; }

}  // namespace machine
