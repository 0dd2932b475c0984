// The heating limit while the SCR system defrosts: a share rising from y0 at x0 to 100 % at x1.
#include "climate/pkHelpAirCond.h"

extern "C" {

void SCRisDefrosting_pkHelpAirCond(kcg_bool defrosting, kcg_real x, kcg_real threshold, kcg_real x0, kcg_real x1,
                                   kcg_real y0, kcg_bool *demand, kcg_real *limit) {
  *demand = defrosting && !(x > threshold);
  if (*demand) {
    const kcg_real f = x0 == x1 ? 0.0f : (Limiter2_lut(x, x0, x1) - x0) / (x1 - x0);
    *limit = y0 + f * (100.0f - y0);
  } else {
    *limit = 100.0f;
  }
}

}  // extern "C"
