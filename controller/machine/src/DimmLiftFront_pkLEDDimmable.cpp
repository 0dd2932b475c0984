// The front lights' curve over the lift-arm angle (five points of correction values) and the
// switch-off of duty cycles too small for the lamps' drivers.
#include "ctl/parameters.h"
#include "machine/pkLEDDimmable.h"
#include "operators/signal_shaping.h"

extern "C" {

kcg_real DimmLiftFront_pkLEDDimmable(kcg_real angle_percent) {
  const kcg_real in[5] = {CRLEDLiftFrontIn1, CRLEDLiftFrontIn2, CRLEDLiftFrontIn3, CRLEDLiftFrontIn4,
                          CRLEDLiftFrontIn5};
  const kcg_real out[5] = {CRLEDLiftFrontOut1, CRLEDLiftFrontOut2, CRLEDLiftFrontOut3, CRLEDLiftFrontOut4,
                           CRLEDLiftFrontOut5};
  const kcg_real x = Limiter2_lut(angle_percent, in[0], in[4]);
  int i = 0;  // the last of points 1 to 4 at or below x; point 1 when none is
  for (int k = 1; k < 4; ++k)
    if (in[k] <= x) i = k;
  const kcg_real width = in[i + 1] - in[i];
  // A segment of zero width gives its start value.
  const kcg_real fraction = width != 0.0f ? (x - in[i]) / width : 0.0f;
  return (out[i] + (out[i + 1] - out[i]) * fraction) * 100.0f;
}

kcg_real EMVProtection_pkLEDDimmable(kcg_real duty) { return duty < 500.0f ? 0.0f : duty; }

}  // extern "C"
