// Saturating int arithmetic of the weighing's sums, totals and counts: at the int range's ends
// they stay put instead of wrapping into a negative sum.
#include <cstdint>

#include "weighing/weighing_operators.h"

namespace {

kcg_int Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<kcg_int>(v));
}

}  // namespace

extern "C" {

kcg_int WghtSatAdd(kcg_int a, kcg_int b) { return Saturate(static_cast<int64_t>(a) + b); }
kcg_int WghtSatSub(kcg_int a, kcg_int b) { return Saturate(static_cast<int64_t>(a) - b); }

}  // extern "C"
