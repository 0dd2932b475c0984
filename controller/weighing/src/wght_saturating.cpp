// Saturating int arithmetic of the weighing's sums, totals and counts: at the int range's ends
// they stay put instead of wrapping into a negative sum.
#include <cstdint>

#include "weighing/weighing_operators.h"
#include "operators/numeric.h"

extern "C" {

kcg_int WghtSatAdd(kcg_int a, kcg_int b) { return ctl_saturate<kcg_int>(static_cast<int64_t>(a) + b); }
kcg_int WghtSatSub(kcg_int a, kcg_int b) { return ctl_saturate<kcg_int>(static_cast<int64_t>(a) - b); }

}  // extern "C"
