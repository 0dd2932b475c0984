// The elapsed time of the package's delays: it grows by the cycle time and stops once past the
// delay, so a long press or a huge delay never runs it out of the int range.
#pragma once

#include "operators/kcg_types.h"

namespace climate {

inline kcg_int GrowElapsed(kcg_int elapsed, kcg_int cycle_ms, kcg_int delay) {
  if (elapsed > delay) return elapsed;
  const int64_t sum = static_cast<int64_t>(elapsed) + cycle_ms;
  return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<kcg_int>(sum));
}

}  // namespace climate
