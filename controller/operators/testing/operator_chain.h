// A chain of on-delay timers, ramps and PID controllers in which each instance feeds the next, so
// that nothing can be hoisted out of a cycle: the load the machine functions' timing and control
// put on a main cycle. Shared by the benchmarks of the operator library and of the module.
#pragma once

#include "operators/signal_shaping.h"
#include "operators/timers.h"

namespace ctl_bench {

// One cycle of the chain towards set_point; returns the last controller's scaled output.
template <typename Timers, typename Ramps, typename Pids>
kcg_real RunOperatorChain(kcg_real set_point, Timers& timers, Ramps& ramps, Pids& pids) {
  bool level = set_point > 0.0f;
  for (auto& r : timers) {
    TON_ValidatedFunctions(level, 45, &r);
    level = r.out != 0 || !level;
  }
  kcg_real x = level ? set_point : -set_point;
  for (auto& r : ramps) {
    Ramp1Time(x, 1000, 500, 100.0f, &r);
    x = r.out;
  }
  kcg_real y = 0.0f;
  for (auto& r : pids) {
    PIDControl_Regler(x - y, kcg_false, 0.8f, 2.0f, 0.01f, -50.0f, 50.0f, &r);
    y = r.out * 0.01f;
  }
  return y;
}

}  // namespace ctl_bench
