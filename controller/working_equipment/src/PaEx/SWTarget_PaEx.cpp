// The bucket-angle target the parallel guidance holds while the lift arm moves.
#include "working_equipment/PaEx.h"

#include "ctl/parameters.h"

namespace {
// Keeps a stored angle that either follows the measured b or stays put, and outputs it limited to
// a range built from c and d. Two off-delays stretch the request j by this time, so a short return
// to 0 does not count as its end.
constexpr kcg_int kHoldMs = 500;
}

void SWTarget_init_PaEx(outC_SWTarget_PaEx *outC) {
  outC->request_held = kcg_true;
  outC->below_min = kcg_true;
  outC->target = 0.0f;
  outC->init = kcg_true;
  outC->stored = 0.0f;
  OffDelay_init(&outC->positive);
  OffDelay_init(&outC->any);
}

void SWTarget_reset_PaEx(outC_SWTarget_PaEx *outC) {
  outC->init = kcg_true;
  OffDelay_reset(&outC->positive);
  OffDelay_reset(&outC->any);
}

void SWTarget_PaEx(kcg_real j, kcg_real a, kcg_real b, kcg_real c, kcg_real d, outC_SWTarget_PaEx *outC) {
  OffDelay(j != 0.0f, kHoldMs, &outC->any);
  outC->request_held = outC->any.out;
  const kcg_real lo = c + DREHPaExSWminDiff;
  const kcg_real hi = d;
  OffDelay(j > 0.0f, kHoldMs, &outC->positive);
  outC->below_min = b < lo && outC->positive.out;
  // The first call after init or reset starts from the measured value.
  const kcg_real s = outC->init ? b : outC->stored;
  outC->init = kcg_false;
  // With a above 0 the stored value only moves up: stored 40 follows b = 45 but ignores 35. With a
  // below 0 it only moves down.
  const bool follow = (DXEHPaExResetSwTarget && !outC->request_held) || (a > 0.0f && s < b) || (a < 0.0f && s > b) ||
                      (s < lo && j <= 0.0f);
  outC->stored = follow ? b : s;
  // Only the output is limited, the stored value is not. The upper limit is tested first and wins
  // if the two cross.
  outC->target = outC->stored >= hi ? hi : (outC->stored > lo ? outC->stored : lo);
}
